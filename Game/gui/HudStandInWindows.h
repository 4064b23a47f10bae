#pragma once
// The HUD's separate windows that the command bar and the mission loader open and close.
#include "gui/GuiWindow.h"

// STUB: "HUD windows: unit panel and action popup, ..., minimap, ..." replaces the minimap with
// the real window.
class GuiMinimap : public GuiWindow {
 public:
  GuiMinimap() : GuiWindow(GuiRect{0, 0, 0, 0}, nullptr) {}
};
