#pragma once
// The small strip of commands that floats below an object and offers what the selected object can
// do to it (repair, recharge, upgrade and the like). It follows its target's box on the screen and
// moves out of sight while the target is not drawn.
#include <cstdint>

#include "gui/GuiSidebar.h"

class Entity;

class GuiActionPopup : public GuiSidebar {
 public:
  static constexpr int kHeight = 48, kStartWidth = 256;
  static constexpr int kBelowTarget = 16;
  static constexpr int kOutOfSight = 16384;

  // 256 x 48, centred in the rectangle and kept on the screen; hidden.
  GuiActionPopup(int mode, const GuiRect& rect);

  // Replaces the open popup by a new one of the owner, centred on the point, with one page,
  // added as a window.
  static GuiActionPopup* Open(Entity* owner, Entity* target, int x, int y);

  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;
  int AddPage(SidebarPage* page) override;
  // Lays the page's commands out, narrows the popup to them and shows it.
  int SelectPage(int index) override;

  // Moves the popup under its target's screen box, or out of sight without one.
  void FollowTarget();
  // Null outside 0-63.
  GuiHudButton* CommandButton(int k) const;

  // Set by the code that opens the popup.
  Entity* target = nullptr;
  uint32_t targetId = 0;

 private:
  void KeepOnScreen();
};
