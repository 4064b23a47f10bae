/*
 * Measures a text, picks a place for its box and draws it framed. With beside set, the constructor
 * compares the four screen strips around the anchor through IsBetterPopupRegion. It also hides the
 * tooltip and sets textPopupOpen in the manager; the destructor reverses both and has helpOwner
 * forget the popup.
 */
#include "gui/GuiTextPopup.h"

#include <algorithm>

#include "gui/GuiManager.h"
#include "gui/GuiTooltip.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrFont.h"

namespace {

// 0 when the box fits, otherwise the worse overhang as a negative number: a 200 x 100 box in a 150
// x 300 region gives -50.
int Shortfall(int w, int h, int boxW, int boxH) { return std::min({0, w - boxW, h - boxH}); }

}  // namespace

// A region that holds the box beats one that doesn't; among those that hold it the larger area
// wins, else the smaller overhang. Ties keep the best so far, so the order of regions decides
// them.
bool IsBetterPopupRegion(int bestW, int bestH, int candW, int candH, int boxW, int boxH) {
  const int best = Shortfall(bestW, bestH, boxW, boxH), cand = Shortfall(candW, candH, boxW, boxH);
  if (best == 0) return cand == 0 && static_cast<long long>(candW) * candH > static_cast<long long>(bestW) * bestH;
  return cand == 0 || cand > best;
}

GuiTextPopup::GuiTextPopup(const GuiRect& anchor, const char* text, int beside) : GuiTextBox(GuiRect{0, 0, 0, 0}, text, 0, 0) {
  flags |= kDisabled;
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int border = Metric(0);
  const int w = GuiTextWidth(text_.c_str()) + 25 * border;
  const int h = GuiTextHeight(text_.c_str()) + 25 * border;
  int x = anchor.left, y = anchor.top;
  if (beside) {
    int sw = 0, sh = 0;
    GuiManager::ScreenSize(&sw, &sh);
    enum { kAbove, kRight, kBelow, kLeft };
    const GuiRect regions[4] = {{0, 0, sw, anchor.top},
                                {anchor.right, 0, sw, sh},
                                {0, anchor.bottom, sw, sh},
                                {0, 0, anchor.left, sh}};
    int best = kAbove;
    for (int i = 1; i < 4; ++i) {
      const GuiRect& b = regions[best];
      const GuiRect& c = regions[i];
      if (IsBetterPopupRegion(b.right - b.left, b.bottom - b.top, c.right - c.left, c.bottom - c.top, w, h)) best = i;
    }
    const GuiRect& r = regions[best];
    // The box stands a tenth of the free span away from the anchor: with the anchor's top at 300
    // and h = 100, spanY is 200 and y is 180, a gap of 20.
    const int spanX = r.right - r.left - w, spanY = r.bottom - r.top - h;
    switch (best) {
      case kAbove: x = (sw - w) / 2, y = r.top + spanY * 9 / 10; break;
      case kRight: x = r.left + spanX / 10, y = (sh - h) / 2; break;
      case kBelow: x = (sw - w) / 2, y = r.top + spanY / 10; break;
      default: x = r.left + spanX * 9 / 10, y = (sh - h) / 2; break;
    }
    // The limit of 0 is applied last, so a box larger than the screen keeps its top left corner in
    // view.
    x = std::max(std::min(x, sw - w), 0);
    y = std::max(std::min(y, sh - h), 0);
  }
  rect = {x, y, x + w, y + h};
  GuiManager& gui = theGuiManager();
  if (GuiTooltip* tip = gui.GetTooltipLabel()) tip->Show(false);
  gui.textPopupOpen = true;
}

GuiTextPopup::~GuiTextPopup() {
  if (helpOwner) helpOwner->ForgetHelpPopup(this);
  GuiManager& gui = theGuiManager();
  if (GuiTooltip* tip = gui.GetTooltipLabel()) tip->Show(true);
  gui.textPopupOpen = false;
}

int GuiTextPopup::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  uint32_t text = textColour_, back = backColour_;
  // With no back colour both are derived from the text colour: 0xffffffff gives 0xc03f3f3f behind
  // and 0xffc0c0c0 for text and frame.
  if (back == 0) {
    const uint32_t a = text >> 24;
    back = ((a - a / 4) << 24);
    text &= 0xff000000u;
    for (int shift : {16, 8, 0}) {
      const uint32_t c = (textColour_ >> shift) & 0xff;
      back |= (c / 4) << shift;
      text |= (c - c / 4) << shift;
    }
  }
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int left = rect.left + ox, top = rect.top + oy, right = rect.right + ox, bottom = rect.bottom + oy;
  const float l = static_cast<float>(left + 8) - 0.5f, t = static_cast<float>(top + 8) - 0.5f;
  const float r = static_cast<float>(right - 8) - 0.5f, b = static_cast<float>(bottom - 8) - 0.5f;
  crTBind(-1, 0);
  crFillRect(l, r, t, b, back);
  crDrawRectOutline(l, r, t, b, text, -1.0f);
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetColor(text);
  const int tw = GuiTextWidth(text_.c_str());
  const int th = GuiTextHeight(text_.c_str());
  crFontPrint(left + (right - left - tw) / 2, top + (bottom - top - th) / 2, text_.c_str(), -1);
  int bx = 0, by = 0;
  GetBorder(&bx, &by);
  const GuiPoint inner{left + bx, top + by};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 1;
}
