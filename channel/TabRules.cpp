#include "channel/TabRules.h"

#include <algorithm>

namespace channel {

// The label's room is capped at 200 before its margin of 10: a very long title gives a tab of 227.
int TabStrip::TabWidth(int labelWidth) { return std::min(labelWidth, kMaxLabel) + 10 + 17; }

TabStrip::Rect TabStrip::PageRect(int clientWidth, int clientHeight) {
  return Rect{1, kBandHeight + 1, std::max(0, clientWidth - 2), std::max(0, clientHeight - (kBandHeight + 2))};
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
  tabs_[size_t(i)].visible = visible;
  Layout();
}

void TabStrip::SetEnabled(int i, bool enabled) {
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
    const int top = i == current_ ? 6 : 8;
    if (x >= tab.left && x < tab.right && y >= top && y <= 28) return i;
  }
  return -1;
}

bool TabStrip::CanSelect(int i) const {
  if (i < 0 || i >= Count() || i == current_) return false;
  return tabs_[size_t(i)].visible && tabs_[size_t(i)].enabled;
}

bool TabStrip::Select(int i) {
  if (!CanSelect(i)) return false;
  current_ = i;
  return true;
}

std::string PageSuffix(const std::string& userKey, int language) {
  return "?id=" + userKey + "&language=" + std::to_string(language);
}

LobbyPlan PlanLobby(const LobbyInputs& in) {
  LobbyPlan plan;
  const std::string suffix = PageSuffix(in.userKey, in.language);
  const std::string* urls[kLobbyTabs] = {&in.homeURL, nullptr, nullptr, &in.forumURL, &in.rankingURL};
  for (int t = 0; t < kLobbyTabs; ++t) {
    if (!urls[t]) continue;
    plan.shown[t] = !urls[t]->empty();
    if (plan.shown[t]) plan.address[t] = *urls[t] + suffix;
  }
  plan.shown[kTabNews] = in.metaLoggedIn;
  plan.shown[kTabGames] = in.metaLoggedIn && (in.rights & 0x70) != 0;
  plan.admin = in.metaLoggedIn && (in.rights & 0x01) != 0;
  return plan;
}

}  // namespace channel
