#pragma once
// The path point panel on the HUD (a button grid) that inserts, flags and removes points of the
// path tool's paths.
#include "gui/GuiServices.h"
#include "gui/UserPath.h"
#include "screens/UserPathTool.h"

class GuiWidget;

// The panel's icon ids.
constexpr int kPathIconAddBefore = 0x20000BD, kPathIconAddAfter = 0x20000BE, kPathIconRemovePoint = 0x20000BF,
              kPathIconRemovePath = 0x20000C0, kPathIconLoad = 0x20000C2, kPathIconUnload = 0x20000C3,
              kPathIconReturn = 0x20000C4;

// Leaves the path mode and deletes the path being drawn.
void DeleteEditedUserPath();
// Opens the panel at the mouse for the clicked path and point; nothing when it is open already.
void OpenPathPointPanel();
void ClosePathPointPanel();
// Centres the camera on the point and opens the panel for it.
void SelectPathPoint(UserPathPoint* point, UserPath* path);
// Moves the panel to the next (or previous) point of its path, turning round at the ends.
void StepPathPoint(bool backwards);

// The panel's click actions.
int PathPanelAddPointBefore(GuiWidget*, void*);
int PathPanelAddPointAfter(GuiWidget*, void*);
int PathPanelToggleLoad(GuiWidget*, void*);
int PathPanelToggleUnload(GuiWidget*, void*);
int PathPanelFlipReturn(GuiWidget*, void*);
int PathPanelRemovePoint(GuiWidget*, void*);
int PathPanelRemovePath(GuiWidget*, void*);
// Commands no button uses.
int PathPanelMovePoint(GuiWidget*, void*);
int PathPanelToggleLoadUnload(GuiWidget*, void*);
