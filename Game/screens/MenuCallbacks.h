#pragma once
// The main menu's callbacks that other menus own, registered under their names so that the menu
// binds them from the start, and the screens the menu starts.
class GuiWidget;

// A new game must not read the last one's files: empties save\work (after the save being written)
// and marks the next mission a fresh start.
void FreshStart();

// Registers the 66 callbacks of the main menu in their order.
void RegisterMainMenuCallbacks();

// The multiplayer pages (MultiplayerMenus.cpp).
int savedmp_sel_cb(GuiWidget* w, GuiWidget* const* args);
int leave_loadmp_cb(GuiWidget* w, GuiWidget* const* args);
int leave_netmenu(GuiWidget* w, GuiWidget* const* args);
int enter_connect(GuiWidget* w, GuiWidget* const* args);
int leave_connect(GuiWidget* w, GuiWidget* const* args);
int connect_cb(GuiWidget* w, GuiWidget* const* args);
int scanforservers(GuiWidget* w, GuiWidget* const* args);
int selectserver(GuiWidget* w, GuiWidget* const* args);
int enter_cr_mission(GuiWidget* w, GuiWidget* const* args);
int enter_loadmp_cb(GuiWidget* w, GuiWidget* const* args);
int create_cb(GuiWidget* w, GuiWidget* const* args);
int enter_create(GuiWidget* w, GuiWidget* const* args);
int PlayersCount(GuiWidget* w, GuiWidget* const* args);
// The load and save pages (SlotMenus.cpp).
int cb_OpenLoad(GuiWidget* w, GuiWidget* const* args);
int cb_OpenSave(GuiWidget* w, GuiWidget* const* args);
int cb_LoadGame(GuiWidget* w, GuiWidget* const* args);
int cb_SaveGame(GuiWidget* w, GuiWidget* const* args);
int cb_ForcedSave(GuiWidget* w, GuiWidget* const* args);
// The multiplayer options (MultiplayerMenus.cpp).
int MPGameSpeed_cb(GuiWidget* w, GuiWidget* const* args);
int MPUnitLimit_cb(GuiWidget* w, GuiWidget* const* args);
// Remembers the state to return to and starts the credits (game state 12).
int credits_cb(GuiWidget* w, GuiWidget* const* args);

// Makes the next credits frame prepare the text, the music and the scroll (StartupCredits.cpp).
void StartCredits();
// Starts the exit slideshow (ExitSlideshow.cpp); false, with the quit flag raised, when it has no
// picture.
bool StartExitSlideshow();
extern int theCreditsReturnState;
