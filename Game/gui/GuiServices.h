#pragma once
// The GUI manager and the HUD windows the frame driver keeps pointers to.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiAutoMoveDialog.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiManager.h"
#include "gui/GuiNotifyBar.h"
#include "gui/GuiQuickIconBar.h"
#include "gui/GuiTextField.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiWidget.h"
#include "gui/HudTextKeys.h"
#include "gui/MessageLines.h"
#include "gui/GuiSidebar.h"
#include "gui/SidebarPage.h"
#include "services/Vec3.h"


class Entity;

// The panel of a selected unit.
class GuiUnitSidebar : public GuiSidebar {
 public:
  // STUB: the unit panel lays out its 64 grid buttons itself; until then it keeps no buttons.
  explicit GuiUnitSidebar(Entity* unit);
  // STUB: opened at the screen position; the GUI toolkit lays it out from there.
  GuiUnitSidebar(int x, int y, Entity* unit);
  int x = 0, y = 0;
};

// The small strip of commands below an object that the selected object can apply to it.
class GuiActionPopup : public GuiSidebar {
 public:
  // STUB: the popup's own layout of its buttons comes with the unit panel.
  GuiActionPopup(int x, int y, int width, int height)
      : GuiSidebar(0, false), x(x), y(y), width(width), height(height) {}
  // Replaces the global popup by a new one (48 x 48) of the owner over the target, with one page,
  // added as a window.
  static GuiActionPopup* Open(Entity* owner, Entity* target, int x, int y);
  int x, y, width, height;
  Entity* target = nullptr;  // set by the code that opens it
  unsigned targetId = 0;
};



// HUD windows that hold state across frames; null while they do not exist.
class GuiResourceCounter;
class GuiCursorIcon;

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
  GuiWidget* edgeLists[4] = {};
  // The panel-refresh request (a building's state, its creators or its cargo changed): the frame
  // driver rebuilds the open panel of its object on the next frame.
  bool refreshRequest = false;
  void ForgetAll() { *this = HudWindows(); }
};
HudWindows& theHud();
