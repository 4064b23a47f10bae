#pragma once
// The actions behind the command-bar buttons and the game keys that do the same, and the HUD's
// separate windows they open. Each action obeys the tutorial's button lock and reports the press
// to the mission's events before it acts.
#include "gui/GuiWidget.h"

class Entity;

// The buttons' ids: what the button lock allows and the button trigger names.
enum CommandBarButton {
  kBarButtonHq = 0,
  kBarButtonQuickIcons = 1,
  kBarButtonHelp = 4,
  kBarButtonPrevUnit = 5,
  kBarButtonNextUnit = 6,
  kBarButtonEndTurn = 7,
  kBarButtonSwitchIsles = 8,
  kBarButtonAutoMove = 9,
  kBarButtonPathMode = 11,
  kBarButtonWeather = 12,
  kBarButtonObjectives = 14,
};

// Click callbacks (button, data); the keyboard calls them with no button. They return 1.
int CommandBarHq(GuiWidget* button, void* data);
int CommandBarQuickIcons(GuiWidget* button, void* data);
int CommandBarHelp(GuiWidget* button, void* data);
int CommandBarPrevUnit(GuiWidget* button, void* data);
int CommandBarNextUnit(GuiWidget* button, void* data);
int CommandBarEndTurn(GuiWidget* button, void* data);
int CommandBarSwitchIsles(GuiWidget* button, void* data);
int CommandBarAutoMove(GuiWidget* button, void* data);
int CommandBarPathMode(GuiWidget* button, void* data);
int CommandBarWeather(GuiWidget* button, void* data);
int CommandBarObjectives(GuiWidget* button, void* data);
// The action of a button id; null for an id that has none.
GuiCallback GetCommandBarAction(int buttonId);
// The click callback of every command-bar button: runs the action of the button's id; 0 when the
// id has none.
int OnButtonPressed(GuiWidget* button, void* data);

// A new command bar forgets the isle switch's home and away views.
void ClearIsleSwitchCameras();

// -1 toggles the forecast window, 1 opens it afresh, 0 closes it.
void ToggleForecastWindow(int mode);

// The camera looks along the entity's facing from distance behind it, pitched down by 45 degrees,
// at height above the terrain (-1 keeps the current one); no camera motion goes on.
void AimCameraBehind(const Entity* e, float distance, float height);

// The buildings the quick icon bar would list: the factories, shipyard and academy, never scenery.
bool IsQuickIconObject(const Entity* e);
