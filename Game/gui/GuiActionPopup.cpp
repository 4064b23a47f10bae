/*
 * Builds a hidden strip of command buttons that SelectPage narrows and shows, and that then
 * follows its target's box on the screen. Open replaces the popup held by the HUD, so at most one
 * is registered there. Each Draw of a shown popup moves it first, draws the buttons at the new
 * place and then has the hover worked out anew.
 */
#include "gui/GuiActionPopup.h"

#include <algorithm>

#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiUnitSidebar.h"
#include "gui/SpriteLayout.h"
#include "objects/Entity.h"
#include "screens/ScreenServices.h"

GuiActionPopup::GuiActionPopup(int mode, const GuiRect& r) : GuiSidebar(mode, false) {
  Show(false);
  LoadSkinColors();
  layout_.Load(theGuiManager().GetSkinDir(), "sidebar.def");
  const int left = r.left + (r.right - r.left - kStartWidth) / 2;
  const int top = r.top + (r.bottom - r.top - kHeight) / 2;
  rect = GuiRect{left, top, left + kStartWidth, top + kHeight};
  KeepOnScreen();
  for (int k = 0; k < kGridColumns * kGridRows; ++k)
    grid_[k % kGridColumns][k / kGridColumns] =
        NewButton(GuiUnitSidebar::kStrip * k, 0, GuiUnitSidebar::kStrip * k + 32, 32, k, OnCommandStripClick, false);
  LoadTabIcons(theGuiManager().GetSkinDir(), "icons");
}

// The rectangle passed on is a 48 pixel square with its corner at the point. With x = 400 the
// constructor gets left = 400 + (48 - 256) / 2 = 296 and leaves top at y, before the shift onto
// the screen.
GuiActionPopup* GuiActionPopup::Open(Entity* owner, Entity* target, int x, int y) {
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  if (hud.actionPopup) gui.RemoveWindow(hud.actionPopup, 1);
  auto* popup = new GuiActionPopup(0, GuiRect{x, y, x + kHeight, y + kHeight});
  popup->owner = owner;
  popup->rememberedId = owner ? owner->props.id : 0;
  popup->target = target;
  popup->targetId = target ? target->props.id : 0;
  hud.actionPopup = popup;
  gui.AddWindow(popup);
  popup->AddPage(new SidebarPage);
  return popup;
}

void GuiActionPopup::LoadGraphics() {
  layout_.Free();
  layout_.Load(theGuiManager().GetSkinDir(), "sidebar.def");
}

GuiHudButton* GuiActionPopup::CommandButton(int k) const {
  return k >= 0 && k < kGridColumns * kGridRows ? grid_[k % kGridColumns][k / kGridColumns] : nullptr;
}

// Shifts the rectangle and keeps its size: on a screen 800 wide, 700 to 956 moves by -156 and
// becomes 544 to 800.
void GuiActionPopup::KeepOnScreen() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  int dx = 0, dy = 0;
  if (rect.left < 0) dx = -rect.left;
  else if (rect.right > w) dx = w - rect.right;
  if (rect.top < 0) dy = -rect.top;
  else if (rect.bottom > h) dy = h - rect.bottom;
  rect = GuiRect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

int GuiActionPopup::AddPage(SidebarPage* page) { return StorePage(page); }

int GuiActionPopup::SelectPage(int index) {
  if (index < 0 || index >= pageCount_) return -1;
  current_ = index;
  // The callback runs before the page is fetched, so what it changes in the page is laid out
  // below.
  if (pageCallback_) pageCallback_(this, pageData_);
  const SidebarPage* page = GetPage(current_);
  if (!page) return 0;
  const int strip = LayOutCommandStrip(grid_, iconSheets_, page, false);
  // Half the surplus goes from each side, so the centre stays: a width of 256 with a strip of 96
  // loses 80 on both. A later page with a wider strip gives a negative value and widens the popup.
  const int inwards = (rect.right - rect.left - strip) >> 1;
  rect.left += inwards;
  rect.right -= inwards;
  KeepOnScreen();
  Show(true);
  return 0;
}

void GuiActionPopup::FollowTarget() {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  bool found = false;
  const int count = GetScreenBoxCount();
  for (int i = 0; i < count; ++i) {
    const ScreenBox* box = GetScreenBox(i);
    if (!box || box->kind != 0 || !box->object || box->object != target) continue;
    const int left = box->x + (box->width - width) / 2, top = box->y + box->height + kBelowTarget;
    rect = GuiRect{left, top, left + width, top + height};
    KeepOnScreen();
    found = true;
  }
  // Out of sight until the target is drawn again.
  if (!found && rect.top < kOutOfSight) {
    // The test on top lets this shift happen once, not at every frame the target is missing.
    rect.top += kOutOfSight;
    rect.bottom += kOutOfSight;
  }
}

int GuiActionPopup::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  FollowTarget();
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const GuiPoint inner{rect.left + ox, rect.top + oy};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  // The popup moved under the mouse: what is hovered may have changed.
  static bool refreshing = false;
  // The guard keeps a Draw reached from within ResetHover from calling it again.
  if (!refreshing) {
    refreshing = true;
    theGuiManager().ResetHover();
    refreshing = false;
  }
  return 1;
}
