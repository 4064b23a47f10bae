/*
 * Draws a groove with a knob and turns pointer and wheel input into a value between minimum and
 * maximum. A left press takes the capture and sets kDragging; until the release, OnMouseMove
 * converts pointer positions into values, and Draw turns the value back into a knob position. Both
 * conversions share the same travel, the length minus two knob lengths, so they must be changed
 * together. Input reports through Changed, while SetValue stays silent.
 */
#include "gui/GuiScrollBar.h"

#include <algorithm>

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"

float GuiLimit(float v, float lo, float hi) {
  if (hi < lo) std::swap(lo, hi);
  return v < lo ? lo : v > hi ? hi : v;
}

GuiScrollBar::GuiScrollBar(const GuiRect& r, float minimum, float maximum, bool fullSize, bool horizontal)
    : GuiWidget(r), minimum(minimum), maximum(maximum), value((minimum + maximum) / 2.0f) {
  if (fullSize) state |= kFullSize;
  if (horizontal) state |= kHorizontal;
}

void GuiScrollBar::SetValue(float v) { value = GuiLimit(v, minimum, maximum); }

int GuiScrollBar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int left = rect.left + ox, top = rect.top + oy, right = rect.right + ox, bottom = rect.bottom + oy;
  const int width = right - left, height = bottom - top;
  const bool horizontal = (state & kHorizontal) != 0, full = (state & kFullSize) != 0;
  const int border = Metric(0), band = Metric(6), knobLength = Metric(8);
  // An empty range keeps the knob at its start.
  const float range = maximum - minimum;
  const float f = range != 0.0f ? GuiLimit((value - minimum) / range, 0.0f, 1.0f) : 0.0f;
  const int across = horizontal ? height : width;
  // The knob's thickness across the bar: a full-size knob fills the space between the borders, the
  // other kind has its own metric.
  const int k = full ? across - 2 * border : Metric(7);

  if (full) {
    GuiDrawBevel(left, top, right, bottom, border, StyleColour(0), StyleColour(2), StyleColour(1));
  } else if (horizontal) {
    const int y = top + (height - band) / 2;
    GuiDrawBevel(left, y, right, y + band, border, StyleColour(0), StyleColour(1), StyleColour(2));
  } else {
    const int x = left + (width - band) / 2;
    GuiDrawBevel(x, top, x + band, bottom, border, StyleColour(0), StyleColour(1), StyleColour(2));
  }

  const uint32_t face = (flags & kHovered) ? StyleColour(4) : StyleColour(0);
  if (horizontal) {
    // Half a knob length stays free at both ends. With width 200 and knob 20 the travel is 160, so
    // the knob starts at 10 for the minimum and at 170 for the maximum.
    const int x = left + static_cast<int>(f * static_cast<float>(width - 2 * knobLength)) + knobLength / 2;
    const int y = top + (height - k) / 2;
    GuiDrawBevel(x, y, x + knobLength, y + k, border, face, StyleColour(1), StyleColour(2));
  } else {
    const int y = top + static_cast<int>(f * static_cast<float>(height - 2 * knobLength)) + knobLength / 2;
    const int x = left + (width - k) / 2;
    GuiDrawBevel(x, y, x + k, y + knobLength, border, face, StyleColour(1), StyleColour(2));
  }
  return 0;
}

int GuiScrollBar::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  GuiWidget::OnMouseButton(button, down, x, y);
  if (button != 0) return 1;
  GuiManager& gui = theGuiManager();
  if (down) {
    gui.SetCapture(this);
    // Set before the OnMouseMove call below, which ignores movement without this flag. That call
    // expects a screen position, so it gets the manager's pointer and not x and y.
    state |= kDragging;
    GuiPoint mouse{};
    gui.GetMousePos(&mouse.x, &mouse.y);
    OnMouseMove(mouse);  // the knob jumps under the pointer
    Changed();
  } else {
    gui.ReleaseCapture();
    state &= ~kDragging;
  }
  return 1;
}

int GuiScrollBar::OnMouseMove(GuiPoint p) {
  if (!(state & kDragging)) return 1;
  const GuiRect screen = ScreenRect();
  const bool horizontal = (state & kHorizontal) != 0;
  const int along = horizontal ? p.x - screen.left : p.y - screen.top;
  const int length = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
  const int knobLength = Metric(8);
  // A bar no longer than two knobs has no travel: it stays at its minimum.
  const int travel = length - 2 * knobLength;
  // Subtracting a whole knob length centres the knob on the pointer: with length 200 and knob 20,
  // a pointer at 100 gives 80 / 160 = 0.5. The capture lets the pointer leave the bar, so the
  // result is limited afterwards.
  const float fraction = travel > 0 ? static_cast<float>(along - knobLength) / static_cast<float>(travel) : 0.0f;
  value = GuiLimit(minimum + (maximum - minimum) * fraction, minimum, maximum);
  Changed();
  return 1;
}

int GuiScrollBar::OnMouseWheel(float delta) {
  const float step = (maximum - minimum) * 0.02f;
  // Only the sign of delta counts; a positive one lowers the value, by 1 on a range of 0 to 50.
  value = GuiLimit(delta > 0.0f ? value - step : value + step, minimum, maximum);
  Changed();
  return 1;
}
