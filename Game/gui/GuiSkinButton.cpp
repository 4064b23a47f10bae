/*
 * Draws the button as one quad: the widget id picks the icon's texture coordinates, and the
 * offset, zero when null, shifts the rectangle. A hidden button returns 0 before it touches any
 * render state; a drawn one puts the filter back and unbinds its texture.
 */
#include "gui/GuiSkinButton.h"

#include "render/Cr2D.h"
#include "render/CrFrame.h"

GuiSkinButton::GuiSkinButton(const GuiRect& rect) : GuiButton(rect) { SetStyle(3); }

GuiSkinButton::~GuiSkinButton() = default;

int GuiSkinButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  GetIconUV(id, &u0, &u1, &v0, &v1);
  crTBind(iconTexture, 0);
  crSetTextureStageState(0, d3d7::tss::MinFilter, d3d7::texfilter::Point);
  crSetTextureStageState(0, d3d7::tss::MagFilter, d3d7::texfilter::Linear);
  DrawGuiQuad(static_cast<float>(rect.left + ox), static_cast<float>(rect.top + oy), static_cast<float>(rect.right + ox),
              static_cast<float>(rect.bottom + oy), 0xFFFFFFFFu, u0, v0, u1, v1);
  SetGuiLinearFilter(false);  // the interface's point filtering
  crTBind(-1, 0);
  return 1;
}
