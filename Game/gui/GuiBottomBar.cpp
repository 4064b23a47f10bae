/*
 * Builds the strip at the bottom of the screen: sprites from a skin layout, a turn timer in the
 * middle, and the buttons and counters handed in later. The constructor fixes the geometry from
 * the screen size at that moment, and the add methods then place each new child from a running
 * cursor or slot number. Buttons and counters share one texture, loaded at first need. Drawing
 * paints the layout first and the children over it.
 */
#include "gui/GuiBottomBar.h"

#include "gui/GuiManager.h"
#include "gui/GuiResourceCounter.h"

namespace {
// The offset codes of "bottombar.def" in dy: centred beside the timer, the left edge, the right edge.
constexpr int kCentre = 10000, kLeft = 10001, kRight = 10002;
}  // namespace

GuiBottomBar::GuiBottomBar() : GuiWidget(GuiRect{0, 0, 0, 0}) {
  SetStyle(3);
  LoadSkinColors();
  const char* skin = theGuiManager().GetSkinDir();
  layout.Load(skin, "bottombar.def");
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  for (LayoutSprite& s : layout.Sprites()) {
    // Values below 10000 are real offsets and stay as loaded. A code is turned into dx and then
    // cleared to 0, or it would push the sprite far off the bar. A centred sprite 200 wide on a
    // 1024 screen gets 512 - 100 + 20 = 432.
    if (s.dy < kCentre) continue;
    const int sw = s.x1 - s.x0;
    if (s.dy == kCentre)
      s.dx = w / 2 - sw / 2 + 20;
    else if (s.dy == kLeft)
      s.dx = 0;
    else if (s.dy == kRight)
      s.dx = w - sw;
    else
      continue;  // higher codes keep their values
    s.dy = 0;
  }
  rect = GuiRect{0, h - kHeight, w, h};
  timer_ = new GuiTurnTimer(GuiRect{w / 2 + 18, 0, w / 2 + 86, kHeight});
  AddChild(timer_);
  groupCursor[0] = 20;
  groupCursor[1] = w / 2 + 10;
  groupCursor[2] = w / 2 + 90;
}

GuiBottomBar::~GuiBottomBar() = default;

TextureSlot GuiBottomBar::ButtonsTexture() {
  // A negative slot means not loaded yet, so a load that gives a negative slot is tried again at
  // the next button or counter.
  if (buttonsTexture < 0) buttonsTexture = LoadGuiTexture(theGuiManager().GetSkinDir(), "buttons", 0x80000000u);
  return buttonsTexture;
}

void GuiBottomBar::AddButton(int group, GuiWidget* button) {
  if (!button) return;
  if (group < 0 || group >= kGroups) {
    delete button;
    return;
  }
  AddChild(button);
  int& c = groupCursor[group];
  // For group 1 the cursor is the right edge of the next button, for the others its left edge.
  if (group == 1) {
    button->rect = GuiRect{c - 24, 2, c, 26};
    c -= 32;
  } else {
    button->rect = GuiRect{c, 2, c + 24, 26};
    c += 32;
  }
  button->SetIconTexture(ButtonsTexture());
}

void GuiBottomBar::AddCounter(GuiResourceCounter* counter) {
  if (!counter) return;
  AddChild(counter);
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  const int column = static_cast<int>(counterSlot & 7u), row = static_cast<int>((counterSlot >> 3) & 1u);
  static constexpr int kInset[3] = {4, 6, 24};
  const int left = w - 68 * (column + 1) + (column < 3 ? kInset[column] : 0);
  const int top = row == 0 ? 2 : 16;
  counter->rect = GuiRect{left, top, left + 64, top + 12};
  counter->SetIconTexture(ButtonsTexture());
  // Slots run 0, 8, 1, 9, 2 and so on: the lower row of a column, then the top of the next. The
  // mask brings column 7 back to 0.
  counterSlot = row == 0 ? (counterSlot | 8u) : (static_cast<uint32_t>(column + 1) & 7u);
}

int GuiBottomBar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  layout.Draw(this, layoutColour | 0xFFFFFFu, ox, oy);
  const GuiPoint inner = ClientOrigin(offset);
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 1;
}

int GuiBottomBar::OnMouseButton(int button, int down, int x, int y) {
  GuiWidget::OnMouseButton(button, down, x, y);
  return 1;
}

int GuiBottomBar::OnMouseWheel(float delta) {
  GuiWidget::OnMouseWheel(delta);
  return 1;
}

int GuiBottomBar::OnMouseMove(GuiPoint p) {
  GuiWidget::OnMouseMove(p);
  return 1;
}
