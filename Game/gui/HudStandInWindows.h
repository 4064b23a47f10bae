#pragma once
// The HUD's separate windows that the command bar and the mission loader open and close.
#include "gui/GuiWindow.h"

// STUB: "HUD windows: unit panel and action popup, ..., minimap, ..." replaces the minimap with
// the real window.
class GuiMinimap : public GuiWindow {
 public:
  GuiMinimap() : GuiWindow(GuiRect{0, 0, 0, 0}, nullptr) {}
};

// STUB: "Campaign scripts and the script position file, spawn points, the briefing player, the
// goals window" replaces this with the window that lists the mission's goals.
class GuiGoalsWindow : public GuiWindow {
 public:
  GuiGoalsWindow() : GuiWindow(GuiRect{0, 0, 0, 0}, nullptr) {}
};
