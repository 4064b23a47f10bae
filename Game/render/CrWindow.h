#pragma once
// Sizing and showing the main window for a display mode.
#include "platform/d3d7/D3d7.h"

// Moves the window's client area to (x, y), sizes it and shows it; installed by the main window
// code.
using CrWindowPlacer = void (*)(d3d7::WindowHandle window, int x, int y, int width, int height);
void crSetWindowPlacer(CrWindowPlacer placer);

// Windowed: the client area of width x height plus the dialog frame and caption, centred on the
// desktop's full-screen area. Full screen: at the top left, width x height; the device's display
// mode then spreads it over the display.
void crPlaceWindow(int width, int height, int windowed);
// The rectangle the window got (left, top, right, bottom).
void crGetWindowRect(int rect[4]);
