/*
 * Draws the tooltip's box and text at rect, which is taken as screen coordinates because the
 * offset is ignored. SetText leaves rect alone, so the box must be sized separately; a null or
 * empty text draws nothing.
 */
#include "gui/GuiTooltip.h"

#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrFont.h"

void GuiTooltip::SetText(const char* text) {
  text_ = text ? text : "";
  textColour_ = 0xffffffff;
  backColour_ = 0xb0000000;
}

int GuiTooltip::Draw(const GuiPoint*) {
  if (!IsShown() || text_.empty()) return 0;
  const float l = static_cast<float>(rect.left) - 0.5f, t = static_cast<float>(rect.top) - 0.5f;
  const float r = static_cast<float>(rect.right) - 0.5f, b = static_cast<float>(rect.bottom) - 0.5f;
  crTBind(-1, 0);
  crFillRect(l, r, t, b, backColour_);
  crDrawRectOutline(l, r, t, b, 0xffa9a9a9, -1.0f);
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetColor(textColour_);
  crFontPrint(rect.left + 4, rect.top + 4, text_.c_str(), -1);
  return 1;
}
