/*
 * Runs the object panel: title, info block, tabs, a scrollable command grid and two scrollable
 * rows. SidebarPage objects hold the commands and entries, and ShowPage copies the visible part
 * into the buttons. A button's id is then its icon, so a click finds its position in the panel's
 * tables, adds the scroll and goes through ClickCommand to the command callback. Page and scroll
 * changes go through SelectPage, which runs the page callback before showing the page.
 * CloseObjectPanel and OpenFor carry the name field over when the same entity's panel is rebuilt.
 */
#include "gui/GuiSidebar.h"

#include <algorithm>
#include <cstdio>

#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiTextField.h"
#include "gui/SpriteLayout.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "render/CrFont.h"
#include "render/CrTextureCache.h"
#include "scenario/CommandFilter.h"
#include "scenario/EventManager.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"

namespace {

// The arrows of icon sheet 0.
constexpr int kArrowIcons[GuiSidebar::kScrollButtons] = {0x2000002, 0x2000003, 0x2000000,
                                                         0x2000001, 0x2000002, 0x2000003};
// Below this panel y the wheel scrolls row 1; left of this x the grid, else row 0.
constexpr int kWheelRow1Y = 352, kWheelRow0X = 180;
// The top of the grid's first row before the skin's shift; must match the 194 in CreateLayout.
constexpr int kGridTop = 194;
constexpr uint32_t kWarningColour = 0xFFA00000u;

// N comes from the array type, so pass the table itself and not a pointer to it. Gives -1 for a
// widget that is not in the table.
template <typename T, size_t N>
int IndexOf(T* const (&table)[N], const GuiWidget* w) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == w) return static_cast<int>(i);
  return -1;
}

}  // namespace

GuiSidebar::GuiSidebar(int mode) : GuiSidebar(mode, true) {}

// With buildingLayout false no button is created here; ShowPage and SetButtonIcon therefore accept
// null buttons.
GuiSidebar::GuiSidebar(int mode, bool buildingLayout) : GuiWidget(GuiRect{0, 0, 0, 0}), mode_(mode) {
  // One panel on the screen: these windows stand where it opens.
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  // The HUD pointer is cleared together with the removal, because null is how other code knows
  // that the window does not exist.
  if (hud.quickIconBar) {
    gui.RemoveWindow(hud.quickIconBar, 1);
    hud.quickIconBar = nullptr;
  }
  if (hud.autoMoveDialog) {
    gui.RemoveWindow(hud.autoMoveDialog, 1);
    hud.autoMoveDialog = nullptr;
  }
  SetStyle(3);
  if (buildingLayout) CreateLayout();
}

void GuiSidebar::CreateLayout() {
  LoadSkinColors();
  const char* skin = theGuiManager().GetSkinDir();
  layout_.Load(skin, "sidebar.def");
  layout_.GetShift(&shiftX_, &shiftY_);
  int w = 0, h = 0;
  layout_.GetArea(&w, &h);
  int screenW = 0, screenH = 0;
  GuiManager::ScreenSize(&screenW, &screenH);
  // The panel stands at the left edge, 32 pixels above the bottom of the screen: with a screen
  // height of 768 and a layout height of 400 it spans y 336 to 736.
  rect = GuiRect{0, screenH - 32 - h, w, screenH - 32};
  nextTabX_ = shiftX_ + 29;

  // Button rectangles are relative to the panel, since Draw passes the panel's corner to its
  // children. Grid cells are 48 pixels on a pitch of 51, row buttons 32 on a pitch of 35. Note the
  // index order of grid_: column first, then row.
  const int sx = shiftX_, sy = shiftY_;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      grid_[c][r] = NewButton(sx + 41 + 51 * c, sy + 194 + 51 * r, sx + 89 + 51 * c, sy + 242 + 51 * r, 4 * r + c,
                              OnGridClick, true);
  scroll_[kGridUp] = NewButton(sx + 193, sy + 196, sx + 213, sy + 216, 0, OnScrollClick, false);
  scroll_[kGridDown] = NewButton(sx + 193, sy + 322, sx + 213, sy + 342, 0, OnScrollClick, false);
  scroll_[kRow0Up] = NewButton(sx + 7, sy + 194, sx + 39, sy + 214, 0, OnScrollClick, false);
  for (int k = 0; k < kRow0Buttons; ++k)
    row0_[k] = NewButton(sx + 7, sy + 217 + 35 * k, sx + 39, sy + 249 + 35 * k, k, OnRow0Click, true);
  scroll_[kRow0Down] = NewButton(sx + 7, sy + 322, sx + 39, sy + 342, 0, OnScrollClick, false);
  scroll_[kRow1Left] = NewButton(sx + 8, sy + 348, sx + 28, sy + 380, 0, OnScrollClick, false);
  for (int k = 0; k < kRow1Buttons; ++k)
    row1_[k] = NewButton(sx + 31 + 35 * k, sy + 348, sx + 63 + 35 * k, sy + 380, k, OnRow1Click, true);
  scroll_[kRow1Right] = NewButton(sx + 171, sy + 348, sx + 191, sy + 380, 0, OnScrollClick, false);
  for (int n = 0; n < kScrollButtons; ++n) scroll_[n]->colourState = GuiHudButton::kGrey;

  // Has to stand between the two steps around it: it gives the arrows to scroll buttons that must
  // already exist, and the SetButtonIcon calls below take their textures from the sheets it loads.
  LoadTabIcons(skin, "icons");
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) SetButtonIcon(grid_[c][r], SidebarPage::kEmptyCommand);
  for (GuiHudButton* b : row0_) SetButtonIcon(b, SidebarPage::kEmptyCommand);
  for (GuiHudButton* b : row1_) SetButtonIcon(b, SidebarPage::kEmptyCommand);

  titleButton_ = NewButton(sx + 12, sy + 44, sx + 60, sy + 92, 0, OnTitleClick, false);
  SetButtonIcon(titleButton_, SidebarPage::kEmptyCommand);
  for (int k = 0; k < kExtraButtons; ++k) {
    extra_[k] = NewButton(sx + 14 + 35 * k, sy + 114, sx + 46 + 35 * k, sy + 146, k, OnExtraClick, false);
    SetButtonIcon(extra_[k], SidebarPage::kEmptyCommand);
  }
}

// The panel travels as the callback data, which is how the static click handlers get back to it.
// The id given here lasts only until SetButtonIcon replaces it with an icon id.
GuiHudButton* GuiSidebar::NewButton(int left, int top, int right, int bottom, int id, GuiCallback click,
                                    bool disabled) {
  auto* b = new GuiHudButton(GuiRect{left, top, right, bottom});
  b->alphaOverride = kButtonAlpha;
  b->SetId(id);
  b->SetClickCallback(click, this);
  if (disabled) b->flags |= kDisabled;
  AddChild(b);
  return b;
}

// The panel owns the pages stored in it, so each is emptied with Free and then deleted. Buttons
// are not deleted here; they were handed to AddChild.
GuiSidebar::~GuiSidebar() {
  for (SidebarPage*& page : pages_) {
    if (!page) continue;
    page->Free();
    delete page;
    page = nullptr;
  }
  layout_.Free();
}

// The buttons draw the icon of their id; where a button stands is known by the panel's tables.
void GuiSidebar::SetButtonIcon(GuiHudButton* button, int iconId) {
  if (!button) return;
  button->SetId(iconId);
  // The clamp keeps the index inside iconSheets_ whatever sheet the id yields.
  const int sheet = std::clamp(button->GetIconSheet(iconId), 0, kIconSheets - 1);
  button->SetIconTexture(iconSheets_[sheet]);
}

// Loads base plus number, so "icons" gives "icons0", "icons1" and so on. Only the scroll buttons
// are given their icons again; other buttons keep their earlier texture until their next
// SetButtonIcon.
void GuiSidebar::LoadTabIcons(const char* dir, const char* base) {
  char name[64];
  for (int n = 0; n < kIconSheets; ++n) {
    std::snprintf(name, sizeof name, "%s%d", base ? base : "", n);
    iconSheets_[n] = LoadGuiTexture(dir, name, 0);
  }
  for (int n = 0; n < kScrollButtons; ++n)
    if (scroll_[n]) SetButtonIcon(scroll_[n], kArrowIcons[n]);
}

void GuiSidebar::SetCommandCallback(SidebarCommandCallback f, void* data) {
  commandCallback_ = f;
  commandData_ = data;
}

void GuiSidebar::SetPageCallback(SidebarPageCallback f, void* data) {
  pageCallback_ = f;
  pageData_ = data;
}

void GuiSidebar::SetExtraButtonCallback(GuiCallback f, void* object) {
  extraCallback_ = f;
  extraData_ = object;
}

// Keeps its own copy of the text; null empties the slot, which makes Draw leave out the matching
// line. A pointer from GetInfoText is good only until the slot is set again or ClearContent runs.
void GuiSidebar::SetInfoText(int n, const char* text) {
  if (n < 0 || n >= kInfoTexts) return;
  infoTexts_[n] = text ? std::make_unique<std::string>(text) : nullptr;
}

void GuiSidebar::SetInfoValue(int n, int value) {
  if (n >= 0 && n < kInfoValues) infoValues_[n] = value;
}

const char* GuiSidebar::GetInfoText(int n) const {
  return n >= 0 && n < kInfoTexts && infoTexts_[n] ? infoTexts_[n]->c_str() : nullptr;
}

int GuiSidebar::GetInfoValue(int n) const { return n >= 0 && n < kInfoValues ? infoValues_[n] : 0; }

void GuiSidebar::SetTitleIcon(int iconId) {
  titleIcon_ = iconId;
  SetButtonIcon(titleButton_, iconId);
}

// SelectPage later reads this id back to derive the tab's selected and unselected looks, so either
// icon of the pair may be given.
void GuiSidebar::SetTabIcon(int page, int iconId) {
  if (page >= 0 && page < pageCount_) SetButtonIcon(tabs_[page], iconId);
}

void GuiSidebar::SetTabTooltip(int page, const char* text) {
  if (page >= 0 && page < pageCount_ && tabs_[page]) tabs_[page]->SetTooltip(text);
}

void GuiSidebar::SetTabHelpText(int page, const char* text) {
  if (page >= 0 && page < pageCount_ && tabs_[page]) tabs_[page]->SetHelpText(text);
}

// The unit panels keep pages without tabs.
int GuiSidebar::GetTabId(int page) const {
  return page >= 0 && page < pageCount_ && tabs_[page] ? tabs_[page]->GetId() : -1;
}

void GuiSidebar::SetExtraButtonIcon(int n, int iconId) {
  if (n >= 0 && n < kExtraButtons) SetButtonIcon(extra_[n], iconId);
}

void GuiSidebar::SetExtraButtonTooltip(int n, const char* text) {
  if (n >= 0 && n < kExtraButtons && extra_[n]) extra_[n]->SetTooltip(text);
}

void GuiSidebar::SetExtraButtonHelpText(int n, const char* text) {
  if (n >= 0 && n < kExtraButtons && extra_[n]) extra_[n]->SetHelpText(text);
}

int GuiSidebar::GetExtraButton(int n) const {
  return n >= 0 && n < kExtraButtons && extra_[n] ? extra_[n]->GetId() : 0;
}

void GuiSidebar::SetNameField(GuiTextField* field) {
  // Without this test, setting the present field again would remove it with flag 1 and then add it
  // back.
  if (field == nameField_) return;
  if (nameField_) RemoveChild(nameField_, 1);
  nameField_ = field;
  if (field) AddChild(field);
}

// Detaches the field with flag 0, unlike SetNameField, because the caller goes on using it. Gives
// null when the panel has no field.
GuiTextField* GuiSidebar::TakeNameField() {
  GuiTextField* f = nameField_;
  if (f) RemoveChild(f, 0);
  nameField_ = nullptr;
  return f;
}

// Takes the page over in both outcomes: after a -1 for a full panel the page is already deleted,
// and the caller must not touch it.
int GuiSidebar::StorePage(SidebarPage* page) {
  if (!page) return -1;
  if (pageCount_ >= kMaxPages) {
    // The caller handed the page over; a refused one must not be lost.
    page->Free();
    delete page;
    return -1;
  }
  pages_[pageCount_] = page;
  return pageCount_++;
}

int GuiSidebar::AddPage(SidebarPage* page) {
  const int index = StorePage(page);
  if (index < 0) return -1;
  // Tabs are 32 pixels wide on a pitch of 35. nextTabX_ starts at the shift plus 29, so the first
  // tab begins at the shift plus 87 and the second at the shift plus 122.
  auto* tab = new GuiHudButton(GuiRect{nextTabX_ + 58, shiftY_ + 159, nextTabX_ + 90, shiftY_ + 191});
  tab->alphaOverride = kButtonAlpha;
  tab->SetId(index);
  tab->SetClickCallback(OnTabClick, this);
  tabs_[index] = tab;
  AddChild(tab);
  nextTabX_ += 35;
  return index;
}

SidebarPage* GuiSidebar::GetPage(int index) const {
  return index >= 0 && index < pageCount_ ? pages_[index] : nullptr;
}

int GuiSidebar::SelectPage(int index) {
  if (index < 0 || index >= pageCount_) return -1;
  // Tab icons come in pairs: even the selected look, odd the other.
  for (int n = 0; n < pageCount_; ++n) {
    const int icon = tabs_[n]->GetId();
    // Clearing or setting the lowest bit picks the icon of the pair: 7 becomes 6 for the selected
    // tab, and 6 becomes 7 for the others.
    SetButtonIcon(tabs_[n], n == index ? icon & ~1 : icon | 1);
  }
  // Set before the callback so that GetPage(current_) already means the new page, and ShowPage
  // follows so that it shows what the callback filled in. ScrollBy comes through here too, so the
  // callback also runs for a page that was already selected.
  current_ = index;
  if (pageCallback_) pageCallback_(this, pageData_);
  // The callback may have closed or emptied the panel.
  if (current_ >= 0 && current_ < pageCount_) ShowPage(pages_[current_]);
  return 0;
}

void GuiSidebar::ShowPage(const SidebarPage* page) {
  if (!page) return;
  // Scroll index 2 belongs to the grid and counts whole rows; 0 and 1 belong to the two rows and
  // count entries.
  const int gridScroll = page->GetScroll(2), rows = page->RowCount();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      GuiHudButton* b = grid_[c][r];
      if (!b) continue;
      // With a scroll of 2, the third visible row (r = 2) shows the page's row 4.
      const int gr = gridScroll + r;
      const int id = page->CommandId(c, gr);
      if (id == -1) {
        SetButtonIcon(b, SidebarPage::kEmptyCommand);
        b->flags |= kDisabled;
        b->SetTooltip(nullptr);
        b->SetHelpText(nullptr);
      } else {
        SetButtonIcon(b, id);
        b->SetTooltip(page->GetTooltip(c, gr));
        b->SetHelpText(page->GetHelpText(c, gr));
        b->flags &= ~kDisabled;
      }
      b->marked = (page->GetCommandHighlight(c, gr) & 1) != 0;
      b->level = page->GetCommandLevel(c, gr);
      b->progress = -1.0f;
      b->colourState = page->GetCommandState(c, gr);
      if (const float* bars = page->GetBars(c, gr)) std::copy(bars, bars + 3, b->bars);
    }
  // Colour and disabled flag change together, so a grey arrow is also one that cannot be used.
  const auto setScroll = [this](int n, bool on) {
    if (!scroll_[n]) return;
    scroll_[n]->colourState = on ? GuiHudButton::kNormal : GuiHudButton::kGrey;
    if (on)
      scroll_[n]->flags &= ~kDisabled;
    else
      scroll_[n]->flags |= kDisabled;
  };
  setScroll(kGridUp, rows > 3 && gridScroll > 0);
  // With 5 rows the last scroll position is 5 - 3 = 2: at 0 only down is on, at 1 both, at 2 only
  // up.
  setScroll(kGridDown, rows > 3 && gridScroll < rows - 3);

  const auto showRow = [&](int row, GuiHudButton* const* buttons, int visible, int up, int down) {
    const int count = page->GetListSize(row), scroll = page->GetScroll(row);
    for (int i = 0; i < visible; ++i) {
      GuiHudButton* b = buttons[i];
      if (!b) continue;
      const int e = scroll + i;
      if (e < count) {
        SetButtonIcon(b, page->GetListId(row, e));
        b->marked = e == page->GetListSelection(row);
        // The bar belongs to the list's first entry alone, so it leaves the row as soon as the row
        // is scrolled.
        b->progress = e == 0 ? page->GetBarValue(row) : -1.0f;
        b->level = page->GetListFlag(row, e);
        b->number = page->GetListValue(row, e);
        b->SetTooltip(page->GetListText(row, e));
        b->SetHelpText(page->GetListHelpText(row, e));
        b->flags &= ~kDisabled;
      } else {
        SetButtonIcon(b, SidebarPage::kEmptyCommand);
        b->level = 0;
        b->marked = false;
        b->progress = -1.0f;
        b->number = -1;
        b->SetTooltip(nullptr);
        b->SetHelpText(nullptr);
        b->flags |= kDisabled;
      }
    }
    setScroll(up, count > visible && scroll > 0);
    setScroll(down, count > visible && scroll < count - visible);
  };
  showRow(0, row0_, kRow0Buttons, kRow0Up, kRow0Down);
  showRow(1, row1_, kRow1Buttons, kRow1Left, kRow1Right);
}

void GuiSidebar::ScrollBy(int which, int step) {
  SidebarPage* page = GetPage(current_);
  if (!page) return;
  // SetScroll keeps the value within the row's limits.
  page->SetScroll(std::max(page->GetScroll(which) + step, 0), which);
  SelectPage(current_);
}

void GuiSidebar::SetPageBarValue(int row, float value) {
  SidebarPage* page = GetPage(current_);
  if (!page || (row != 0 && row != 1)) return;
  page->SetBarValue(row, value);
  GuiHudButton* first = row == 0 ? row0_[0] : row1_[0];
  // Patches the one button that can show the bar, under the same condition as showRow, so a
  // frequent update neither rebuilds the page nor runs the page callback.
  if (first) first->progress = page->GetScroll(row) == 0 && page->GetListSize(row) > 0 ? value : -1.0f;
}

void GuiSidebar::SetPageText(int row, const char* text) {
  SidebarPage* page = GetPage(current_);
  // An empty list has no first entry whose icon and help text could be kept.
  if (!page || (row != 0 && row != 1) || page->GetListSize(row) == 0) return;
  page->SetListEntry(row, 0, page->GetListId(row, 0), text, page->GetListHelpText(row, 0));
  GuiHudButton* first = row == 0 ? row0_[0] : row1_[0];
  if (first && page->GetScroll(row) == 0) {
    first->SetTooltip(text);
    // The tooltip may be on the screen at this moment, so it has to be fetched again.
    theGuiManager().RequestTooltipRefresh();
  }
}

// Kind is 0 for the grid, 1 for row 0 and 2 for row 1; index counts within the page, with the
// scroll already added.
void GuiSidebar::ClickCommand(int kind, int index) {
  SidebarPage* page = GetPage(current_);
  if (!commandCallback_ || !page) return;
  // The events' button lock: a refused command runs nothing and fires no trigger.
  if (!theCommandFilter().Allows(page->GetCommand(kind, index))) return;
  EventManager::OnButtonPressed(index);
  // Keep the callback last: it may close the panel, so no member may be used after it.
  commandCallback_(this, current_, kind, index, commandData_);
}

// Empties the pages but keeps them and their tabs. It calls ShowPage and not SelectPage, so the
// page callback does not run in the middle of clearing.
void GuiSidebar::ClearContent() {
  for (int n = 0; n < pageCount_; ++n) pages_[n]->Clear();
  for (auto& t : infoTexts_) t.reset();
  std::fill(std::begin(infoValues_), std::end(infoValues_), 0);
  if (current_ >= 0 && current_ < pageCount_) ShowPage(pages_[current_]);
}

int GuiSidebar::OnGridClick(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridColumns; ++c)
      if (panel->grid_[c][r] == button) {
        const SidebarPage* page = panel->GetPage(panel->current_);
        // A page row counts four commands although three columns are laid out. Column 2 of visible
        // row 1 with a scroll of 1 gives 4 + 2 + 4 = 10.
        panel->ClickCommand(0, 4 * r + c + 4 * (page ? page->GetScroll(2) : 0));
        return 1;
      }
  return 0;
}

int GuiSidebar::OnRow0Click(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  const int k = IndexOf(panel->row0_, button);
  const SidebarPage* page = panel->GetPage(panel->current_);
  // The button's place plus the scroll gives the list entry: the second button with a scroll of 3
  // is entry 4.
  if (k >= 0) panel->ClickCommand(1, k + (page ? page->GetScroll(0) : 0));
  return 1;
}

int GuiSidebar::OnRow1Click(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  const int k = IndexOf(panel->row1_, button);
  const SidebarPage* page = panel->GetPage(panel->current_);
  if (k >= 0) panel->ClickCommand(2, k + (page ? page->GetScroll(1) : 0));
  return 1;
}

int GuiSidebar::OnScrollClick(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  // Scroll buttons stand in pairs, for row 0, row 1 and the grid, the even one stepping back.
  // Button 3 therefore moves row 1 forward by one; a new order of the buttons must change this
  // table and kArrowIcons too.
  static constexpr int kWhich[kScrollButtons] = {0, 0, 1, 1, 2, 2};
  const int n = IndexOf(panel->scroll_, button);
  if (n < 0 || !panel->GetPage(panel->current_)) return 1;
  panel->ScrollBy(kWhich[n], n % 2 == 0 ? -1 : 1);
  return 1;
}

int GuiSidebar::OnTabClick(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  const int n = IndexOf(panel->tabs_, button);
  if (n >= 0) panel->SelectPage(n);
  return 1;
}

int GuiSidebar::OnExtraClick(GuiWidget* button, void* data) {
  auto* panel = static_cast<GuiSidebar*>(data);
  // The callback gets the button itself; ExtraButtonIndex turns it into a number, as its id is
  // only an icon.
  if (panel->extraCallback_) panel->extraCallback_(button, panel->extraData_);
  return 1;
}

int GuiSidebar::OnTitleClick(GuiWidget*, void*) {
  // Goes to the view's selected entity, not to the panel's owner.
  CenterCameraOnUnit(theViewInput().SelectedEntity, 0);
  return 1;
}

GuiHudButton* GuiSidebar::GridButton(int column, int row) const {
  return column >= 0 && column < kGridColumns && row >= 0 && row < kGridRows ? grid_[column][row] : nullptr;
}

GuiHudButton* GuiSidebar::RowButton(int row, int k) const {
  if (row == 0) return k >= 0 && k < kRow0Buttons ? row0_[k] : nullptr;
  if (row == 1) return k >= 0 && k < kRow1Buttons ? row1_[k] : nullptr;
  return nullptr;
}

GuiHudButton* GuiSidebar::ScrollButtonAt(int n) const { return n >= 0 && n < kScrollButtons ? scroll_[n] : nullptr; }

int GuiSidebar::ExtraButtonIndex(const GuiWidget* button) const { return IndexOf(extra_, button); }

GuiHudButton* GuiSidebar::ExtraButton(int n) const { return n >= 0 && n < kExtraButtons ? extra_[n] : nullptr; }

GuiHudButton* GuiSidebar::TabButton(int page) const { return page >= 0 && page < pageCount_ ? tabs_[page] : nullptr; }

int GuiSidebar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int left = rect.left + ox, top = rect.top + oy;
  int gx = 0, gy = 0;
  layout_.GetGfxShift(&gx, &gy);
  // Drawn first, so that the texts and child widgets come out on top of the skin.
  layout_.Draw(nullptr, 0xFFFFFFFFu, left + gx, top + gy);
  crFontSelect(1);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  if (mode_ == 1) {
    const uint32_t* colours = theHudColors();
    const int x = left + shiftX_ + 72;
    int y = top + shiftY_ + 44;
    const int h = std::max(1, static_cast<int>(crFontTextHeight("Ag")));
    char text[32];
    if (const char* title = GetInfoText(0)) {
      crFontSetColor(colours[kEntityTypeColor]);
      crFontPrint(x, y, title, -1);
    }
    // The small icons sit at x, their values at x + 12.
    const TextureSlot icons = crTFind("data\\textures", "selection");
    crFontSetColor(colours[kEntityParamColor]);
    // Without the icon texture the values are still printed, at the same place.
    const auto line = [&](int icon, const char* s) {
      if (icons >= 0) DrawInfoIcon(icons, x, y, colours[kEntityIconsColor], icon);
      crFontPrint(x + 12, y, s, -1);
    };
    // The step is taken with or without a title, so the values below keep their position.
    y += h + 16;
    std::snprintf(text, sizeof text, "%d/%d", infoValues_[0], infoValues_[1]);
    line(0, text);
    y += h;
    std::snprintf(text, sizeof text, "%d", infoValues_[11]);
    line(6, text);
    if (infoValues_[7] > 0) {
      y += h;
      std::snprintf(text, sizeof text, "%d/%d", infoValues_[8], infoValues_[7]);
      line(3, text);
    }
    // Text 2 works only as a switch for this line; what is printed is value 6.
    if (GetInfoText(2)) {
      y += h;
      std::snprintf(text, sizeof text, "%d", infoValues_[6]);
      line(1, text);
    }
    if (const char* warning = GetInfoText(3)) {
      crFontSetColor(kWarningColour);
      crFontPrint(left + 160, top + 66, warning, -1);
      // Puts the colour back for the status line, which sets none itself.
      crFontSetColor(colours[kEntityParamColor]);
    }
    if (const char* status = GetInfoText(4)) crFontPrint(left + shiftX_ + 16, top + shiftY_ + 92, status, -1);
  }
  const GuiPoint inner{left, top};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 1;
}

int GuiSidebar::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  GuiManager& gui = theGuiManager();
  // Bit 2 of dragFlags_ allows moving the panel and bit 1 marks a move in progress. The release
  // tests bit 1, so the capture is given back only if a press here took it.
  if (button == 0 && (dragFlags_ & 2)) {
    if (down) {
      dragFlags_ |= 1;
      gui.GetMousePos(&dragMouse_.x, &dragMouse_.y);
      dragRect_ = rect;
      gui.SetCapture(this);
    } else if (dragFlags_ & 1) {
      dragFlags_ &= ~1u;
      gui.ReleaseCapture();
    }
  }
  GuiWidget::OnMouseButton(button, down, x, y);
  return 1;
}

int GuiSidebar::OnMouseMove(GuiPoint p) {
  if (dragFlags_ & 1) {
    const int dx = p.x - dragMouse_.x, dy = p.y - dragMouse_.y;
    // Measured from the rectangle and pointer saved at the press, not from the last move, so steps
    // cannot add up to a drift.
    rect = GuiRect{dragRect_.left + dx, dragRect_.top + dy, dragRect_.right + dx, dragRect_.bottom + dy};
  }
  return 1;
}

int GuiSidebar::OnMouseWheel(float delta) {
  if (pageCount_ == 0 || !GetPage(current_)) return 0;
  int mx = 0, my = 0;
  // The wheel event brings no position, so the pointer is asked for and made relative to the panel
  // to pick the zone.
  theGuiManager().GetMousePos(&mx, &my);
  const GuiRect screen = ScreenRect();
  const int x = mx - screen.left, y = my - screen.top;
  if (y < shiftY_ + kGridTop) return 0;
  const int which = y >= kWheelRow1Y ? 1 : (x >= kWheelRow0X ? 0 : 2);
  ScrollBy(which, delta > 0 ? -1 : 1);
  return 1;
}

void GuiSidebar::GetBorder(int* x, int* y) const { *x = *y = 0; }

namespace {
// The data is an entity id and not a pointer, so each edit looks the entity up anew; id 0 or an
// entity not found changes nothing.
int RenameEntity(GuiWidget* widget, void* data) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  // The entity may be gone while its panel is still open.
  if (Entity* e = id ? theGameServer().FindEntityById(id) : nullptr)
    e->OnNameEdited(static_cast<GuiTextField*>(widget)->Text().c_str());
  return 0;
}
}  // namespace

void BindNameFieldToEntity(GuiTextField* field, uint32_t entityId) {
  field->SetCallback(RenameEntity, reinterpret_cast<void*>(static_cast<uintptr_t>(entityId)));
}

// Closes the open panel and returns its name field if it showed the same entity, matched by owner
// or by remembered id. The caller then holds the field; null means there is none to reuse.
GuiTextField* GuiSidebar::CloseObjectPanel(const Entity* entity) {
  HudWindows& hud = theHud();
  GuiSidebar* old = hud.objectPanel;
  if (!old) return nullptr;
  GuiTextField* kept = nullptr;
  // Taken out before the window is removed, so the field does not go with the old panel.
  if (entity && (old->owner == entity || old->rememberedId == entity->props.id)) kept = old->TakeNameField();
  // A panel outside the window list belongs to its maker.
  theGuiManager().RemoveWindow(old, 1);
  hud.objectPanel = nullptr;
  return kept;
}

// Needs a valid entity. The panel is registered in theHud() with its id before UpdateInfoPanel
// runs, and becomes a window only once it has its name field.
void GuiSidebar::OpenFor(Entity* entity, GuiTextField* kept, const GuiRect& rect) {
  theHud().objectPanel = this;
  rememberedId = entity->props.id;
  entity->UpdateInfoPanel();
  // A kept field already carries the callback for this entity and its own rectangle, so rect and
  // the binding serve a new field only.
  if (!kept) {
    kept = new GuiTextField(rect, entity->props.name.c_str());
    BindNameFieldToEntity(kept, entity->props.id);
  }
  SetNameField(kept);
  theGuiManager().AddWindow(this);
}
