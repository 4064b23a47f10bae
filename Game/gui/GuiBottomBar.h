#pragma once
// The 32-pixel strip across the bottom of the screen drawn from the skin's "bottombar.def": three
// groups of command buttons, the resource counters at the right and the turn timer in the middle.
#include <cstdint>

#include "gui/GuiTurnTimer.h"
#include "gui/GuiWidget.h"
#include "gui/SpriteLayout.h"

class GuiResourceCounter;

class GuiBottomBar : public GuiWidget {
 public:
  static constexpr int kHeight = 32;
  static constexpr int kGroups = 3;

  // Lays itself out on the current screen size from the skin directory's files.
  GuiBottomBar();
  ~GuiBottomBar() override;

  // Group 0 grows right from x 20, group 1 left from W / 2 + 10, group 2 right from W / 2 + 90,
  // 32 pixels a button; a group outside 0-2 deletes the button.
  void AddButton(int group, GuiWidget* button);
  // At the next counter slot: two rows a column, columns from the right edge.
  void AddCounter(GuiResourceCounter* counter);
  GuiTurnTimer* GetTurnTimer() { return timer_; }

  int Draw(const GuiPoint* offset) override;
  // The bar takes every mouse event over it: no click falls through to the world.
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  int OnMouseMove(GuiPoint p) override;

  SpriteLayout layout;
  uint32_t layoutColour = 0xFF000000u;  // drawn or'ed with 0xFFFFFF
  int groupCursor[kGroups] = {};
  uint32_t counterSlot = 0;  // column in bits 0-2, row in bit 3
  TextureSlot buttonsTexture = -1;

 private:
  TextureSlot ButtonsTexture();
  GuiTurnTimer* timer_ = nullptr;  // a child
};
