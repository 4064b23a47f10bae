// The economic AI's two tube searchers on small tile maps drawn as text: the single-call router
// over window B and the stepped searcher over window A, with their windows and limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TileMap.h"
#include "ai/TubePathSearch.h"
#include "ai/TubePathSearch2.h"
#include "buildings/TubesNet.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using aitest::TileMap;
using Corners = std::vector<std::pair<int, int>>;

Corners CornersOf(const TubePath* p) {
  Corners out;
  for (int i = 0; p && i < p->length; ++i) out.emplace_back(p->x[size_t(i)], p->y[size_t(i)]);
  return out;
}

Corners Route2(const TileMap& map, const TubeRect& startRect, const TubeRect& goalRect) {
  const auto [sx, sy] = map.Find('S');
  const auto [gx, gy] = map.Find('G');
  TubePathSearch2 search;
  std::unique_ptr<TubePath> path(search.Search(sx, sy, gx, gy, startRect, goalRect));
  return CornersOf(path.get());
}

// A free square map of side n around (1000, 1000) with the rows given at its top-left.
std::vector<std::string> Field(int n, std::vector<std::string> overlay = {}) {
  std::vector<std::string> rows(size_t(n), std::string(size_t(n), '.'));
  for (size_t r = 0; r < overlay.size(); ++r) rows[r].replace(0, overlay[r].size(), overlay[r]);
  return rows;
}

TEST(TubePathSearch2, CornersFromTheGoalBackToTheStart) {
  const TubeRect none;
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    TubeRect startRect, goalRect;  // goalRect empty: the goal tile
    Corners expected;
  } cases[] = {
      {"start inside the goal rectangle", {".....", ".....", "..SG.", ".....", "....."}, none, {1001, 1003, 1001, 1003},
       {{1002, 1002}}},
      {"straight run of 10 tiles", {"S.........G"}, none, {}, {{1010, 1000}, {1000, 1000}}},
      {"bent corridor", {"S....#####", "#####.####", "######.###", "#######G##"}, none, {}, {{1007, 1003}, {1004, 1000}, {1000, 1000}}},
      {"blocked start outside both rectangles", {"#s...G"}, none, {}, {}},
      {"walled goal", {".......", ".S.###.", "...#G#.", "...###."}, none, {}, {}},
      {"a blocked start inside its rectangle", {"##########", "#s.......G"}, {1000, 1002, 1000, 1001}, {},
       {{1009, 1001}, {1001, 1001}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map(c.rows);
    if (c.goalRect.x0 > c.goalRect.x1) c.goalRect = TubeRect::Tile(map.Find('G').first, map.Find('G').second);
    EXPECT_EQ(Route2(map, c.startRect, c.goalRect), c.expected);
  }
}

TEST(TubePathSearch2, StepCostsFavourTheGoalDirection) {
  TileMap map(Field(20));
  TubePathSearch2 search;
  std::unique_ptr<TubePath> path(search.Search(1000, 1000, 1010, 1010, {}, TubeRect::Tile(1010, 1010)));
  ASSERT_NE(path, nullptr);
  // Directions north, north-east, east, ... north-west, for a goal to the south-east.
  EXPECT_EQ(std::vector<int>(search.stepCosts, search.stepCosts + 8), (std::vector<int>{10, 8, 2, 1, 2, 8, 10, 16}));
  EXPECT_EQ(CornersOf(path.get()), (Corners{{1010, 1010}, {1000, 1000}}));
}

TEST(TubePathSearch2, TheWindowLoadsRingByRingAndRecentresWhenStale) {
  // A corridor from the start 40 tiles north, 10 east and back south to the goal: the first ring
  // of 32 covers start and goal, the way leaves it through its border.
  std::vector<std::string> rows(200, std::string(200, '#'));
  for (int y = 60; y <= 100; ++y) rows[size_t(y)][100] = rows[size_t(y)][110] = '.';
  for (int x = 100; x <= 110; ++x) rows[60][size_t(x)] = '.';
  TileMap map(rows);
  TubePathSearch2 search;
  std::unique_ptr<TubePath> path(search.Search(1100, 1100, 1110, 1100, {}, TubeRect::Tile(1110, 1100)));
  ASSERT_NE(path, nullptr);
  // The corridor's corners are cut diagonally.
  EXPECT_EQ(CornersOf(path.get()),
            (Corners{{1110, 1100}, {1110, 1061}, {1109, 1060}, {1101, 1060}, {1100, 1061}, {1100, 1100}}));
  TubeSearchWindows& w = theTubeSearchWindows();
  EXPECT_EQ(w.LoadedRadius(), 64);
  // Every tile was asked for once, when its ring was loaded: the corridor's tile on the border of
  // the first ring too, which the way then crossed.
  EXPECT_EQ(map.Tests(1100, 1100 - 32), 1);
  EXPECT_EQ(map.Tests(1100 + 32, 1100 + 32), 1);
  EXPECT_EQ(map.Tests(1100, 1100 - 63), 1);
  EXPECT_EQ(map.Tests(1100, 1100 - 64), 0);
  EXPECT_EQ(map.TestedTiles(), size_t(127 * 127));

  // The filled window stays where it is: a start 400 tiles away lies outside it.
  std::vector<std::string> wide(1, std::string(600, '.'));
  TileMap far(wide, 1000, 1100, false);
  EXPECT_EQ(search.Search(1500, 1100, 1510, 1100, {}, TubeRect::Tile(1510, 1100)), nullptr);
  EXPECT_EQ(w.CentreBX(), 1100);
  // Marked stale, the window is recentred on the next start.
  TileMap again(wide, 1000, 1100);
  std::unique_ptr<TubePath> moved(search.Search(1500, 1100, 1510, 1100, {}, TubeRect::Tile(1510, 1100)));
  EXPECT_EQ(w.CentreBX(), 1500);
  EXPECT_EQ(CornersOf(moved.get()), (Corners{{1510, 1100}, {1500, 1100}}));
}

// ---- The stepped searcher ----

struct Stepped {
  explicit Stepped(int pool = TubePathSearch::kDefaultPool) : search(pool) {}
  // Steps to the end, recording every change of state.
  void Run(int x0, int y0, int x1, int y1, long limit = 2000000) {
    states.clear();
    search.Start(2 * x0, 2 * y0, 2 * x1, 2 * y1);
    states.push_back(search.state);
    for (steps = 0; steps < limit && search.state != TubePathSearch::kFound && search.state != TubePathSearch::kFailed; ++steps) {
      search.Step();
      if (search.state != states.back()) states.push_back(search.state);
    }
  }
  Corners Path() const {
    std::unique_ptr<TubePath> p(search.MakeTubePath());
    return CornersOf(p.get());
  }
  TubePathSearch search;
  std::vector<int> states;
  long steps = 0;
};

bool AllowedTransition(int from, int to) {
  switch (from) {
    case 1: return to == 2 || to == 0;
    case 2: return to == 6 || to == 0;
    case 6: return to == 3 || to == 10;
    case 3: return to == 7 || to == 0;
    case 7: return to == 4 || to == 10;
    case 4: return to == 8;
    case 8: return to == 5 || to == 10;
    case 5: return to == 9;
    case 9: return to == 5 || to == 10;
    case 10: return to == 11 || to == 0;
    default: return false;
  }
}

TEST(TubePathSearch, StatesFollowTheirOrderWithOneLogLineEach) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  TileMap map({"#########", "#S......#", "#######.#", "#######.#", "#######G#"});
  Stepped s;
  s.Run(1001, 1001, 1007, 1004);
  ASSERT_EQ(s.search.state, TubePathSearch::kFound);
  ASSERT_GE(s.states.size(), 4u);
  EXPECT_EQ(s.states[0], TubePathSearch::kGrowing);
  for (size_t i = 1; i < s.states.size(); ++i) EXPECT_TRUE(AllowedTransition(s.states[i - 1], s.states[i])) << s.states[i - 1] << " -> " << s.states[i];
  // One line per state entered, and Recomp when the goal is reached.
  const char* names[] = {nullptr, "AddPathStart", "ClR_A", "CLR_B1", "CLR_B2", "CLR_B3", "Optim1", "Optim2", "Optim3", "Optim3", "TakePath", "Ready"};
  std::string expected;
  for (int st : s.states) {
    expected += testsupport::Format("      {Pathfinding} - %s\n", names[st]);
    if (st == TubePathSearch::kGrowing) expected += "      {Pathfinding} - Recomp\n";
  }
  std::string logged;
  for (size_t at = 0; (at = log.Text().find("      {Pathfinding} - ", at)) != std::string::npos;) {
    const size_t end = log.Text().find('\n', at);
    logged += log.Text().substr(at, end + 1 - at);
    at = end;
  }
  EXPECT_EQ(logged, expected);
  // The corners run from the goal back to the start over free tiles.
  const Corners path = s.Path();
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.front(), (std::pair<int, int>{1007, 1004}));
  EXPECT_EQ(path.back(), (std::pair<int, int>{1001, 1001}));
  for (size_t i = 0; i + 1 < path.size(); ++i)
    EXPECT_TRUE(TubePathSearch::LineTest(path[i].first, path[i].second, path[i + 1].first, path[i + 1].second)) << i;
}

TEST(TubePathSearch, StartsThatEndAtOnce) {
  TileMap map({"........", ".S..#...", "........"});
  Stepped onGoal;
  onGoal.Run(1001, 1001, 1001, 1001);
  EXPECT_EQ(onGoal.search.state, TubePathSearch::kFound);
  EXPECT_EQ(onGoal.Path(), (Corners{{1001, 1001}}));

  // A blocked start outside all rectangles: failed without growing.
  Stepped blocked;
  blocked.Run(1004, 1001, 1007, 1001);
  EXPECT_EQ(blocked.states, (std::vector<int>{TubePathSearch::kFailed}));
  EXPECT_EQ(blocked.search.NodeCount(), 1);
  // The same start inside its area rectangle grows.
  Stepped inArea;
  inArea.search.rects[TubePathSearch::kStartArea] = TubeRect::Tile(1004, 1001);
  inArea.Run(1004, 1001, 1007, 1001);
  EXPECT_EQ(inArea.search.state, TubePathSearch::kFound);
}

TEST(TubePathSearch, TheLineTestLooksAtTheTellingPointsFirst) {
  TileMap map(Field(40));
  theTubeSearchWindows().PrepareA(1010, 1010);
  std::vector<std::pair<int, int>> tested;
  EXPECT_TRUE(TubePathSearch::LineTest(1000, 1005, 1012, 1005, &tested));
  ASSERT_GE(tested.size(), 5u);
  EXPECT_EQ(Corners(tested.begin(), tested.begin() + 5), (Corners{{1001, 1005}, {1011, 1005}, {1006, 1005}, {1003, 1005}, {1009, 1005}}));
  // An oblique segment is walked as the laying cuts it: its diagonal part first.
  tested.clear();
  EXPECT_TRUE(TubePathSearch::LineTest(1000, 1000, 1004, 1002, &tested));
  EXPECT_EQ(tested, (Corners{{1001, 1001}, {1002, 1002}, {1003, 1002}, {1004, 1002}}));
}

TEST(TubePathSearch, AStaircaseIsStraightenedIntoTwoRuns) {
  // Single blocked tiles on the diagonal: the chain grows diagonally, steps aside along a row past
  // the first of them and goes on diagonally, a staircase of three runs. The third pass swaps two of
  // its runs, and the collinear ones join: one diagonal run and one straight run.
  std::vector<std::string> rows = Field(40);
  for (int k = 1; k < 8; ++k) rows[size_t(4 * k)][size_t(4 * k)] = '#';
  TileMap map(rows);
  Stepped s;
  s.Run(1000, 1000, 1036, 1030);
  ASSERT_EQ(s.search.state, TubePathSearch::kFound);
  EXPECT_EQ(s.Path(), (Corners{{1036, 1030}, {1006, 1000}, {1000, 1000}}));
  int swaps = 0;
  for (int st : s.states) swaps += st == TubePathSearch::kClrB3;
  EXPECT_EQ(swaps, 1);  // then three corners are left: too few for another repetition
}

TEST(TubePathSearch, AFullPoolEndsTheSearchWithALogLine) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  TileMap map(Field(40));
  Stepped s(5);
  s.Run(1005, 1005, 1030, 1005);
  EXPECT_EQ(s.search.state, TubePathSearch::kFailed);
  EXPECT_EQ(s.search.NodeCount(), 5);
  EXPECT_EQ(log.Count("      {Pathfinding} - stopped: the node pool is full\n"), 1);
}

TEST(TubePathSearch, AFilledWindowAIsKeptForAFarStart) {
  // Window A is filled around the first start; a start more than 255 tiles away finds every tile
  // outside its rectangles blocked until the window is marked stale.
  std::vector<std::string> rows(3, std::string(700, '.'));
  TileMap map(rows, 1000, 1000);
  Stepped first;
  first.Run(1010, 1001, 1020, 1001);
  EXPECT_EQ(first.search.state, TubePathSearch::kFound);
  Stepped far;
  far.search.rects[TubePathSearch::kStartArea] = TubeRect::Tile(1600, 1001);
  far.search.rects[TubePathSearch::kGoalArea] = TubeRect::Tile(1610, 1001);
  far.Run(1600, 1001, 1610, 1001);
  EXPECT_EQ(far.search.state, TubePathSearch::kFailed);
  theTubeSearchWindows().MarkStale();
  far.Run(1600, 1001, 1610, 1001);
  EXPECT_EQ(far.search.state, TubePathSearch::kFound);
  EXPECT_EQ(far.Path(), (Corners{{1610, 1001}, {1600, 1001}}));
}

}  // namespace
