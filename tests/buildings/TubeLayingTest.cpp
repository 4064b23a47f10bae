// Laying stretches of tube: decomposition, cuts at building areas, crossings and overlaps.
#include "TubesFixture.h"

namespace {

struct Stretch {
  int x0, y0, x1, y1;
};

struct LayCase {
  const char* what;
  std::vector<std::string> map;      // building areas as letters; may be empty
  std::vector<Stretch> before;       // laid first
  Stretch stretch;                   // the stretch under test
  std::vector<std::string> links;    // every link afterwards, sorted
};

class TubeLaying : public TubesFixture {};

TEST_F(TubeLaying, Table) {
  const LayCase cases[] = {
      {"9 tiles split at the midpoint", {}, {}, {0, 0, 9, 0}, {"4,0<0,0:5", "9,0<4,0:6"}},
      {"20 tiles split recursively",
       {},
       {},
       {0, 0, 20, 0},
       {"10,0<5,0:6", "15,0<10,0:6", "20,0<15,0:6", "5,0<0,0:6"}},
      {"oblique: diagonal then straight", {}, {}, {0, 0, 5, 2}, {"2,2<0,0:3", "5,2<2,2:4"}},
      {"oblique, steep", {}, {}, {0, 0, 1, 3}, {"1,1<0,0:2", "1,3<1,1:3"}},
      {"through an area: two parts joined to the centre",
       {"...AAAAA...", "...AAAAA...", "...AAAAA...", "...AAAAA...", "...AAAAA..."},
       {},
       {0, 2, 10, 2},
       {"10,2<7,2:4", "3,2<0,2:4", "3,2<5,2:in", "7,2<5,2:in"}},
      {"wholly inside an area", {".AAAAA", ".AAAAA", ".AAAAA", ".AAAAA", ".AAAAA"}, {}, {2, 1, 4, 3}, {}},
      {"bad crossing: two one-tile steps",
       {},
       {{0, 0, 4, 4}},
       {0, 3, 3, 0},
       {"1,1<0,0:2", "1,2<0,3:2", "1,2<1,1:2", "2,1<1,1:2", "3,0<2,1:2", "4,4<1,1:4"}},
      {"good crossing shares a node",
       {},
       {{0, 2, 4, 2}},
       {2, 0, 2, 4},
       {"2,2<0,2:3", "2,2<2,0:3", "2,4<2,2:3", "4,2<2,2:3"}},
      {"touching at one end adds a node", {}, {{0, 0, 4, 0}}, {2, 0, 2, 3}, {"2,0<0,0:3", "2,3<2,0:4", "4,0<2,0:3"}},
      {"collinear overlap lays what sticks out",
       {},
       {{0, 0, 6, 0}},
       {4, 0, 9, 0},
       {"4,0<0,0:5", "6,0<4,0:3", "9,0<6,0:4"}},
      {"lying on a tube lays nothing", {}, {{0, 0, 6, 0}}, {1, 0, 5, 0}, {"1,0<0,0:2", "5,0<1,0:5", "6,0<5,0:2"}},
      {"zero length", {}, {}, {3, 3, 3, 3}, {}},
  };
  for (const LayCase& c : cases) {
    SCOPED_TRACE(c.what);
    net = std::make_unique<TubesNet>(rec);
    if (!c.map.empty()) Areas(c.map);
    for (const Stretch& s : c.before) net->LaySegment(s.x0, s.y0, s.x1, s.y1, nullptr, nullptr);
    net->LaySegment(c.stretch.x0, c.stretch.y0, c.stretch.x1, c.stretch.y1, nullptr, nullptr);
    EXPECT_EQ(Links(), c.links);
    // Every link is straight or diagonal, at most 8 tiles, its points neighbours from a to b.
    for (TubeGroup* g = net->main_groups; g; g = g->next)
      for (TubeLink* l = g->links; l; l = l->next) {
        if (!l->points) continue;
        EXPECT_EQ(l->points->x, l->a->x);
        EXPECT_EQ(l->points->y, l->a->y);
        EXPECT_EQ(l->LastPoint()->x, l->b->x);
        EXPECT_EQ(l->LastPoint()->y, l->b->y);
        EXPECT_LE(l->PointCount(), 9);
        for (TubePoint* p = l->points; p->next; p = p->next)
          EXPECT_TRUE(std::abs(p->next->x - p->x) <= 1 && std::abs(p->next->y - p->y) <= 1 &&
                      (p->next->x != p->x || p->next->y != p->y));
      }
  }
}

TEST_F(TubeLaying, PointsRunFromTheEndBackToTheStartAndNodesAreChanged) {
  net->LaySegment(0, 0, 3, 0, nullptr, nullptr);
  TubeLink* l = net->main_groups->links;
  ASSERT_NE(l, nullptr);
  std::string points;
  for (TubePoint* p = l->points; p; p = p->next) points += testsupport::Format("%d,%d ", p->x, p->y);
  EXPECT_EQ(points, "3,0 2,0 1,0 0,0 ");
  EXPECT_EQ(l->a->changed, 1);
  EXPECT_EQ(l->b->changed, 1);
  for (TubePoint* p = l->points; p && p->next; p = p->next) EXPECT_EQ(p->next->prev, p);
}

// Two buildings whose areas share the tile where the stretch ends: each hands the stretch to the
// other as "already tested", which must not go on for ever.
TEST_F(TubeLaying, AreasTouchingAtTheEndOfAStretch) {
  Areas({"....AAA", "....AAA", "....AAA", "....BBB", "....BBB"});
  // A's bottom row and B's top row are apart; move B up so that both hold (4, 2).
  BuildingArea* b = net->areas;
  b->top = 2;
  net->LaySegment(0, 2, 4, 2, nullptr, nullptr);
  const std::vector<std::string> links = Links();
  EXPECT_NE(std::find(links.begin(), links.end(), "4,2<0,2:5"), links.end());
  EXPECT_NE(std::find(links.begin(), links.end(), "4,2<5,1:in"), links.end());
  EXPECT_NE(std::find(links.begin(), links.end(), "4,2<5,3:in"), links.end());
}

TEST_F(TubeLaying, BTakePathLaysEachStep) {
  TubePath path;
  path.x = {0, 3, 3};
  path.y = {0, 0, 4};
  path.length = 3;
  net->BTakePath(&path);
  EXPECT_EQ(Links(), (std::vector<std::string>{"3,0<0,0:4", "3,4<3,0:5"}));
  // A length beyond the arrays stops at their end.
  path.length = 7;
  net->BTakePath(&path);
  EXPECT_EQ(Links().size(), 2u);
}

}  // namespace
