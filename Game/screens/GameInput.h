#pragma once
// Keyboard and mouse input of the game view, as the main window's handlers pass it on. Every mouse
// handler offers the event to the interface first; buttons are 0 left, 1 right, 2 middle.
void HandleGameKey(int code, int down);
// x, y: the client position; dx, dy: the change since the last move.
void HandleGameMouseMove(int x, int y, int dx, int dy);
// delta: wheel notches (one notch is 1.0 or -1.0).
void HandleGameMouseWheel(float delta);
void HandleGameMouseButton(int button, int down);
void HandleGameDoubleClick(int button);
void LogTypedChar(int ch);
// The map window shown (its isle textures drawn again first) or hidden; not while Alt is held.
void ToggleMinimap();
// The carried units of the only selected carrier, one after the other, in the camera.
void ViewNextCargoUnit();
void ViewPrevCargoUnit();
// A new selection starts at the first carried unit.
void ResetCargoView();
// The object panel of the only selected entity, shown or hidden.
void ToggleObjectPanel();
// The statistics screen's page, 0 or 1 (Space switches).
extern int StatisticsPage;
