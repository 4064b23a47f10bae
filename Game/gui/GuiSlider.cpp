/*
 * Turns clicks and wheel steps into a value between minimum and maximum, and the value back into a
 * knob position. KnobLeft and OnMouseButton both build on knobWidth and EndMargin, so a click
 * lands where the knob is drawn. SetValue, clicks and the wheel end in Changed, which calls the
 * owner. A bound file is read once in BindConfigFile and written by SaveValue, at the latest from
 * the destructor.
 */
#include "gui/GuiSlider.h"

#include <cmath>
#include <cstdio>

#include "gui/ConfigFile.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "gui/GuiScrollBar.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "services/CLogManager.h"

namespace {
constexpr const char* kSliderDir = "data\\layout\\slider";
}

GuiSlider::GuiSlider(const GuiRect& r, float minimum, float maximum, float step, bool optionFlag)
    : GuiPanel(r), maximum(maximum), minimum(minimum), step(step), value(minimum), optionFlag(optionFlag) {
  trackTexture = LoadGuiTexture(kSliderDir, "slider.tga", 0x80000000u);
  knobTexture = LoadGuiTexture(kSliderDir, "slidercok.tga", 0x80000000u);
  trackWidth = GuiTextureWidth(trackTexture);
  trackHeight = GuiTextureHeight(trackTexture);
  knobTextureWidth = GuiTextureWidth(knobTexture);
  knobTextureHeight = GuiTextureHeight(knobTexture);
  // The knob scales with the track.
  knobWidth = trackWidth > 0 ? knobTextureWidth * (rect.right - rect.left) / trackWidth : 0;
}

GuiSlider::~GuiSlider() { SaveValue(); }

void GuiSlider::SetChangeCallback(GuiCallback callback, const void* data, size_t size) {
  changeCallback = callback;
  CopyGuiDataBlock(&changeData_, data, size);
}

// Rounds down to a step counted from the minimum, not from zero: with minimum 0, maximum 1 and
// step 0.25, 0.6 leaves a remainder of 0.1 and becomes 0.5. The limit afterwards catches input
// outside the range.
float GuiSlider::Quantise(float v) const {
  if (!(maximum > minimum)) return minimum;
  float q = v;
  if (step > 0.0f) q = v - std::fmod(v - minimum, step);
  return GuiLimit(q, minimum, maximum);
}

void GuiSlider::SetValue(float v) {
  value = Quantise(v);
  Changed();
}

// Only a path that IsConfigFilePath accepts is remembered for saving. A number that was read goes
// through SetValue, so it is quantised and a callback set earlier hears of it.
void GuiSlider::BindConfigFile(const char* path) {
  hasPath_ = path && IsConfigFilePath(path);
  path_ = hasPath_ ? path : "";
  if (!path) return;
  std::string line;
  float v = 0.0f;
  if (ReadConfigLine(path, &line) > 0) {
    if (ParseConfigNumber(line.c_str(), &v))
      SetValue(v);
    else
      LogGeneral("%s holds no number, the slider keeps %g\n", path, static_cast<double>(value));
  }
}

void GuiSlider::SaveValue() {
  if (hasPath_) WriteConfigLine(path_.c_str(), FormatConfigNumber(value).c_str());
}

int GuiSlider::EndMargin() const {
  return trackWidth > 0 ? trackHeight * (rect.right - rect.left) / trackWidth : 0;
}

// The knob travels the width less itself and the margin, half of which lies at each end. With
// width 200, knob 20 and margin 10 the travel is 170, so a value halfway gives left + 85 + 5.
int GuiSlider::KnobLeft(int left) const {
  const int e = EndMargin();
  const int travel = rect.right - rect.left - knobWidth - e;
  const float range = maximum - minimum;
  const float f = range > 0.0f ? (value - minimum) / range : 0.0f;
  return left + static_cast<int>(f * static_cast<float>(travel)) + e / 2;
}

int GuiSlider::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  GuiPanel::Draw(offset);
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int left = rect.left + ox, top = rect.top + oy, right = rect.right + ox, bottom = rect.bottom + oy;
  SetGuiStage0(d3d7::address::Clamp, d3d7::texfilter::Linear);
  GuiDrawQuad(left, top, right, bottom, trackTexture, 0xffffffff);
  const int knob = KnobLeft(left);
  GuiDrawQuad(knob, top, knob + knobWidth, bottom, knobTexture, 0xffffffff);
  crTBind(-1, 0);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int x = left + (right - left - GuiTextWidth(text)) / 2, y = top + (bottom - top - GuiTextHeight(text)) / 2;
  crFontSetColor(0xff000000);
  crFontPrint(x + 1, y + 1, text, -1);
  crFontSetColor(0xffffffff);
  crFontPrint(x, y, text, -1);
  SetGuiStage0(d3d7::address::Wrap, d3d7::texfilter::Point);
  return 0;
}

// Acts on the release inside the rectangle. This is KnobLeft backwards, aimed at the knob's
// centre: with width 200, knob 20 and margin 10, x = 100 gives 85 of 170, the middle of the range.
// A click nearer an end than half of knob plus margin moves one step instead.
int GuiSlider::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (button != 0) return GuiWidget::OnMouseButton(button, down, x, y);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (down || x < 0 || x >= width || y < 0 || y >= height) return 1;
  const int m = knobWidth + EndMargin();
  const int along = x - m / 2, span = width - m;
  if (along < 0) return OnMouseWheel(-1.0f);
  if (along > span) return OnMouseWheel(1.0f);
  value = span > 0 ? Quantise(minimum + (maximum - minimum) * static_cast<float>(along) / static_cast<float>(span))
                   : minimum;
  Changed();
  return 1;
}

int GuiSlider::OnMouseWheel(float delta) {
  // Whole steps from a value already on the grid; a slider without steps does not move.
  if (step > 0.0f && delta < 0.0f && value - step >= minimum) value -= step;
  if (step > 0.0f && delta > 0.0f && value + step <= maximum) value += step;
  // Called even when the value stayed at an end of the range, so the callback must accept an
  // unchanged value.
  Changed();
  return 1;
}
