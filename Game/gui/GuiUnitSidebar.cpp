/*
 * Builds and draws the panel of one unit: a strip of command buttons, a scrolling list row and a
 * block of figures. The constructor creates the buttons once; SelectPage then fills them from a
 * SidebarPage, fits the panel's width to the visible commands and calls ShowRow1 for the list.
 * Clicks on the strip go through OnCommandStripClick to ClickCommand. Draw takes its figures from
 * infoValues_, not from the page, and draws the children last, over the artwork.
 */
#include "gui/GuiUnitSidebar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gui/GuiDraw.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/SpriteLayout.h"
#include "objects/Entity.h"
#include "render/CrFont.h"
#include "render/CrTextureCache.h"
#include "services/TextDatabase.h"

namespace {

constexpr int kRow1Top = 245, kRow1Bottom = 277;

bool IsEmptyCommand(int id) { return id == -1 || id == SidebarPage::kEmptyCommand; }

void SetIcon(GuiHudButton* b, int iconId, const TextureSlot (&sheets)[GuiSidebar::kIconSheets]) {
  b->SetId(iconId);
  b->SetIconTexture(sheets[std::clamp(b->GetIconSheet(iconId), 0, GuiSidebar::kIconSheets - 1)]);
}

void Enable(GuiWidget* w, bool on) {
  if (on)
    w->flags &= ~GuiWidget::kDisabled;
  else
    w->flags |= GuiWidget::kDisabled;
}

// The panel's width from a requested one: 256, or 257 for an odd difference.
int FitSize(int requested, int base) { return requested - 2 * ((requested - base) / 2); }

}  // namespace

// Packs the page's commands to the left, row by row, and returns the width used, including the gap
// after the last button: three commands give 3 * kStrip. Positions start at x = 0, so a caller
// that centres the strip shifts the buttons afterwards. With unitPanel set, marked and progress
// stay as they were and each button takes its command state.
int LayOutCommandStrip(GuiHudButton* const (&grid)[GuiSidebar::kGridColumns][GuiSidebar::kGridRows],
                       const TextureSlot (&sheets)[GuiSidebar::kIconSheets], const SidebarPage* page,
                       bool unitPanel) {
  int n = 0;
  for (int r = 0; r < GuiSidebar::kGridRows; ++r)
    for (int c = 0; c < GuiSidebar::kGridColumns; ++c) {
      GuiHudButton* b = grid[c][r];
      if (!b) continue;
      const int id = page->CommandId(c, r);
      if (IsEmptyCommand(id)) {
        SetIcon(b, SidebarPage::kEmptyCommand, sheets);
        b->level = page->GetCommandLevel(c, r);
        if (!unitPanel) {
          Enable(b, false);
          b->SetTooltip(nullptr);
          b->SetHelpText(nullptr);
          b->marked = false;
        }
        // An empty cell takes no room; its rect is stale until a command fills it again.
        b->Show(false);
      } else {
        SetIcon(b, id, sheets);
        Enable(b, true);
        b->flags |= GuiWidget::kVisible;
        b->SetTooltip(page->GetTooltip(c, r));
        b->SetHelpText(page->GetHelpText(c, r));
        b->level = page->GetCommandLevel(c, r);
        if (!unitPanel) {
          b->marked = false;
          b->progress = -1.0f;
        }
        b->rect = GuiRect{n, 0, n + 32, 32};
        n += GuiUnitSidebar::kStrip;
      }
      if (unitPanel) b->colourState = page->GetCommandState(c, r);
      if (const float* bars = page->GetBars(c, r)) std::copy(bars, bars + 3, b->bars);
    }
  return n;
}

int OnCommandStripClick(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  for (int r = 0; r < GuiSidebar::kGridRows; ++r)
    for (int c = 0; c < GuiSidebar::kGridColumns; ++c)
      if (panel->GridButton(c, r) == button) {
        // The same row-by-row number as k in the constructor and in CommandButton.
        panel->ClickCommand(0, r * GuiSidebar::kGridColumns + c);
        return 1;
      }
  return 0;
}

GuiUnitSidebar::GuiUnitSidebar(int mode, const GuiRect& r, Entity* unit) : GuiSidebar(mode, false) {
  Show(false);
  owner = unit;
  rememberedId = unit ? unit->props.id : 0;
  LoadSkinColors();
  const char* skin = theGuiManager().GetSkinDir();
  layout_.Load(skin, "sidebar.def");

  int screenW = 0, screenH = 0;
  GuiManager::ScreenSize(&screenW, &screenH);
  // FitSize keeps the parity of the request: 300 becomes 256, 301 becomes 257. It also raises
  // small ones, so a height of 249 becomes 295.
  const int w = FitSize(std::max(r.right - r.left, kMinWidth), 256);
  const int h = FitSize(r.bottom - r.top, 296);
  rect = GuiRect{2, screenH - kBarAbove - h, 2 + w, screenH - kBarAbove};
  if (rect.right > screenW) rect = GuiRect{screenW - w, rect.top, screenW, rect.bottom};
  if (rect.top < 0) rect = GuiRect{rect.left, 0, rect.right, h};
  // Checked last, so a panel taller than the screen loses its top, not its bottom.
  if (rect.bottom > screenH) rect = GuiRect{rect.left, screenH - h, rect.right, screenH};

  // k runs row by row: k % kGridColumns is the column, k / kGridColumns the row. These rectangles
  // and those of row 1 hold only until SelectPage places the buttons.
  for (int k = 0; k < kGridColumns * kGridRows; ++k) {
    GuiHudButton* b = NewButton(kStrip * k, 0, kStrip * k + 32, 32, k, OnCommandStripClick, false);
    b->alphaOverride = GuiHudButton::kNoAlphaOverride;
    grid_[k % kGridColumns][k / kGridColumns] = b;
  }
  scroll_[kRow1Left] = NewButton(0, 210, 20, 242, kRow1Left, OnScrollClick, false);
  for (int i = 0; i < kRow1Buttons; ++i) {
    row1_[i] = NewButton(23 + kStrip * i, 210, 55 + kStrip * i, 242, i, OnRow1Click, false);
    row1_[i]->alphaOverride = GuiHudButton::kNoAlphaOverride;
  }
  scroll_[kRow1Right] = NewButton(163, 210, 183, 242, kRow1Right, OnScrollClick, false);

  LoadTabIcons(skin, "icons");
  LoadBarTextures(skin, "gamemap_bg_3");
  LoadBackground(skin, "t3");
}

GuiHudButton* GuiUnitSidebar::CommandButton(int k) const {
  return k >= 0 && k < kGridColumns * kGridRows ? grid_[k % kGridColumns][k / kGridColumns] : nullptr;
}

// Showing moves the panel back to the lower left, by the screen size of that moment; hiding leaves
// rect alone.
void GuiUnitSidebar::Show(bool on) {
  if (on) {
    int screenW = 0, screenH = 0;
    GuiManager::ScreenSize(&screenW, &screenH);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    rect = GuiRect{2, screenH - kBarAbove - h, 2 + w, screenH - kBarAbove};
  }
  GuiWidget::Show(on);
}

int GuiUnitSidebar::AddPage(SidebarPage* page) { return StorePage(page); }

void GuiUnitSidebar::LoadBarTextures(const char* dir, const char* name) {
  std::string next = name ? name : "";
  barTextures_[0] = LoadGuiTexture(dir, next.c_str(), 0);
  // The second name is the first with its last character raised by one: "gamemap_bg_3" leads to
  // "gamemap_bg_4". An empty name has no last character to change.
  if (!next.empty()) ++next.back();
  barTextures_[1] = LoadGuiTexture(dir, next.c_str(), 0);
}

void GuiUnitSidebar::LoadBackground(const char* dir, const char* name) {
  background_ = LoadGuiTexture(dir, name, 0);
}

// Returns -1 for an index outside the pages, with nothing changed, and 0 otherwise. The callback
// runs before the page is read, so what it changes there is laid out in the same call.
int GuiUnitSidebar::SelectPage(int index) {
  if (index < 0 || index >= pageCount_) return -1;
  current_ = index;
  if (pageCallback_) pageCallback_(this, pageData_);
  // The callback may have emptied the panel.
  const SidebarPage* page = GetPage(current_);
  if (!page) return 0;

  const int n = LayOutCommandStrip(grid_, iconSheets_, page, true);
  // n includes the gap of 3 after the last button; a page without commands counts as 102 wide.
  strip_ = n > 0 ? n - 3 : 102;
  int screenW = 0, screenH = 0;
  GuiManager::ScreenSize(&screenW, &screenH);
  const int oldWidth = rect.right - rect.left, h = rect.bottom - rect.top;
  // Arithmetic shift: a panel that grows rounds its half step down too.
  const int f = (oldWidth - std::max(strip_, 183) - 12) >> 1;
  // The width becomes the larger of strip_ and 183, plus 12, or one more to keep the old parity.
  // From 256 with a strip of 102, f is 30 and the width 196. With a strip of 277, f is -17 and the
  // width 290; plain division would give 288, less than the 289 needed.
  const int width = oldWidth - 2 * f;
  int left = 2, right = 2 + width;
  if (right > screenW) {
    right = screenW;
    left = screenW - width;
  }
  rect = GuiRect{left, screenH - kBarAbove - h, right, screenH - kBarAbove};
  // Centres the strip: a width of 196 and a strip of 102 give 47. Visible buttons were just placed
  // from x = 0, so their shifts do not add up over calls.
  const int shift = (right - left - strip_) >> 1;
  for (int k = 0; k < kGridColumns * kGridRows; ++k) {
    GuiHudButton* b = CommandButton(k);
    b->rect.left += shift;
    b->rect.right += shift;
  }
  ShowRow1(page);
  return 0;
}

void GuiUnitSidebar::ShowRow1(const SidebarPage* page) {
  scroll_[kRow1Left]->rect = GuiRect{6, kRow1Top, 26, kRow1Bottom};
  for (int i = 0; i < kRow1Buttons; ++i) row1_[i]->rect = GuiRect{29 + kStrip * i, kRow1Top, 61 + kStrip * i, kRow1Bottom};
  const int after = row1_[kRow1Buttons - 1]->rect.right + 3;
  scroll_[kRow1Right]->rect = GuiRect{after, kRow1Top, after + 20, kRow1Bottom};

  const int count = page->GetListSize(1), scroll = page->GetScroll(1);
  for (int i = 0; i < kRow1Buttons; ++i) {
    GuiHudButton* b = row1_[i];
    const int e = scroll + i;
    if (e < count) {
      SetButtonIcon(b, page->GetListId(1, e));
      b->marked = e == page->GetListSelection(1);
      // Only entry 0 carries the bar value; once the row scrolls past it, no button has one.
      b->progress = e == 0 ? page->GetBarValue(1) : -1.0f;
      b->level = page->GetListFlag(1, e);
      b->number = page->GetListValue(1, e);
      b->SetTooltip(page->GetListText(1, e));
      b->SetHelpText(page->GetListHelpText(1, e));
      Enable(b, true);
    } else {
      SetButtonIcon(b, SidebarPage::kEmptyCommand);
      b->marked = false;
      b->progress = -1.0f;
      b->level = 0;
      b->number = -1;
      b->SetTooltip(nullptr);
      b->SetHelpText(nullptr);
      Enable(b, false);
    }
  }
  const auto setScroll = [this](int n, bool on) {
    scroll_[n]->colourState = on ? GuiHudButton::kNormal : GuiHudButton::kGrey;
    Enable(scroll_[n], on);
  };
  setScroll(kRow1Left, count > kRow1Buttons && scroll > 0);
  // The right arrow greys at scroll = count - kRow1Buttons, when the last entry is in view; with
  // no more entries than buttons both are grey.
  setScroll(kRow1Right, count > kRow1Buttons && scroll < count - kRow1Buttons);
}

int GuiUnitSidebar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int a = rect.left + ox, t = rect.top + oy;
  // At least kMinWidth even when rect is narrower, because the figures below stand at fixed
  // distances from the left edge.
  const int b = std::max(rect.right + ox, a + kMinWidth);

  GuiDrawQuadUV(a, t + 35, b, t + 291, background_, 0xFFFFFFFFu, 0.11328f, 0.0f, 0.88671f, 1.0f);
  if (b - a > 64) {
    GuiDrawQuad(a, t - 5, a + 32, t + 59, barTextures_[0], 0xFFFFFFFFu);
    GuiDrawQuadUV(b - 32, t - 5, b, t + 59, barTextures_[0], 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f, 1.0f);
    GuiDrawQuad(a + 32, t - 5, b - 32, t + 59, barTextures_[1], 0xFFFFFFFFu);
  } else {
    // With no room for a middle piece, each half takes half the texture, the right one mirrored,
    // and they meet at mid.
    const int mid = a + (b - a) / 2;
    GuiDrawQuadUV(a, t - 5, mid, t + 59, barTextures_[0], 0xFFFFFFFFu, 0.0f, 0.0f, 0.5f, 1.0f);
    GuiDrawQuadUV(mid, t - 5, b, t + 59, barTextures_[0], 0xFFFFFFFFu, 0.5f, 0.0f, 0.0f, 1.0f);
  }

  crFontSelect(1);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const uint32_t* colours = theHudColors();
  const int h = GuiTextHeight("Ag");
  if (const char* name = GetInfoText(0)) {
    crFontSetColor(colours[kEntityTypeColor]);
    crFontPrint(a + (b - a - GuiTextWidth(name)) / 2, t + 44, name, -1);
  }

  crFontSetColor(colours[kEntityParamColor]);
  const TextureSlot icons = crTFind("data\\textures", "selection");
  const auto line = [&](int figure, int x, int y, int icon) {
    if (icons >= 0) DrawInfoIcon(icons, x, y, colours[kEntityIconsColor], icon);
    crFontPrint(x + 12, y, FigureText(figure).c_str(), -1);
  };
  const int* v = infoValues_;
  int y = t + h + 63;
  line(0, a + 10, y, 0);
  line(1, a + 10, y + h, 1);
  line(2, a + 10, y + 2 * h, 2);
  line(3, a + 120, y, 6);
  y += h;
  line(4, a + 120, y, 5);
  // y moves only for a row that is printed, so figure 6 closes up when figure 5 is absent: with h
  // = 12 it stands at t + 111 after figure 5 and at t + 99 without it.
  if (v[7] > 0) line(5, a + 120, y += h, 3);
  if (v[9] > 0) line(6, a + 120, y += h, 7);

  char text[16];
  const auto number = [&](int x, int yy, int value) {
    std::snprintf(text, sizeof text, "%d", value);
    crFontPrint(x, yy, text, -1);
  };
  const char* attack = theTextDatabase().GetText("i_attacknum");
  if (attack) crFontPrint(a + 11, t + 142, attack, -1);
  const int attackX[3] = {a + 12, a + 42, a + 71};
  for (int i = 0; i < 3; ++i) {
    number(attackX[i], t + 180, v[13 + i]);
    number(attackX[i], t + 215, v[16 + i]);
  }
  const char* armour = theTextDatabase().GetText("i_armor");
  if (armour) crFontPrint(a + 101 + (86 - GuiTextWidth(armour)) / 2, t + 130, armour, -1);
  number(a + 135, t + 145, v[19]);
  number(a + 103, t + 180, v[20]);
  number(a + 135, t + 180, v[22]);
  number(a + 166, t + 180, v[20]);
  number(a + 135, t + 215, v[21]);

  const GuiPoint inner{rect.left + ox, t};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 1;
}

// Draw's line numbers select the format here; an unknown number gives an empty string. The longest
// form, two ints with their separators, takes 25 characters, within the 48 of the buffer.
std::string GuiUnitSidebar::FigureText(int n) const {
  const int* v = infoValues_;
  char text[48] = "";
  switch (n) {
    case 0: std::snprintf(text, sizeof text, "%d / %d", v[0], v[1]); break;
    // A negative first value: the figure is not known to the local player.
    case 1:
      if (v[4] < 0) std::snprintf(text, sizeof text, "?\? / ?\?");
      else std::snprintf(text, sizeof text, "%d / %d", v[4], v[5]);
      break;
    case 2:
      if (v[2] < 0) std::snprintf(text, sizeof text, "?\? / ?\?");
      else std::snprintf(text, sizeof text, "%d / %d", v[2], v[3]);
      break;
    case 3: std::snprintf(text, sizeof text, "%d", v[11]); break;
    case 4:
      if (v[23] < 0) std::snprintf(text, sizeof text, "%d (?\?)", v[10]);
      else std::snprintf(text, sizeof text, "%d (%d)", v[10], v[23]);
      break;
    case 5: std::snprintf(text, sizeof text, "%d / %d", v[8], v[7]); break;
    case 6: std::snprintf(text, sizeof text, "%d", v[9]); break;
    default: break;
  }
  return text;
}
