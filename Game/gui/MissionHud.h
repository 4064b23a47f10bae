#pragma once
// The HUD windows a mission creates when it loads: command bar, minimap, compass, chat bar and the
// four edge lists, kept in theHud() and owned by the GUI manager's window list.
#include "gui/GuiResourceCounter.h"  // UpdateResourceCounters
#include "gui/GuiWidget.h"

// Replaces the bottom bar (its buttons, counters and turn timer), the cursor icon and the
// notification bar by new ones, so that every skin file is read again.
void CreateCommandBar();
// The click callback of every command-bar button: runs the action of the button's id.
int OnButtonPressed(GuiWidget* button, void* data);
// STUB: forgets the isle switch's saved home and away camera states; the command-bar actions
// replace it.
void ClearIsleSwitchCameras();
// STUB: each is an empty window until the HUD toolkit's minimap and compass, chat bar and edge
// lists replace it.
void CreateMinimap();
void CreateCompass();
// Hidden until the chat key opens it.
void CreateChatBar();
void CreateEdgeLists();
// STUB: the minimap centres its view on the grid within range world units; the minimap replaces it.
void CenterMinimapOn(int range);
// Hides every HUD window that is shown (the end of a mission).
void HideHudWindows();
