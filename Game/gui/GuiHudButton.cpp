/*
 * Draws an icon button in layers: the tinted icon first, then number, progress bar, thin bars,
 * mark frame and level character on top. The tint comes from IconColour, which combines hover,
 * colour state, blink phase and alpha override. The colour state is set through SetHighlight and
 * also by Draw itself, when the manager lists the button's id as highlighted.
 */
#include "gui/GuiHudButton.h"

#include <cmath>
#include <cstdio>

#include "core/EngineServices.h"
#include "gui/GuiManager.h"
#include "gui/SpriteLayout.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"

GuiHudButton::GuiHudButton(const GuiRect& rect) : GuiButton(rect) { SetStyle(3); }

GuiHudButton::~GuiHudButton() = default;

// The 8 pixels are the 4-pixel margins on both sides: width 32 and value 0.5 give 12, and value 1
// fills all 24.
int HudBarLength(int width, float value) { return static_cast<int>(std::lround(static_cast<float>(width - 8) * value)); }

void GuiHudButton::SetHighlight(int iconId, int on) {
  // An iconId of -1 addresses any button. Switching off ends blinking only, so a red, blue or grey
  // state stays.
  if (iconId != -1 && iconId != id) return;
  if (on)
    colourState = kBlinking;
  else if (colourState == kBlinking)
    colourState = kNormal;
}

int GuiHudButton::OnMouseButton(int button, int down, int x, int y) {
  GuiButton::OnMouseButton(button, down, x, y);
  // The base's result is dropped: 1 is returned for every button, pressed or released.
  return 1;
}

uint32_t GuiHudButton::IconColour(float gameTime) const {
  uint32_t c;
  // There is no blinking case here, so a highlighted button holds its hover colour while the mouse
  // is over it.
  if (flags & kHovered) {
    c = customHover ? hoverColour : StyleColour(4);
    if (colourState == kRed) c = 0xFFF07040u;
    if (colourState == kBlue) c = 0xFF4070F0u;
    if (colourState == kGrey) c = 0xFF686868u;
  } else {
    c = customNormal ? normalColour : StyleColour(3);
    if (colourState == kRed) c = 0xFFA06050u;
    if (colourState == kBlue) c = 0xFF5060A0u;
    // A 0.8 second cycle, red in its second half: at 1.0 s the remainder is 0.2 and the normal
    // colour shows, at 1.4 s it is 0.6 and the icon is red.
    if (colourState == kBlinking && std::fmod(gameTime, 0.8f) > 0.4f) c = 0xFFFF0000u;
    if (colourState == kGrey) c = 0xFF686868u;
  }
  // The override holds alpha bits only: 0x80000000 turns 0xFFA06050 into 0x80A06050.
  if (alphaOverride != kNoAlphaOverride) c = alphaOverride | (c & 0xFFFFFFu);
  return c;
}

int GuiHudButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  int l = rect.left + ox, t = rect.top + oy, r = rect.right + ox, b = rect.bottom + oy;
  if (IsPressed() && IsEnabled()) ++l, ++t, --r, --b;
  // A pressed button of width 32 shrinks to 30 and so is filtered as well.
  const bool scaled = r - l != 32;
  if (scaled) SetGuiLinearFilter(true);
  float u0, u1, v0, v1;
  GetIconUV(id, &u0, &u1, &v0, &v1);
  // This latches: the state stays blinking until SetHighlight switches it off.
  if (theGuiManager().IsButtonHighlighted(id)) colourState = kBlinking;
  crTBind(iconTexture, 0);
  // The button's colour is added to its icon: black (the style's normal colour) shows the icon as
  // it is, the hover and state colours tint it; the alpha stays the icon's times the colour's.
  crSetColorOp(d3d7::top::Add, d3d7::ta::Texture, d3d7::ta::Diffuse, 0);
  DrawGuiQuad(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b),
              IconColour(theEngineServices().GetGameTime()), u0, v0, u1, v1);
  crSetColorOp(d3d7::top::Modulate, d3d7::ta::Texture, d3d7::ta::Diffuse, 0);
  crTBind(-1, 0);
  const int width = r - l;
  char text[16];
  if (number >= 0) {
    std::snprintf(text, sizeof text, "%d", number);
    crFontSelect(0);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    // The mask keeps only the top alpha bit, so an opaque 0xFF becomes 0x80, about half.
    crFontSetColor(theHudColors()[kEntityTypeColor] & 0x80FFFFFFu);
    crFontPrint(l + 1, t + 2, text, -1);
  }
  if (progress >= 0.0f && progress <= 1.0f) {
    crDrawRectOutline(static_cast<float>(l + 3), static_cast<float>(r - 3), static_cast<float>(b - 6),
                      static_cast<float>(b - 3), 0x8000AA00u, -1.0f);
    const int len = HudBarLength(width, progress);
    if (len > 0)
      crFillRect(static_cast<float>(l + 4), static_cast<float>(l + 4 + len), static_cast<float>(b - 5),
                 static_cast<float>(b - 3), 0x8000FF00u);
  }
  for (int k = 0; k < 3; ++k) {
    // Written as a negated range so that NaN is skipped too, along with the default -1. Values up
    // to 1.1 may overshoot: at width 32 that is 26 pixels instead of 24, still inside the button.
    if (!(bars[k] >= 0.0f && bars[k] <= 1.1f)) continue;
    const int len = HudBarLength(width, bars[k]);
    uint32_t c = barColours[k];
    if (alphaOverride != kNoAlphaOverride) c = alphaOverride | (c & 0xFFFFFFu);
    // The bars are 2 pixels high and 4 apart, starting at b - 11, b - 7 and b - 3.
    if (len > 0)
      crFillRect(static_cast<float>(l + 4), static_cast<float>(l + 4 + len), static_cast<float>(b - 11 + 4 * k),
                 static_cast<float>(b - 9 + 4 * k), c);
  }
  if (marked)
    crDrawRectOutline(static_cast<float>(l), static_cast<float>(r), static_cast<float>(t), static_cast<float>(b),
                      0xFFFFFF00u, -1.0f);
  // The level is a character code, not a number: 49 shows "1", and 0 shows nothing.
  if (level) {
    text[0] = static_cast<char>(level);
    text[1] = 0;
    crFontSelect(1);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    crFontSetColor(0xFFE0E000u);
    crFontPrint(r - static_cast<int>(crFontTextWidth(text)) - 2, t + 2, text, -1);
  }
  if (scaled) SetGuiLinearFilter(false);
  return 1;
}
