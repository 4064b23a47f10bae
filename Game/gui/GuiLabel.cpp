/*
 * Draws the static widgets from their rectangle, moved by the parent's offset. Text is placed by
 * selecting font and scale first, measuring, and then printing, because the measured size depends
 * on both. Each Draw puts the texture filter back before it returns, so widgets drawn later are
 * not affected.
 */
#include "gui/GuiLabel.h"

#include <algorithm>

#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"

namespace {

// 0xDDDDDD becomes 0xFFDDDDDD while 0x80FFFFFF stays as it is. A plain 0 therefore means opaque
// black, not invisible.
uint32_t Opaque(uint32_t argb) { return argb <= 0xffffffu ? (argb | 0xff000000u) : argb; }

// The offset that puts an extent of `size` near (1), far (2) or centred in `space`.
float AlignOffset(int alignment, float space, float size) {
  switch (alignment) {
    case GuiLabel::kNear:
    case GuiLabel::kGlobalNear:
      return 0.0f;
    case GuiLabel::kFar:
    case GuiLabel::kGlobalFar:
      return space - size;
    default:
      // An extent larger than its space gives a negative offset: 120 in 100 starts at -10 and
      // overhangs equally on both sides.
      return (space - size) / 2.0f;
  }
}

}  // namespace

GuiImage::GuiImage(const GuiRect& rect) : GuiWidget(rect) { flags |= kDisabled; }

void GuiImage::SetTints(uint32_t normal, uint32_t hover) {
  normalTint = Opaque(normal);
  hoverTint = Opaque(hover);
}

int GuiImage::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const float ox = static_cast<float>(offset ? offset->x : 0), oy = static_cast<float>(offset ? offset->y : 0);
  crTBind(iconTexture, 0);
  crSetTextureStageState(0, d3d7::tss::MagFilter, d3d7::texfilter::Linear);
  DrawGuiQuad(static_cast<float>(rect.left) + ox, static_cast<float>(rect.top) + oy, static_cast<float>(rect.right) + ox,
              static_cast<float>(rect.bottom) + oy, (state & kLit) ? hoverTint : normalTint);
  crSetTextureStageState(0, d3d7::tss::MagFilter, d3d7::texfilter::Point);
  crTBind(-1, 0);
  return 0;
}

GuiLabel::GuiLabel(const GuiRect& rect, const char* text)
    : GuiWidget(rect), normalColour(StyleColour(3)), hoverColour(StyleColour(4)) {
  flags |= kDisabled;
  int sw = 0, sh = 0;
  GuiManager::ScreenSize(&sw, &sh);
  // Taken once, at construction: a 1600 x 1200 screen gives 2 and 2, and a later change of screen
  // size does not alter it.
  xScale = static_cast<float>(sw) / 800.0f;
  yScale = static_cast<float>(sh) / 600.0f;
  SetText(text);
}

void GuiLabel::SetText(const char* text) {
  // Null and empty text are kept apart: GetText answers null for the first and an empty string for
  // the second.
  hasText_ = text != nullptr;
  text_ = text ? text : "";
}

void GuiLabel::SetAlignment(int horizontal, int vertical) {
  // Horizontal goes to bits 1 to 3 and vertical to bits 4 to 6; bit 0 is kLit and must survive.
  // Horizontal 2 with vertical 1 gives 4 + 16 = 0x14.
  state = (state & ~0x7eu) | ((static_cast<uint32_t>(horizontal) & 7) << 1) | ((static_cast<uint32_t>(vertical) & 7) << 4);
}

int GuiLabel::Draw(const GuiPoint* offset) {
  if (!IsShown() || !hasText_) return 0;
  crFontSelect(0);
  crFontSetScale(xScale, yScale, 0.0f);
  crFontSetColor((state & kLit) ? hoverColour : normalColour);
  const float w = static_cast<float>(rect.right - rect.left), h = static_cast<float>(rect.bottom - rect.top);
  const float dx = AlignOffset(HorizontalAlignment(), w, crFontTextWidth(text_.c_str()));
  const float dy = AlignOffset(VerticalAlignment(), h, crFontTextHeight(text_.c_str()));
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  SetGuiLinearFilter(true);
  // The offsets are cut to whole pixels: 7.5 becomes 7.
  crFontPrint(rect.left + ox + static_cast<int>(dx), rect.top + oy + static_cast<int>(dy), text_.c_str(), -1);
  SetGuiLinearFilter(false);
  return 0;
}

GuiCaption::GuiCaption(const GuiRect& rect, const char* text, bool framed, int fontSlot)
    : GuiWidget(rect), framed(framed), textColour(StyleColour(3)), fontSlot(fontSlot) {
  SetText(text);
}

void GuiCaption::SetText(const char* text) {
  hasText_ = text != nullptr;
  text_ = text ? text : "";
}

void GuiCaption::SetTextScale(float x, float y, float spacing) {
  xScale = x;
  yScale = y;
  this->spacing = spacing;
}

void GuiCaption::GetClientSize(int* w, int* h) const {
  *w = rect.right - rect.left;
  *h = rect.bottom - rect.top;
}

int GuiCaption::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  crFontSelect(fontSlot);
  crFontSetScale(xScale, yScale, spacing);
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const float l = static_cast<float>(rect.left + ox), t = static_cast<float>(rect.top + oy);
  const float r = static_cast<float>(rect.right + ox), b = static_cast<float>(rect.bottom + oy);
  const bool hasText = hasText_ && !text_.empty();
  float x = l, y = t;
  if (framed) {
    // Measured for one line even without a text; the clamps keep a negative measure out of the
    // sums below.
    const float lineHeight = std::max(0.0f, crFontTextHeight(nullptr));
    const float textWidth = hasText ? std::max(0.0f, crFontTextWidth(text_.c_str())) : 0.0f;
    // The gap in the top edge is as wide as the text and one line height, centred; none without
    // a text (a negative gap closes the outline).
    const float gap = hasText ? std::max(0.0f, ((r - 1.0f - l) - (textWidth + lineHeight)) / 2.0f) : -1.0f;
    crTBind(-1, 0);
    // Two outlines one pixel apart in two style colours make the etched look; both need the same
    // gap so that the title's opening lines up.
    crDrawRectOutline(l - 0.5f, r - 1.5f, t - 0.5f, b - 1.5f, StyleColour(2), gap);
    crDrawRectOutline(l + 0.5f, r - 0.5f, t + 0.5f, b - 0.5f, StyleColour(1), gap);
    // The title is centred over the gap and half a line above the top edge, so the edge runs
    // through its middle. With l = 0, r = 201, a text 60 wide and a line height of 20, the gap
    // value is (200 - 80) / 2 = 60, the edge left on either side, and the text starts at 70.
    x = l + ((r - l) - textWidth) / 2.0f;
    y = t - lineHeight / 2.0f;
  }
  if (hasText) {
    crFontSetColor(textColour);
    SetGuiLinearFilter(true);
    crFontPrint(static_cast<int>(x), static_cast<int>(y), text_.c_str(), -1);
    SetGuiLinearFilter(false);
  }
  // Children are placed from the caption's own corner, matching the zero border that GetBorder
  // reports, and are drawn last, on top of the frame and title.
  const GuiPoint inner{rect.left + ox, rect.top + oy};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 1;
}
