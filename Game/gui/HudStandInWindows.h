#pragma once
// The HUD's separate windows that the command bar and the mission loader open and close.
#include "gui/GuiWindow.h"

// STUB: "HUD windows: unit panel and action popup, ..., minimap, notification bar, weather
// forecast, compass, ..." replaces the forecast, the compass and the minimap with the real windows.
class GuiForecast : public GuiWindow {
 public:
  GuiForecast() : GuiWindow(GuiRect{0, 0, 0, 0}, nullptr) {}
};
class GuiCompass : public GuiWindow {
 public:
  GuiCompass() : GuiWindow(GuiRect{0, 0, 0, 0}, nullptr) {}
};
class GuiMinimap : public GuiWindow {
 public:
  GuiMinimap() : GuiWindow(GuiRect{0, 0, 0, 0}, nullptr) {}
};
