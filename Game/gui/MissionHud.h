#pragma once
// The HUD windows a mission creates when it loads: command bar, minimap, compass, chat bar and the
// four edge lists, kept in theHud() and owned by the GUI manager's window list.
#include "gui/CommandBarActions.h"  // OnButtonPressed, ClearIsleSwitchCameras
#include "gui/GuiResourceCounter.h"  // UpdateResourceCounters
#include "gui/GuiServices.h"
#include "gui/GuiWidget.h"

#include <string>

// Replaces the bottom bar (its buttons, counters and turn timer), the cursor icon and the
// notification bar by new ones, so that every skin file is read again.
void CreateCommandBar();
// Each replaces the window it had by a new one (CommandBarActions.cpp).
void CreateMinimap();
void CreateCompass();
// The chat bar (GuiChatBar), hidden until the chat key opens it.
void CreateChatBar();
// The four screen-edge lists in the order of their edges: right, left, bottom, top.
void CreateEdgeLists();
// GuiMinimap::CenterOn of the mission's minimap, when there is one.
void CenterMinimapOn(int step);
// Hides every HUD window that is shown (the end of a mission).
void HideHudWindows();
