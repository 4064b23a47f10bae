#pragma once
// Keyboard and mouse input of the game view, as the main window's handlers pass it on.
void HandleGameKey(int code, int down);
void HandleGameMouseMove(int x, int y, int dx, int dy);
void HandleGameMouseWheel(float notches);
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
// The least click path of the game view (state 2): select, move, attack, deselect.
void LeastClickPath(int button, int down);
