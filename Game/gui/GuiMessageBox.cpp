/*
 * Shows a text in a green box that takes the mouse capture when built and gives it up when its
 * close corner is pressed. The constructor measures the text to size the rectangle, and Draw
 * measures it again with the same font to centre it. Closing deletes the object from inside its
 * own OnMouseButton.
 */
#include "gui/GuiMessageBox.h"

#include <cstring>

#include "gui/GuiManager.h"
#include "gui/GuiNotifyBar.h"
#include "gui/GuiServices.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrVertexBuffer.h"

namespace {

// Scales the font from an 800 x 600 layout: a 1600 x 1200 screen gives a factor of 2 on both axes.
// It must run before measuring or printing.
void SelectBoxFont() {
  int sw = 0, sh = 0;
  GuiManager::ScreenSize(&sw, &sh);
  crFontSelect(0);
  crFontSetScale(static_cast<float>(sw) / 800.0f, static_cast<float>(sh) / 600.0f, 0.0f);
}

}  // namespace

GuiMessageBox::GuiMessageBox(const GuiRect& area, const char* text) : text_(text ? text : "") {
  LoadGraphics();
  SelectBoxFont();
  const int border = Metric(0);
  // The 25 borders are shared by both sides: a 100 pixel text with a border of 2 gives a half
  // width of 75, so 25 pixels remain on each side.
  const int halfW = (GuiTextWidth(text_.c_str()) + 25 * border) / 2;
  const int halfH = (GuiTextHeight(text_.c_str()) + 25 * border) / 2;
  const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
  rect = {cx - halfW, cy - halfH, cx + halfW, cy + halfH};
  theGuiManager().SetCapture(this);
}

void GuiMessageBox::LoadGraphics() {
  gameMap_ = LoadGuiTexture("data\\layout", "gamemap", 1);
  buildBar_ = LoadGuiTexture("data\\layout", "buildbar", 1);
}

int GuiMessageBox::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  SelectBoxFont();
  // The half pixel shift lines the edges up with Direct3D 7 pixel centres.
  const float l = static_cast<float>(rect.left) - 0.5f, t = static_cast<float>(rect.top) - 0.5f;
  const float r = static_cast<float>(rect.right) - 0.5f, b = static_cast<float>(rect.bottom) - 0.5f;
  crTBind(-1, 0);
  crFillRect(l, r, t, b, 0xff004000);
  crDrawRectOutline(l, r, t, b, 0xff00ff00, -1.0f);
  // The close corner: the top-right 16 x 16 pixels show a quarter cell of the build bar.
  const float cl = r - kCorner, cb = t + kCorner;
  crTBind(buildBar_, 0);
  crBeginPrimitive(4, d3d7::prim::TriangleFan);
  // Without vertex memory the corner is skipped and the rest is still drawn.
  if (crVertexPtr) {
    const float corners[4][4] = {{cl, t, 0.75f, 0.0f}, {r, t, 1.0f, 0.0f}, {r, cb, 1.0f, 0.25f}, {cl, cb, 0.75f, 0.25f}};
    const uint32_t white = 0xffffffff;
    for (const auto& c : corners) {
      auto* v = reinterpret_cast<StdVertex*>(crVertexPtr);
      std::memcpy(&v->x, &c[0], 4);
      std::memcpy(&v->y, &c[1], 4);
      std::memcpy(&v->z, &cr2DDepth, 4);
      std::memcpy(&v->diffuse, &white, 4);
      std::memcpy(&v->u, &c[2], 4);
      std::memcpy(&v->v, &c[3], 4);
      crVertexPtr += sizeof(StdVertex);
    }
    crEndPrimitive(false);
  }
  crTBind(-1, 0);
  // The text is drawn with linear filtering.
  crSetTextureStageState(0, d3d7::tss::MinFilter, d3d7::texfilter::Linear);
  crSetTextureStageState(0, d3d7::tss::MagFilter, d3d7::texfilter::Linear);
  crFontSetColor(0xff00ff00);
  const int tw = GuiTextWidth(text_.c_str());
  const int th = GuiTextHeight(text_.c_str());
  crFontPrint(rect.left + (rect.right - rect.left - tw) / 2, rect.top + (rect.bottom - rect.top - th) / 2,
              text_.c_str(), -1);
  return 0;
}

int GuiMessageBox::OnMouseButton(int button, int down, int x, int y) {
  const int width = rect.right - rect.left;
  // The edges are excluded: in a box 200 wide, x 185..199 and y 1..15 close it.
  if (button == 0 && down && y > 0 && y < kCorner && x > width - kCorner && x < width) {
    // The bar must drop its pointer while the box still exists.
    if (GuiNotifyBar* bar = theHud().notifyBar) bar->ForgetWindow(this);
    GuiManager& gui = theGuiManager();
    gui.ReleaseCapture();
    // Deletes this object, so nothing may touch a member afterwards.
    gui.RemoveWindow(this, 1);
    return 1;
  }
  return GuiWidget::OnMouseButton(button, down, x, y);
}
