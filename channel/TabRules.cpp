/*
 * Does the arithmetic of the tabbed window on plain numbers, without touching a window. SplitGrid
 * keeps pane sizes per column and per row and derives positions from them, so Pane, HitBar and
 * MoveBar agree on where a bar is. TabStrip stores each tab's edges, which Layout must renew after
 * a change of width or visibility, before HitTest reads them. PlanLobby decides from the login,
 * the rights and the addresses which tabs appear.
 */
#include "channel/TabRules.h"

#include <algorithm>

namespace channel {

// The label's room is capped at 200 before its margin of 10: a very long title gives a tab of 227.
int TabStrip::TabWidth(int labelWidth) { return std::min(labelWidth, kMaxLabel) + 10 + 17; }

TabStrip::Rect TabStrip::PageRect(int clientWidth, int clientHeight) {
  return Rect{1, kBandHeight + 1, std::max(0, clientWidth - 2), std::max(0, clientHeight - (kBandHeight + 2))};
}

// At least one row and one column always exist, which Spread's division and Resize's use of back()
// rely on.
SplitGrid::SplitGrid(int rows, int columns)
    : widths_(size_t(std::clamp(columns, 1, kMaxSplits)), 0), heights_(size_t(std::clamp(rows, 1, kMaxSplits)), 0) {}

void SplitGrid::Spread(std::vector<int>& sizes, int total) {
  const int n = int(sizes.size());
  const int room = std::max(0, total - kBar * (n - 1));
  // The last pane takes the remainder: a room of 100 for three panes gives 33, 33 and 34.
  for (int i = 0; i < n; ++i) sizes[size_t(i)] = room / n + (i == n - 1 ? room % n : 0);
}

int SplitGrid::Start(const std::vector<int>& sizes, int index) {
  int at = 0;
  for (int i = 0; i < index; ++i) at += sizes[size_t(i)] + kBar;
  return at;
}

void SplitGrid::Resize(int width, int height) {
  auto fit = [](std::vector<int>& sizes, int old, int now, bool first) {
    // Only the last pane absorbs a change, so bars that the user moved stay put. A last pane of
    // 200 becomes 150 when the total shrinks by 50; shrinking by 250 would make it negative, so
    // all are spread evenly again.
    const int last = sizes.back() + now - old;
    if (first || last < 0)
      Spread(sizes, now);
    else
      sizes.back() = last;
  };
  // Taken before the sizes are stored below: both at 0 means that there is no earlier layout to
  // keep.
  const bool first = width_ == 0 && height_ == 0;
  fit(widths_, width_, width, first);
  fit(heights_, height_, height, first);
  width_ = width;
  height_ = height;
}

TabStrip::Rect SplitGrid::Pane(int row, int column) const {
  if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return {};
  return TabStrip::Rect{Start(widths_, column), Start(heights_, row), widths_[size_t(column)], heights_[size_t(row)]};
}

SplitGrid::Bar SplitGrid::HitBar(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // Column bars are tried first, so where two bars cross, the drag moves the columns.
  for (int i = 0; i + 1 < Columns(); ++i)
    if (const int left = Start(widths_, i) + widths_[size_t(i)]; x >= left && x < left + kBar) return Bar{true, i};
  for (int i = 0; i + 1 < Rows(); ++i)
    if (const int top = Start(heights_, i) + heights_[size_t(i)]; y >= top && y < top + kBar) return Bar{false, i};
  return {};
}

void SplitGrid::MoveBar(const Bar& bar, int at) {
  std::vector<int>& sizes = bar.betweenColumns ? widths_ : heights_;
  if (bar.index < 0 || bar.index + 1 >= int(sizes.size())) return;
  int& before = sizes[size_t(bar.index)];
  int& after = sizes[size_t(bar.index + 1)];
  const int start = Start(sizes, bar.index), both = before + after;
  // The two neighbours share a fixed sum, so no other pane moves. With sizes 100 and 60 starting
  // at 0, a bar at 130 gives 130 and 30, and one at 200 stops at 160 and 0.
  before = std::clamp(at - start, 0, both);
  after = both - before;
}

int TabStrip::Add(int labelWidth) {
  Tab tab;
  tab.labelWidth = labelWidth;
  tabs_.push_back(tab);
  Layout();
  return int(tabs_.size()) - 1;
}

void TabStrip::SetVisible(int i, bool visible) {
  if (i < 0 || i >= Count()) return;
  // Leaves current_ alone: hiding the selected tab does not select another.
  tabs_[size_t(i)].visible = visible;
  Layout();
}

void TabStrip::SetEnabled(int i, bool enabled) {
  // No new layout is needed, since a tab's width does not depend on this flag.
  if (i >= 0 && i < Count()) tabs_[size_t(i)].enabled = enabled;
}

void TabStrip::SetLabelWidth(int i, int labelWidth) {
  if (i < 0 || i >= Count()) return;
  tabs_[size_t(i)].labelWidth = labelWidth;
  Layout();
}

void TabStrip::Layout() {
  int x = 0;
  for (Tab& tab : tabs_) {
    if (!tab.visible) {
      tab.left = tab.right = x;  // takes no room and is never hit
      continue;
    }
    tab.left = x;
    x += TabWidth(tab.labelWidth);
    tab.right = x;
  }
}

int TabStrip::HitTest(int x, int y) const {
  for (int i = 0; i < Count(); ++i) {
    const Tab& tab = tabs_[size_t(i)];
    if (!tab.visible || tab.right <= tab.left) continue;
    // The selected tab reaches two pixels higher than the others, so y = 7 hits it alone.
    const int top = i == current_ ? 6 : 8;
    if (x >= tab.left && x < tab.right && y >= top && y <= 28) return i;
  }
  return -1;
}

bool TabStrip::CanSelect(int i) const {
  // The current tab counts as not selectable, so Select returns true only when the selection
  // really changes.
  if (i < 0 || i >= Count() || i == current_) return false;
  return tabs_[size_t(i)].visible && tabs_[size_t(i)].enabled;
}

bool TabStrip::Select(int i) {
  if (!CanSelect(i)) return false;
  current_ = i;
  return true;
}

int TabStrip::FirstVisible() const {
  for (int i = 0; i < Count(); ++i)
    if (tabs_[size_t(i)].visible) return i;
  return -1;
}

std::string PageSuffix(const std::string& userKey, int language) {
  // For the key "ab" and language 2 this gives "?id=ab&language=2".
  return "?id=" + userKey + "&language=" + std::to_string(language);
}

LobbyPlan PlanLobby(const LobbyInputs& in) {
  LobbyPlan plan;
  const std::string suffix = PageSuffix(in.userKey, in.language);
  const std::string* urls[kLobbyTabs] = {&in.homeURL, nullptr, nullptr, &in.forumURL, &in.rankingURL};
  for (int t = 0; t < kLobbyTabs; ++t) {
    // A null entry has no address among the inputs, so the loop leaves that tab's plan as it was.
    if (!urls[t]) continue;
    plan.shown[t] = !urls[t]->empty();
    if (plan.shown[t]) plan.address[t] = *urls[t] + suffix;
  }
  plan.shown[kTabNews] = in.metaLoggedIn;
  // Any one of the bits 0x10, 0x20 and 0x40 is enough: rights of 0x20 show the tab, rights of 0x01
  // give only admin. Without the meta login neither is granted, whatever the rights say.
  plan.shown[kTabGames] = in.metaLoggedIn && (in.rights & 0x70) != 0;
  plan.admin = in.metaLoggedIn && (in.rights & 0x01) != 0;
  return plan;
}

}  // namespace channel
