#pragma once
// Keyboard and mouse input of the game view, as the main window's handlers pass it on.
void HandleGameKey(int code, int down);
void HandleGameMouseMove(int x, int y, int dx, int dy);
void HandleGameMouseWheel(float notches);
void HandleGameMouseButton(int button, int down);
void HandleGameDoubleClick(int button);
void LogTypedChar(int ch);
// STUB: the view's input code keeps the mouse buttons' state; until then the main window's handler
// keeps the right button's here for GameView::IsButtonHeld.
extern bool RightMouseButtonDown;
