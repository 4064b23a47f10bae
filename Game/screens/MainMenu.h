#pragma once
// The main menu, built from the definition file "data\game\def": one element per block, each
// building its widget, wired by element names to named callbacks registered beforehand.
#include <cstdint>
#include <string>

class GuiDialog;
class GuiWidget;
struct DefBlock;

// A menu callback: the widget whose event fired and the null-terminated widgets of its binding.
using MenuCallbackFn = int (*)(GuiWidget* widget, GuiWidget* const* args);

struct MenuCallbackEntry {
  std::string name;
  int argumentKind = 0;  // kept with the callback, not read by the menu
  MenuCallbackFn function = nullptr;
};
void RegisterMenuCallback(const char* name, MenuCallbackFn function, int argumentKind);
// The first entry of that exact name, or null.
const MenuCallbackEntry* FindMenuCallback(const char* name);
int MenuCallbackCount();

enum MenuElementKind {
  kMenuWindow = 0, kMenuTexture, kMenuText, kMenuSubmenu, kMenuBack, kMenuChoose, kMenuListing, kMenuSlider,
  kMenuEdit, kMenuButton, kMenuKinds
};

class MenuElement {
 public:
  MenuElement(int kind, const DefBlock* block, const char* name) : kind(kind), block(block), name(name ? name : "") {}
  virtual ~MenuElement();
  // Applies the block's attributes to the widget and places the children.
  virtual void Link() {}
  // Hands the widget to a parent: built once and handed over once, or built anew on each call.
  virtual GuiWidget* TakeWidget() = 0;
  // The widget as a callback argument (null for the kinds that make a widget per request).
  virtual GuiWidget* GetWidget() { return nullptr; }

  GuiWidget* widget = nullptr;
  bool handedOver = false;
  int kind;
  const DefBlock* block;
  std::string name;
};
MenuElement* FindMenuElement(const char* name);

// The window of the element "main_menu" with the version label, or null (the definition is
// missing, broken, or has no such menu). Empties the callback registry and the element list.
GuiDialog* BuildMainMenu();

// The scale of the 1024 x 1024 virtual screen to the screen.
void MenuScale(float* x, float* y);
// A colour word: hexadecimal, opaque when not above FFFFFF.
uint32_t MenuColour(const char* word);
// The option file of a "default" word: "save\config\" and the word; empty when the word is not a
// plain file name.
std::string MenuOptionFile(const char* word);

// The main menu's state.
extern GuiDialog* theMainMenu;
extern uint8_t theMainMenuOpen;
// The lobby request is the driver's (theFrameRequests), the direct start and the fresh-start flag
// the mission loader's (theMissionLoader).

void InitMainMenu();
void ShowMainMenu();
void HideMainMenu();
// present: creates or empties the file; otherwise deletes it.
void SetMarkerFile(const char* path, bool present);
bool FileExistsInLibrary(const char* path);
