#pragma once
// The lobby's rules without a window: the tab band's geometry, hit test and selection, and which
// tabs and menus a document update shows.
#include <cstdint>
#include <string>
#include <vector>

namespace channel {

// The tab band of the lobby's tab window: tabs side by side from x 0 in list order, the hidden
// ones taking no room.
class TabStrip {
 public:
  static constexpr int kBandHeight = 32;
  static constexpr int kMaxLabel = 200;

  struct Tab {
    int labelWidth = 0;
    bool visible = true, enabled = true;
    int left = 0, right = 0;  // as last laid out
  };
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };

  // min(label width, 200) + 10 + 17.
  static int TabWidth(int labelWidth);
  // Where every page lies in a client area of that size.
  static Rect PageRect(int clientWidth, int clientHeight);

  // Appends a tab, visible and enabled.
  int Add(int labelWidth);
  int Count() const { return int(tabs_.size()); }
  const Tab& At(int i) const { return tabs_[size_t(i)]; }
  int Current() const { return current_; }
  void SetVisible(int i, bool visible);
  void SetEnabled(int i, bool enabled);
  void SetLabelWidth(int i, int labelWidth);
  // Records every visible tab's left and right x.
  void Layout();
  // The tab under a point of the band (y 6 to 28 on the current tab, 8 to 28 on the others); -1.
  int HitTest(int x, int y) const;
  // False for -1, the current tab and a hidden or disabled one.
  bool CanSelect(int i) const;
  // Makes i current when it can be selected; true when it changed (the caller swaps the pages).
  bool Select(int i);
  // The first visible tab; -1 when every tab is hidden.
  int FirstVisible() const;

 private:
  std::vector<Tab> tabs_;
  int current_ = 0;
};

// The panes of a static splitter page: a fixed number of rows and columns, split evenly at first,
// with bars between them that a drag moves. Pane and bar places are relative to the page.
class SplitGrid {
 public:
  static constexpr int kBar = 7;  // the width of a bar between two panes
  static constexpr int kMaxSplits = 16;  // rows or columns at most

  struct Bar {
    bool betweenColumns = false;
    int index = -1;  // the bar right of column index, or below row index; -1 for none
  };

  // Rows and columns are kept within 1..16.
  SplitGrid(int rows, int columns);
  int Rows() const { return int(heights_.size()); }
  int Columns() const { return int(widths_.size()); }
  // The page's new size: the last row and column take the difference; when they cannot, the panes
  // are split evenly again.
  void Resize(int width, int height);
  TabStrip::Rect Pane(int row, int column) const;
  Bar HitBar(int x, int y) const;
  // Moves the bar so that its left (or top) edge lies at `at`, kept between its two panes' outer edges.
  void MoveBar(const Bar& bar, int at);

 private:
  static void Spread(std::vector<int>& sizes, int total);
  static int Start(const std::vector<int>& sizes, int index);

  std::vector<int> widths_, heights_;
  int width_ = 0, height_ = 0;
};

// The lobby's five tabs, in order.
enum LobbyTab { kTabHome = 0, kTabNews, kTabGames, kTabForum, kTabRankings, kLobbyTabs };

struct LobbyInputs {
  std::string homeURL, forumURL, rankingURL;
  std::string userKey;
  int language = 0;
  bool metaLoggedIn = false;
  uint32_t rights = 0;
};

struct LobbyPlan {
  bool shown[kLobbyTabs] = {};
  std::string address[kLobbyTabs];  // the web tabs' addresses with the suffix
  bool admin = false;  // "&Admin" present (appended once) or every one removed
};

// "?id=<user key>&language=<n>".
std::string PageSuffix(const std::string& userKey, int language);
LobbyPlan PlanLobby(const LobbyInputs& in);

}  // namespace channel
