#pragma once
// The GUI manager and the HUD windows the frame driver keeps pointers to.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiActionPopup.h"
#include "gui/GuiAutoMoveDialog.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiManager.h"
#include "gui/GuiNotifyBar.h"
#include "gui/GuiQuickIconBar.h"
#include "gui/GuiTextField.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiUnitSidebar.h"
#include "gui/GuiWidget.h"
#include "gui/HudTextKeys.h"
#include "gui/MessageLines.h"
#include "gui/GuiSidebar.h"
#include "gui/SidebarPage.h"
#include "services/Vec3.h"


// HUD windows that hold state across frames; null while they do not exist.
class GuiResourceCounter;
class GuiCursorIcon;
class GuiEdgeList;

struct HudWindows {
  GuiBottomBar* bottomBar = nullptr;
  GuiNotifyBar* notifyBar = nullptr;
  GuiAutoMoveDialog* autoMoveDialog = nullptr;
  GuiSidebar* objectPanel = nullptr;  // the object panel; a GuiUnitSidebar for a unit
  GuiWidget* goalsWindow = nullptr;
  GuiActionPopup* actionPopup = nullptr;  // the command popup
  GuiQuickIconBar* quickIconBar = nullptr;
  // The command bar's counters by resource (children of the bottom bar).
  GuiResourceCounter* resourceCounters[6] = {};
  GuiCursorIcon* cursorIcon = nullptr;
  // The mission's bars (MissionHud.h); windows of the manager.
  GuiWidget* minimap = nullptr;
  GuiWidget* compass = nullptr;
  GuiWidget* forecast = nullptr;
  GuiWidget* pathPointPanel = nullptr;  // the user path's point panel
  GuiWidget* chatBar = nullptr;
  GuiWidget* voiceChatBar = nullptr;  // network missions only
  GuiEdgeList* edgeLists[4] = {};  // by edge: right, left, bottom, top
  // The panel-refresh request (a building's state, its creators or its cargo changed): the frame
  // driver rebuilds the open panel of its object on the next frame.
  bool refreshRequest = false;
  void ForgetAll() { *this = HudWindows(); }
};
HudWindows& theHud();

// What the session and the mission loader ask of the HUD.
// Help mode off and its popups closed: help mode belongs to the mission it was switched on in (left
// on, every left click in the menus would open a help text only).
void EndHelpMode();
// The voice-chat bar of a network mission (GuiVoiceChatBar), hidden.
void CreateVoiceChatBar();
// Takes the voice-chat bar out of the window list (the network session ended).
void RemoveVoiceChatBar();
// Rebuilds the chat bar's and the voice-chat bar's player lists (a player joined, left or lost).
void UpdateHudPlayerLists();
// Rebuilds the voice-chat bar's player list (a player's voice route changed).
void UpdateVoiceChatPlayers();
// A received chat text into the chat lines, with its sender's name (GuiChatBar::AddChatLine).
void ShowChatLine(const char* text, int player);
// A text from another machine (a player's name) as the font renderer prints it literally.
std::string HudLiteralText(const char* text);
// Drops the path being drawn and forgets every path and point the HUD holds (the list is being
// emptied); the panel window goes with the view's windows.
void ResetUserPathTool();
