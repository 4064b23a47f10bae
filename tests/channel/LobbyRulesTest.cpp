// The lobby's rules without windows: the tab band, which tabs an update shows, the game list's rows
// and order, and the ICMP echo that measures the lag.
#include <gtest/gtest.h>

#include <unistd.h>

#include "channel/DataTipRules.h"
#include "channel/GameRows.h"
#include "channel/TabRules.h"
#include "platform/net/IcmpEcho.h"

using channel::TabStrip;

TEST(TabStrip, WidthsHiddenTabsAndHits) {
  EXPECT_EQ(TabStrip::TabWidth(1000), 227);  // a very long title
  EXPECT_EQ(TabStrip::TabWidth(30), 57);
  const TabStrip::Rect page = TabStrip::PageRect(800, 400);
  EXPECT_EQ(page.x, 1);
  EXPECT_EQ(page.y, 33);
  EXPECT_EQ(page.width, 798);
  EXPECT_EQ(page.height, 366);

  TabStrip strip;
  for (int w : {30, 40, 50}) strip.Add(w);  // widths 57, 67, 77
  strip.SetVisible(1, false);
  EXPECT_EQ(strip.At(2).left, 57);  // the hidden tab takes no room
  EXPECT_EQ(strip.At(2).right, 134);
  struct Hit {
    int x, y, tab;
  } hits[] = {
      {10, 5, -1}, {10, 6, 0}, {10, 7, 0}, {10, 8, 0}, {10, 28, 0}, {10, 29, -1},  // the current tab from y 6
      {60, 6, -1}, {60, 7, -1}, {60, 8, 2}, {60, 28, 2},                            // another from y 8
      {140, 10, -1},
  };
  for (const Hit& h : hits) EXPECT_EQ(strip.HitTest(h.x, h.y), h.tab) << h.x << "," << h.y;

  // The current tab, a hidden tab, -1 and a disabled tab select nothing.
  for (int i : {0, 1, -1, 7}) EXPECT_FALSE(strip.Select(i)) << i;
  strip.SetEnabled(2, false);
  EXPECT_FALSE(strip.Select(2));
  strip.SetEnabled(2, true);
  EXPECT_TRUE(strip.Select(2));
  EXPECT_EQ(strip.Current(), 2);
  EXPECT_EQ(strip.HitTest(60, 6), 2);
  EXPECT_EQ(strip.HitTest(10, 6), -1);

  // Where a lobby update goes when the current tab was hidden.
  EXPECT_EQ(strip.FirstVisible(), 0);
  strip.SetVisible(0, false);
  EXPECT_EQ(strip.FirstVisible(), 2);
  strip.SetVisible(2, false);
  EXPECT_EQ(strip.FirstVisible(), -1);
}

TEST(SplitGrid, EvenPanesBarsDragsAndResizes) {
  using channel::SplitGrid;
  SplitGrid grid(2, 3);
  grid.Resize(314, 107);  // 3 x 100 + 2 bars of 7; 2 x 50 + 1 bar
  struct Pane {
    int row, column, x, y, width, height;
  } panes[] = {{0, 0, 0, 0, 100, 50}, {0, 2, 214, 0, 100, 50}, {1, 1, 107, 57, 100, 50}};
  for (const Pane& p : panes) {
    const channel::TabStrip::Rect r = grid.Pane(p.row, p.column);
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}), std::vector<int>({p.x, p.y, p.width, p.height})) << p.row << "," << p.column;
  }
  EXPECT_EQ(grid.Pane(2, 0).width, 0);  // no such pane
  struct Hit {
    int x, y;
    bool betweenColumns;
    int index;
  } hits[] = {{99, 10, false, -1}, {100, 10, true, 0}, {106, 10, true, 0}, {107, 10, false, -1},
              {210, 90, true, 1},  {50, 50, false, 0}, {50, 57, false, -1}, {400, 10, false, -1}};
  for (const Hit& h : hits) {
    const SplitGrid::Bar bar = grid.HitBar(h.x, h.y);
    EXPECT_EQ(bar.index, h.index) << h.x << "," << h.y;
    if (h.index >= 0) {
      EXPECT_EQ(bar.betweenColumns, h.betweenColumns) << h.x << "," << h.y;
    }
  }
  // A drag moves one bar and stops at the outer edges of its two panes.
  grid.MoveBar({true, 0}, 60);
  EXPECT_EQ(grid.Pane(0, 0).width, 60);
  EXPECT_EQ(grid.Pane(0, 1).x, 67);
  EXPECT_EQ(grid.Pane(0, 1).width, 140);
  grid.MoveBar({true, 0}, 500);
  EXPECT_EQ(grid.Pane(0, 0).width, 200);
  EXPECT_EQ(grid.Pane(0, 1).width, 0);
  EXPECT_EQ(grid.Pane(0, 2).x, 214);
  grid.MoveBar({true, 2}, 10);  // no bar right of the last column
  EXPECT_EQ(grid.Pane(0, 2).width, 100);
  // A resize goes to the last row and column; one they cannot take splits evenly again.
  grid.Resize(414, 127);
  EXPECT_EQ(grid.Pane(0, 2).width, 200);
  EXPECT_EQ(grid.Pane(1, 0).height, 70);
  grid.Resize(100, 30);
  EXPECT_EQ(grid.Pane(0, 0).width, 28);
  EXPECT_EQ(grid.Pane(0, 2).width, 30);
  EXPECT_EQ(grid.Pane(1, 0).height, 12);
  // Rows and columns within 1..16.
  EXPECT_EQ(SplitGrid(0, 40).Rows(), 1);
  EXPECT_EQ(SplitGrid(0, 40).Columns(), 16);
}

TEST(LobbyPlan, TabsAndAdminByAddressesLoginAndRights) {
  struct Case {
    bool urls, meta;
    uint32_t rights;
    bool home, news, games, admin;
  } cases[] = {
      {false, false, 0x71, false, false, false, false},  // all five hidden
      {true, false, 0x71, true, false, false, false},
      {false, true, 0, false, true, false, false},
      {false, true, 0x10, false, true, true, false},
      {true, true, 0x71, true, true, true, true},
      {true, true, 0x01, true, true, false, true},
  };
  for (const Case& c : cases) {
    channel::LobbyInputs in;
    if (c.urls) in.homeURL = in.forumURL = in.rankingURL = "http://127.0.0.1:8001/home.html";
    in.metaLoggedIn = c.meta;
    in.rights = c.rights;
    in.userKey = "K3Y";
    in.language = 1;
    const channel::LobbyPlan plan = channel::PlanLobby(in);
    const std::string at = std::to_string(c.urls) + std::to_string(c.meta) + " " + std::to_string(c.rights);
    EXPECT_EQ(plan.shown[channel::kTabHome], c.home) << at;
    EXPECT_EQ(plan.shown[channel::kTabForum], c.home) << at;
    EXPECT_EQ(plan.shown[channel::kTabRankings], c.home) << at;
    EXPECT_EQ(plan.shown[channel::kTabNews], c.news) << at;
    EXPECT_EQ(plan.shown[channel::kTabGames], c.games) << at;
    EXPECT_EQ(plan.admin, c.admin) << at;
    EXPECT_EQ(plan.address[channel::kTabHome], c.home ? "http://127.0.0.1:8001/home.html?id=K3Y&language=1" : "") << at;
  }
}

TEST(GameRows, TextsOfARow) {
  struct Case {
    int lag;
    const char* text;
  } lags[] = {{-1, "?"}, {-200, "?"}, {0, "<1 ms"}, {1, "1 ms"}, {250, "250 ms"}};
  for (const Case& c : lags) {
    channel::GameRecord g{"Isles", "127.0.0.1", 3000, c.lag, 1, 4};
    const channel::GameRow row = channel::FormatGameRow(g, 7);
    EXPECT_EQ(row.text[channel::kColumnLag], c.text);
    EXPECT_EQ(row.text[channel::kColumnName], "Isles");
    EXPECT_EQ(row.text[channel::kColumnAddress], "127.0.0.1 : 3000");
    EXPECT_EQ(row.text[channel::kColumnPlayers], "1 / 4");
    EXPECT_EQ(row.index, 7);
  }
}

TEST(GameRows, SortingByClicksWithHeaderImages) {
  const std::vector<channel::GameRecord> games = {
      {"beta", "10.0.0.2", 1, -1, 1, 4}, {"Alpha", "10.0.0.1", 1, 40, 3, 4}, {"alpha", "10.0.0.3", 1, 5, 2, 4}, {"gamma", "a", 1, 0, 2, 4}};
  channel::GameOrder order;
  struct Step {
    int click;  // -1: none
    std::vector<int> rows;
    int images[4];
  } steps[] = {
      {-1, {3, 2, 1, 0}, {0, 0, 1, 0}},                 // at first by lag, unmeasured last
      {channel::kColumnLag, {0, 1, 2, 3}, {0, 0, 2, 0}},  // one click reverses
      {channel::kColumnName, {1, 2, 0, 3}, {1, 0, 0, 0}},  // byte-wise: "Alpha" < "alpha" < "beta"
      {channel::kColumnPlayers, {1, 2, 3, 0}, {0, 0, 0, 1}},  // more players first, ties in server order
      {channel::kColumnPlayers, {0, 2, 3, 1}, {0, 0, 0, 2}},
      {channel::kColumnAddress, {1, 0, 2, 3}, {0, 1, 0, 0}},
  };
  for (const Step& s : steps) {
    if (s.click >= 0) order.Click(s.click);
    EXPECT_EQ(order.Sort(games), s.rows) << "after a click on " << s.click;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(order.HeaderImage(c), s.images[c]) << s.click << " column " << c;
  }
}

namespace {
// A reply as the raw socket sees it: an IP header of h words, then the ICMP message.
std::vector<uint8_t> Reply(int h, uint8_t type, uint16_t id, uint32_t sent, size_t icmpBytes = 44) {
  std::vector<uint8_t> bytes(size_t(h) * 4 + icmpBytes, 0);
  if (h > 0) bytes[0] = uint8_t(0x40 | h);
  uint8_t request[pnet::kEchoRequestSize];
  pnet::BuildEchoRequest(id, 0, sent, request);
  for (size_t i = 0; i < std::min(icmpBytes, sizeof request); ++i) bytes[size_t(h) * 4 + i] = request[i];
  bytes[size_t(h) * 4] = type;
  return bytes;
}
}  // namespace

TEST(IcmpEcho, RequestLayoutAndChecksum) {
  uint8_t request[pnet::kEchoRequestSize];
  pnet::BuildEchoRequest(0x1234, 2, 0xA0B0C0D0, request);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[7], 2);
  EXPECT_EQ(request[8], 0xA0);
  EXPECT_EQ(request[11], 0xD0);
  for (size_t i = 12; i < 44; ++i) EXPECT_EQ(request[i], 0x45);
  EXPECT_EQ(pnet::InternetChecksum(request, sizeof request), 0);  // a correct checksum sums to zero
}

TEST(IcmpEcho, ReplyCheck) {
  const uint16_t id = 0x4242;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int header;  // -1 raw, 0 datagram
    bool counts;
  } cases[] = {
      {"a good reply", Reply(5, 0, id, 1000), -1, true},
      {"a longer header", Reply(15, 0, id, 1000), -1, true},
      {"the datagram socket", Reply(0, 0, id, 1000), 0, true},
      {"another identifier", Reply(5, 0, id + 1, 1000), -1, false},
      {"an echo request", Reply(5, 8, id, 1000), -1, false},
      {"4h + 8 bytes", Reply(5, 0, id, 1000, 8), -1, false},
      {"4h + 11 bytes", Reply(5, 0, id, 1000, 11), -1, false},
      {"4h + 12 bytes", Reply(5, 0, id, 1000, 12), -1, true},
      {"h below 5", Reply(4, 0, id, 1000), -1, false},
      {"h 15 past the datagram", Reply(15, 0, id, 1000, 8), -1, false},
  };
  for (const Case& c : cases) {
    int32_t lag = -7;
    EXPECT_EQ(pnet::CheckEchoReply(c.bytes.data(), c.bytes.size(), c.header, id, 1250, &lag), c.counts) << c.what;
    EXPECT_EQ(lag, c.counts ? 250 : -7) << c.what;
  }
  int32_t lag = 0;
  EXPECT_FALSE(pnet::CheckEchoReply(nullptr, 0, -1, id, 0, &lag));
}

TEST(IcmpEcho, APassMeasuresLoopbackAndSkipsWhatDoesNotResolve) {
  pnet::IcmpEcho echo;
  const std::vector<std::string> hosts = {"127.0.0.1", "far-away.invalid", "127.0.0.1", "127.0.0.1"};
  std::vector<int32_t> lags = {-1, 17, -1, -1};
  echo.Pass(hosts, &lags);
  if (echo.SentSequences().empty()) GTEST_SKIP() << "no ICMP socket here";
  EXPECT_EQ(echo.SentSequences(), (std::vector<uint16_t>{0, 1, 2}));  // none for the host that does not resolve
  EXPECT_EQ(lags[1], -1);
  for (size_t i : {0u, 2u, 3u}) {
    EXPECT_GE(lags[i], 0) << i;
    EXPECT_LT(lags[i], 1000) << i;
  }
  echo.Pass({"127.0.0.1"}, &lags);  // sizes differ: nothing
  echo.Pass({"127.0.0.1"}, &(lags = {-1}));
  EXPECT_EQ(echo.SentSequences(), (std::vector<uint16_t>{0}));
}

TEST(DataTip, LinesBreakAtLineFeedsAndPast300Pixels) {
  const channel::TextWidth fixed = [](const std::string& s) { return int(s.size()) * 10; };  // 30 bytes fit
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Isles\n\nName: Isles", {"Isles", "", "Name: Isles"}},
      {"aaaa bbbb cccc dddd eeee ffff gggg", {"aaaa bbbb cccc dddd eeee ffff", "gggg"}},
      {std::string(40, 'x'), {std::string(40, 'x')}},  // no space: one wide line
      {"ab " + std::string(40, 'x') + " cd", {"ab", std::string(40, 'x'), "cd"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(channel::BreakTipLines(c.text, fixed), c.lines) << c.text;
}

TEST(DataTip, AnchorTimerHoverAndDisable) {
  channel::DataTipState tip;
  EXPECT_FALSE(tip.SetTip({50, 60}, false, "out"));  // outside the owner
  EXPECT_TRUE(tip.SetTip({50, 60}, true, "a"));
  EXPECT_FALSE(tip.SetTip({50, 60}, true, "b"));  // the same anchor does not restart the timer
  EXPECT_EQ(tip.Text(), "a");
  EXPECT_FALSE(tip.TimerFired({51, 60}));  // the cursor moved on: no tip
  EXPECT_TRUE(tip.TimerFired({50, 60}));
  EXPECT_TRUE(tip.MouseMoved({52, 58}));  // within 2 pixels
  EXPECT_TRUE(tip.Shown());
  EXPECT_FALSE(tip.MouseMoved({53, 60}));
  EXPECT_FALSE(tip.Shown());
  tip.Enable(false);
  EXPECT_FALSE(tip.SetTip({10, 10}, true, "c"));
  EXPECT_EQ(tip.Text(), "a");
}
