#pragma once
// Keyboard and mouse input of the game view, as the main window's handlers pass it on.
void HandleGameKey(int code, int down);
void HandleGameMouseMove(int x, int y, int dx, int dy);
void HandleGameMouseWheel(float notches);
void HandleGameMouseButton(int button, int down);
void HandleGameDoubleClick(int button);
void LogTypedChar(int ch);
// The least click path of the game view (state 2): select, move, attack, deselect.
void LeastClickPath(int button, int down);
