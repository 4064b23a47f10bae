#pragma once
// STUB: the loading screen and the menu setting the grid reads; the screens subsystem replaces
// them with the real screen and options.
void DrawLoadingScreen();
// The "view_distance" menu setting in world units.
int GetViewDistanceSetting();
