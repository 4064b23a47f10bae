/*
 * Draws textured quads for the GUI and runs the push buttons built on them. The base button
 * handles the mouse, keeps the pressed bit and calls the callbacks; the derived kinds mainly
 * differ in how they draw. A left press acts at once, and the callback may destroy the button or
 * its window, which dictates the order of steps in the mouse handler. The draw methods bind the
 * texture they need and leave none bound afterwards where they bound one.
 */
#include "gui/GuiButton.h"

#include <cstring>

#include "gui/GuiManager.h"
#include "terrain/Grid.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrVertexBuffer.h"

namespace {

constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kDimmed = 0xff808080;
constexpr uint32_t kPressedTint = 0xffa0a0a0;
constexpr uint32_t kRed = 0xffff0000;

struct Box {
  float l, t, r, b;
};

// Moves a parent-relative rectangle to screen coordinates; a null offset counts as (0, 0).
Box ScreenBox(const GuiRect& rect, const GuiPoint* offset) {
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  return {static_cast<float>(rect.left + ox), static_cast<float>(rect.top + oy), static_cast<float>(rect.right + ox),
          static_cast<float>(rect.bottom + oy)};
}

// The top-level window above the widget: the ancestor without a parent; null without a parent.
GuiWidget* TopLevelAbove(const GuiWidget* widget) {
  GuiWidget* top = widget->GetParent();
  while (top && top->GetParent()) top = top->GetParent();
  return top;
}

}  // namespace

void DrawGuiQuad(float left, float top, float right, float bottom, uint32_t argb, float u0, float v0, float u1,
                 float v1) {
  const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  DrawGuiQuadUV(left, top, right, bottom, argb, uv);
}

void DrawGuiQuadUV(float left, float top, float right, float bottom, uint32_t argb, const float* uv) {
  // Direct3D 7 has pixel centres at whole coordinates, so the half-pixel shift lines texels up
  // with pixels.
  const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
  crBeginPrimitive(4, d3d7::prim::TriangleFan);
  // Without vertex memory the quad is dropped, and crEndPrimitive is not reached.
  if (!crVertexPtr) return;
  // The corners go round the edge, so the fan forms the triangles 0-1-2 and 0-2-3. Another order
  // would fold the quad.
  const float corners[4][4] = {{l, t, uv[0], uv[1]}, {r, t, uv[2], uv[3]}, {r, b, uv[4], uv[5]}, {l, b, uv[6], uv[7]}};
  for (const auto& c : corners) {
    StdVertex v{};
    v.x = c[0];
    v.y = c[1];
    v.z = cr2DDepth;
    v.diffuse = argb;
    v.u = c[2];
    v.v = c[3];
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof(StdVertex);
  }
  crEndPrimitive(false);
}

// The filter stays set for later drawing, so a caller that turns linear on has to turn it off
// again, as GuiTextButton::Draw does.
void SetGuiLinearFilter(bool linear) {
  const uint32_t filter = linear ? d3d7::texfilter::Linear : d3d7::texfilter::Point;
  crSetTextureStageState(0, d3d7::tss::MinFilter, filter);
  crSetTextureStageState(0, d3d7::tss::MagFilter, filter);
}

GuiButton::GuiButton(const GuiRect& rect) : GuiWidget(rect) {}

int GuiButton::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (button == 0 && down) {
    // The bit is cleared before the callback and set again below only if the button is still there
    // and its window stays.
    state &= ~kPressed;
    // The window is looked up before the callback, which may detach this button and with it the
    // way up to the top.
    GuiWidget* top = (state & kCloseRoot) ? TopLevelAbove(this) : nullptr;
    GuiManager& gui = theGuiManager();
    if (clickCallback) {
      clickCallback(this, clickData);
      // The callback may have taken this button away or destroyed it.
      if (!gui.ContainsWidget(this)) return 1;
    }
    if ((state & kCloseRoot) && top) {
      // Removing the window may take this button along, so nothing of it is touched afterwards. A
      // button without a parent has no window to close and goes on as a normal press.
      gui.RemoveWindow(top, 1);
      return 1;
    }
    state |= kPressed;
  } else if (button == 0) {
    state &= ~kPressed;
  } else if (button == 1 && !down) {
    if (rightClickCallback) rightClickCallback(this, rightClickData);
  }
  return GuiWidget::OnMouseButton(button, down, x, y);
}

void GuiButton::OnMouseEnter() {
  if (enterCallback) enterCallback(this, enterData);
}

void GuiButton::OnMouseLeave() {
  // The release may happen elsewhere, so leaving the button also ends its pressed look.
  state &= ~kPressed;
  if (leaveCallback) leaveCallback(this, leaveData);
}

void GuiButton::DrawFrame(const GuiPoint* offset, uint32_t face) const {
  const Box b = ScreenBox(rect, offset);
  // Swapping the two edge colours makes the frame look pushed in; a disabled button keeps the
  // raised look.
  const bool sunk = IsPressed() && IsEnabled();
  crTBind(-1, 0);
  crDrawBorder(b.l - 0.5f, b.r - 0.5f, b.t - 0.5f, b.b - 0.5f, static_cast<float>(Metric(0)), face,
               StyleColour(sunk ? 2 : 1), StyleColour(sunk ? 1 : 2));
}

GuiIconButton::GuiIconButton(const GuiRect& rect, TextureSlot icon) : GuiButton(rect) { iconTexture = icon; }

int GuiIconButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const bool hovered = (flags & kHovered) != 0;
  // Being pressed wins over dimming. Buttons with kRedFrame are not dimmed, because they show the
  // hover through their face colour.
  uint32_t tint = kWhite;
  if (IsPressed() && IsEnabled())
    tint = kPressedTint;
  else if (!hovered && (state & kDimIcon) && !(state & kRedFrame))
    tint = kDimmed;
  uint32_t face = StyleColour(0);
  if (!IsEnabled())
    face = StyleColour(7);
  else if (selected || (hovered && (state & kRedFrame)))
    face = kRed;
  DrawFrame(offset, face);
  const Box b = ScreenBox(rect, offset);
  const float m = static_cast<float>(Metric(0));
  // A tile wins over the icon. Without a grid the texture is -1 and the quad is drawn in the plain
  // tint.
  if (tile) {
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const int texture = theGrid ? theGrid->GetTileUV(tile, uv) : -1;
    crTBind(texture, 0);
    DrawGuiQuadUV(b.l + m, b.t + m, b.r - m, b.b - m, tint, uv);
  } else {
    crTBind(iconTexture, 0);
    DrawGuiQuad(b.l + m, b.t + m, b.r - m, b.b - m, tint);
  }
  crTBind(-1, 0);
  return 0;
}

GuiPictureButton::GuiPictureButton(const GuiRect& rect, TextureSlot icon) : GuiButton(rect) { iconTexture = icon; }

int GuiPictureButton::OnMouseButton(int button, int down, int x, int y) {
  // The position is stored before the base handler runs, so that the click callback can already
  // read it. Releases and other buttons overwrite it too.
  clickX = x;
  clickY = y;
  return GuiButton::OnMouseButton(button, down, x, y);
}

int GuiPictureButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const Box b = ScreenBox(rect, offset);
  crTBind(iconTexture, 0);
  DrawGuiQuad(b.l, b.t, b.r, b.b, kWhite);
  crTBind(-1, 0);
  return 0;
}

GuiColorButton::GuiColorButton(const GuiRect& rect, uint32_t rgb) : GuiButton(rect), swatch(rgb) {}

int GuiColorButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const Box b = ScreenBox(rect, offset);
  crTBind(-1, 0);
  crDrawBorder(b.l - 0.5f, b.r - 0.5f, b.t - 0.5f, b.b - 0.5f, static_cast<float>(Metric(0)),
               IsEnabled() ? (swatch | 0xff000000u) : StyleColour(7), StyleColour(1), StyleColour(2));
  return 0;
}

// The text colour is copied from the style once, here; the hover and disabled colours are read at
// each draw.
GuiTextButton::GuiTextButton(const GuiRect& rect, const char* text, int fontSlot)
    : GuiButton(rect), textColour(StyleColour(3)), fontSlot(fontSlot) {
  state &= ~kDimIcon;
  SetText(text);
}

void GuiTextButton::SetText(const char* text) {
  // The flag tells a null text from an empty one, since text_ is an empty string in both cases.
  hasText_ = text != nullptr;
  text_ = text ? text : "";
}

int GuiTextButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  DrawFrame(offset, IsEnabled() ? StyleColour(0) : StyleColour(7));
  if (!hasText_) return 0;
  crFontSelect(fontSlot);
  if (fontSlot == 0) {
    int sw = 0, sh = 0;
    GuiManager::ScreenSize(&sw, &sh);
    // On a 1600 x 1200 screen both factors are 2.
    crFontSetScale(static_cast<float>(sw) / 800.0f, static_cast<float>(sh) / 600.0f, 0.0f);
  } else {
    crFontSetScale(1.0f, 1.0f, 0.0f);
  }
  uint32_t colour = textColour;
  if (!IsEnabled())
    colour = StyleColour(8);
  else if (flags & kHovered)
    colour = StyleColour(4);
  crFontSetColor(colour);
  const Box b = ScreenBox(rect, offset);
  // The measuring calls take no font, so font and scale must be set before them. A text 40 wide in
  // a button from 100 to 200 starts at 100 + (100 - 40) / 2 = 130.
  const float x = b.l + (b.r - b.l - crFontTextWidth(text_.c_str())) / 2.0f;
  const float y = b.t + (b.b - b.t - crFontTextHeight(nullptr)) / 2.0f;
  if (fontSlot == 0) SetGuiLinearFilter(true);
  crFontPrint(static_cast<int>(x), static_cast<int>(y), text_.c_str(), -1);
  if (fontSlot == 0) SetGuiLinearFilter(false);
  return 0;
}
