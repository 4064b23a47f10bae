// The planned routes over hand-made plan groups, the planner's tree over a few buildings, and the
// net operations on single tiles, nodes and keyed lists.
#include <memory>
#include <set>

#include "TubesFixture.h"
#include "ai/TubePathSearchers.h"
#include "buildings/TubeKeyedLists.h"
#include "buildings/TubesLogic.h"

namespace {

class TubesPlanner : public TubesFixture {
 protected:
  void TearDown() override {
    SetTubePathSearchers(nullptr);
    TubesFixture::TearDown();
  }
  // A plan group of its own (appended), its nodes made by Node and its links by Link.
  TubeGroup* PlanGroup() {
    auto* g = new TubeGroup;
    TubeGroup** at = &net->plan_groups;
    while (*at) at = &(*at)->next;
    *at = g;
    return g;
  }
  static TubeNode* Node(TubeGroup* g, int x, int y) {
    TubeNode* n = g->AddNode(x, y);
    n->connected = 1;
    return n;
  }
  // A straight or diagonal link with every tile from a to b.
  static TubeLink* Link(TubeGroup* g, TubeNode* a, TubeNode* b) {
    auto* l = new TubeLink;
    l->a = a, l->b = b;
    const int n = std::max(std::abs(b->x - a->x), std::abs(b->y - a->y));
    const int sx = (b->x > a->x) - (b->x < a->x), sy = (b->y > a->y) - (b->y < a->y);
    TubePoint* last = nullptr;
    for (int i = 0; i <= n; ++i) {
      auto* p = new TubePoint;
      p->x = a->x + i * sx, p->y = a->y + i * sy;
      p->prev = last;
      (last ? last->next : l->points) = p;
      last = p;
    }
    g->AddLink(l);
    return l;
  }
  BuildingBase* Unflagged(int x, int y, int type = 51) {
    BuildingBase* b = Building(x, y, type, type == 62 ? "economyhq" : "factory");
    templates.back().flags = 0;
    return b;
  }
};

TEST_F(TubesPlanner, WithoutPlanGroupsNothingIsPlanned) {
  EXPECT_FALSE(net->PlanConnect(3, 3, rec));
  EXPECT_EQ(net->main_groups, nullptr);
  EXPECT_EQ(log.Count(" TakePathFromPlans (Tubes Net)\n"), 0);
  // The building's plan-route step: nothing connected, no searcher path.
  BuildingBase* b = Building(30, 30);
  EXPECT_FALSE(net->ConnectBuilding(b, rec));
}

TEST_F(TubesPlanner, PlanConnectSplitsAtTheTileAndLaysOneSegmentPerDirection) {
  // (0,0) - (4,0) - (4,2) - (4,4) - (8,4) headquarters; the building stands on (2,0).
  TubeGroup* g = PlanGroup();
  TubeNode* p1 = Node(g, 0, 0);
  TubeNode* p2 = Node(g, 4, 0);
  TubeNode* p3 = Node(g, 4, 2);
  TubeNode* p4 = Node(g, 4, 4);
  TubeNode* hq = Node(g, 8, 4);
  hq->building = Building(8, 4, 62, "economyhq");
  Link(g, p1, p2);
  Link(g, p2, p3);
  Link(g, p3, p4);
  Link(g, p4, hq);

  // The building's plan-route step: its tile is a point of a plan link.
  ASSERT_TRUE(net->ConnectBuilding(Building(2, 0), rec));
  TubeNode* origin = g->FindNode(2, 0);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->changed, 1);
  EXPECT_EQ(origin->route_cost, 0);
  EXPECT_EQ(p1->route_cost, 3);  // a horizontal link counts its tiles
  EXPECT_EQ(hq->route_prev, p4);
  EXPECT_EQ(Links(), (std::vector<std::string>{"2,0<4,0:3", "4,0<4,4:5", "4,4<8,4:5"}));
  EXPECT_EQ(log.Count(" TakePathFromPlans (Tubes Net)\n"), 1);

  // A tile on no plan node or link: nothing.
  EXPECT_FALSE(net->PlanConnect(20, 20, rec));
}

TEST_F(TubesPlanner, TheRouteStartsWhereTheBuiltTubesEnd) {
  TubeGroup* g = PlanGroup();
  TubeNode* a = Node(g, 0, 0);
  TubeNode* b = Node(g, 3, 0);
  TubeNode* c = Node(g, 3, 3);
  c->building = Building(3, 3, 62, "economyhq");
  Link(g, a, b);
  Link(g, b, c);
  net->LaySegment(3, 0, 3, 3, nullptr, nullptr);  // (3,0)..(3,3) already built
  ASSERT_TRUE(net->PlanConnect(0, 0, rec));
  EXPECT_EQ(Links(), (std::vector<std::string>{"0,0<3,0:4", "3,3<3,0:4"}));
}

TEST_F(TubesPlanner, RouteWalksEndOnLoopsInThePlanData) {
  // A square of plan links with the headquarters off one corner: the search ends.
  TubeGroup* g = PlanGroup();
  TubeNode* n[4] = {Node(g, 0, 0), Node(g, 4, 0), Node(g, 4, 4), Node(g, 0, 4)};
  for (int i = 0; i < 4; ++i) Link(g, n[i], n[(i + 1) % 4]);
  TubeNode* hq = Node(g, 8, 4);
  hq->building = Building(8, 4, 62, "economyhq");
  Link(g, n[2], hq);
  EXPECT_TRUE(net->PlanConnect(0, 0, rec));

  // A chain of route links that runs in a circle lays nothing.
  TubeGroup* h = PlanGroup();
  TubeNode* x = Node(h, 20, 0);
  TubeNode* y = Node(h, 24, 0);
  x->route_prev = y, y->route_prev = x;
  x->route_cost = y->route_cost = 5;
  const std::vector<std::string> before = Links();
  net->TakePathFromPlans(x);
  EXPECT_EQ(Links(), before);
}

TEST_F(TubesPlanner, ConnectBuildingRoutesWithTheSecondSearcher) {
  struct Straight : TubePathSearchers {
    TubePath* Search2(int sx, int sy, int gx, int gy, const int*, const int*) override {
      auto* p = new TubePath;
      p->x = {gx, gx, sx};
      p->y = {gy, sy, sy};
      p->length = 3;
      return p;
    }
  } straight;
  BuildingBase* hq = Building(10, 10, 62, "economyhq");
  net->AddBuilding(hq);
  net->LaySegment(12, 10, 16, 10, nullptr, nullptr);
  net->AddBuilding(hq);
  net->LookWhoIsWithHQ();
  BuildingBase* b = Building(20, 20);
  SetTubePathSearchers(&straight);
  EXPECT_TRUE(net->ConnectBuilding(b, rec));
  EXPECT_EQ(log.Count(" BTakePath (Tubes Net)\n"), 1);
  // The searcher's route from the building's tile to the tube's end is laid.
  bool laid = false;
  for (TubeLink* l = net->main_groups->links; l; l = l->next) laid = laid || (l->a->x == 20 && l->a->y == 20) || (l->b->x == 20 && l->b->y == 20);
  EXPECT_TRUE(laid);
}

TEST_F(TubesPlanner, ARouteToATubeCentreEndsOnItsTileAndJoinsTheBuilding) {
  // As the second searcher: a straight run from the start towards the goal tile that ends on the
  // first tile inside the goal rectangle.
  struct Toward : TubePathSearchers {
    int goal[4] = {};
    TubePath* Search2(int sx, int sy, int gx, int gy, const int*, const int* to) override {
      std::copy(to, to + 4, goal);
      auto* p = new TubePath;
      int x = sx, y = sy;
      while (!(to[0] <= x && x <= to[2] && to[1] <= y && y <= to[3]) && (x != gx || y != gy))
        x += (gx > x) - (gx < x), y += (gy > y) - (gy < y);
      p->x = {x, sx};
      p->y = {y, sy};
      p->length = 2;
      return p;
    }
  } toward;
  BuildingBase* hq = Building(10, 10, 62, "economyhq");
  net->AddBuilding(hq);
  net->LaySegment(12, 10, 20, 10, nullptr, nullptr);
  net->AddBuilding(hq);
  // A tube centre in the run, whose area reaches into the new building's.
  BuildingBase* centre = Building(16, 10, 72, "tubecenter");
  net->AssignBuildEnt(centre);
  net->LookWhoIsWithHQ();
  BuildingBase* b = Building(16, 14);
  net->AddBuilding(b);
  SetTubePathSearchers(&toward);
  ASSERT_TRUE(net->ConnectBuilding(b, rec));
  EXPECT_EQ(std::vector<int>(toward.goal, toward.goal + 4), (std::vector<int>{16, 10, 16, 10}));
  net->LookWhoIsWithHQ();
  EXPECT_EQ(b->props.tube_connected, 1);
}

// ---- The planner ----

TEST_F(TubesPlanner, CompileMakesATreeHeadedByTheHeadquartersWithHelpNodesAtBends) {
  Unflagged(30, 30);
  Unflagged(40, 33);
  BuildingBase* hq = Unflagged(20, 20, 62);
  Unflagged(12, 27);
  Unflagged(25, 10);
  Building(50, 50);           // joins the net itself: not planned
  Unflagged(60, 60, 67);      // a railway tube: not planned
  TubesLogic logic;
  logic.ScanForBuildings(rec->first_entity);
  ASSERT_NE(logic.graphs, nullptr);
  const LogicGraph* g = logic.graphs;
  ASSERT_EQ(g->nodes->building, hq);
  EXPECT_LE(logic.rounds, TubesLogic::kMaxRounds);
  int buildings = 0, help = 0;
  for (const LogicNode* n = g->nodes; n; n = n->next) {
    buildings += n->building ? 1 : 0;
    help += n->help;
    if (n->help) {
      EXPECT_EQ(n->building, nullptr);
    }
    // Every node reaches the head along first edges.
    const LogicNode* m = n;
    for (int i = 0; m && m != g->nodes && i <= g->NodeCount(); ++i) m = TubesLogic::Parent(m);
    EXPECT_EQ(m, g->nodes) << n->x << "," << n->y;
  }
  EXPECT_EQ(buildings, 5);
  EXPECT_GT(help, 0);  // no two of them lie on one line
  EXPECT_EQ(g->EdgeCount(), g->NodeCount() - 1);  // a tree
  int degrees = 0;
  for (const LogicNode* n = g->nodes; n; n = n->next) degrees += n->degree;
  EXPECT_EQ(degrees, 2 * g->EdgeCount());
  for (const LogicEdge* e = g->edges; e; e = e->next) {
    const int dx = std::abs(e->b->x - e->a->x), dy = std::abs(e->b->y - e->a->y);
    EXPECT_TRUE(dx == 0 || dy == 0 || dx == dy) << e->a->x << "," << e->a->y << " " << e->b->x << "," << e->b->y;
  }
  for (const char* line : {"  TubesLogic:ScanForBuildings\n", " TubesLogic:Compile\n", " TubesLogic:InitialConnections\n",
                           " TubesLogic:MakeHelpNodes\n", " TubesLogic:ShortenNodes\n"})
    EXPECT_GE(log.Count(line), 1) << line;

  // Laid into the net: every building reaches the headquarters.
  net->TakePathLogic(&logic, rec->first_entity);
  EXPECT_EQ(net->hq_group_index, 1);
  net->LookWhoIsWithHQ();
  for (Entity* e = rec->first_entity; e; e = e->next)
    if (e->TypeId() != 67) {
      EXPECT_EQ(e->props.tube_connected, e->props.x < 45 * 16 - kGridWorldHalf ? 1 : 0) << e->props.x;
    }
}

TEST(TubesLogicDistances, StraightAndOctile) {
  const struct {
    int dx, dy, straight, octile;
  } cases[] = {{0, 0, 0, 0}, {3, 0, 24, 24}, {0, -2, 16, 16}, {2, 2, 22, 22}, {3, 1, 25, 27}, {-4, 3, 40, 41}};
  for (const auto& c : cases) {
    EXPECT_EQ(LogicStraightDistance(5, 5, 5 + c.dx, 5 + c.dy), c.straight) << c.dx << "," << c.dy;
    EXPECT_EQ(LogicOctileDistance(5, 5, 5 + c.dx, 5 + c.dy), c.octile) << c.dx << "," << c.dy;
  }
}

TEST(TubesLogicWay, TestTheWayRefusesALoopAndStopsOnCircularData) {
  // b hangs below a; b is nearer to a than the head is, but moving a below b would close a loop.
  LogicGraph g;
  LogicNode* b = g.AddNode(6, 0, nullptr);
  LogicNode* a = g.AddNode(5, 0, nullptr);
  LogicNode* head = g.AddNode(0, 0, nullptr);
  g.AddEdge(a, head);
  g.AddEdge(b, a);
  a->degree = 2, b->degree = 1, head->degree = 1;
  TubesLogic logic;
  EXPECT_FALSE(logic.TestTheWay(&g, b, a));
  EXPECT_TRUE(logic.TestTheWay(&g, head, a));
  logic.Reconnect(&g);
  EXPECT_EQ(TubesLogic::Parent(a), head);
  EXPECT_EQ(TubesLogic::Parent(b), a);
  EXPECT_FALSE(logic.changed);
  // First edges in a circle: the walk ends.
  a->first_edge->b = b;
  EXPECT_FALSE(logic.TestTheWay(&g, b, nullptr));
  EXPECT_FALSE(logic.TestTheWay(&g, a, head));
}

TEST(TubesLogicPasses, ShortenNodes1DropsBareLeavesAndConnectNearestJoinsTheRest) {
  LogicGraph g;
  LogicNode* stray = g.AddNode(9, 9, nullptr);
  LogicNode* bare = g.AddNode(4, 0, nullptr);
  LogicNode* head = g.AddNode(0, 0, nullptr);
  g.AddEdge(bare, head);
  bare->degree = 1, head->degree = 1;
  TubesLogic logic;
  logic.ShortenNodes1(&g);
  EXPECT_EQ(g.NodeCount(), 2);
  EXPECT_EQ(g.EdgeCount(), 0);
  EXPECT_EQ(head->degree, 0);
  logic.ConnectNearest(&g);
  EXPECT_EQ(TubesLogic::Parent(stray), head);
}

TEST(TubesLogicPasses, BuildConnectionInsertsTheSearcherPathWithItsStepBound) {
  struct Steps : TubePathSearchers {
    long budget = 0;
    TubePath* Search1(int sx, int sy, int gx, int gy, long maxSteps) override {
      budget = maxSteps;
      auto* p = new TubePath;
      // Corners from the goal back to the start, as the searchers give them.
      p->x = {gx, sx + 2, sx + 1, sx};
      p->y = {gy, gy, sy, sy};
      p->length = 4;
      return p;
    }
  } steps;
  LogicGraph g;
  LogicNode* a = g.AddNode(0, 0, nullptr);
  LogicNode* head = g.AddNode(5, 3, nullptr);
  LogicEdge* e = g.AddEdge(a, head);
  TubesLogic logic;
  EXPECT_FALSE(logic.BuildConnection(&g, e, false));  // no terrain: the game's searcher finds nothing
  SetTubePathSearchers(&steps);
  EXPECT_TRUE(logic.BuildConnection(&g, e, false));
  SetTubePathSearchers(nullptr);
  EXPECT_EQ(steps.budget, 2000000);
  EXPECT_EQ(g.NodeCount(), 4);
  std::vector<std::pair<int, int>> way;
  for (const LogicNode* n = a; n; n = TubesLogic::Parent(n)) way.emplace_back(n->x, n->y);
  EXPECT_EQ(way, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 3}, {5, 3}}));
}

// The searchers' corners run from the goal back to the start: laid as they come and cut into a
// planner edge from its far end, an L-shaped route gives the route's own two runs either way.
TEST_F(TubesPlanner, AGoalToStartRouteIsLaidAndSplitAsTheRouteRuns) {
  struct LShape : TubePathSearchers {
    TubePath* Route(int sx, int sy, int gx, int gy) {
      auto* p = new TubePath;
      p->Append(gx, gy);
      p->Append(sx, gy);
      p->Append(sx, sy);
      return p;
    }
    TubePath* Search1(int sx, int sy, int gx, int gy, long) override { return Route(sx, sy, gx, gy); }
    TubePath* Search2(int sx, int sy, int gx, int gy, const int*, const int*) override { return Route(sx, sy, gx, gy); }
  } shape;
  SetTubePathSearchers(&shape);
  std::unique_ptr<TubePath> route(shape.Route(2, 2, 8, 6));
  net->BTakePath(route.get());
  EXPECT_EQ(Links(), (std::vector<std::string>{"2,2<2,6:5", "2,6<8,6:7"}));

  for (bool second : {false, true}) {
    LogicGraph g;
    LogicNode* a = g.AddNode(2, 2, nullptr);
    LogicNode* head = g.AddNode(8, 6, nullptr);
    LogicEdge* e = g.AddEdge(a, head);
    TubesLogic logic;
    ASSERT_TRUE(logic.BuildConnection(&g, e, second));
    std::vector<std::pair<int, int>> way;
    for (const LogicNode* n = a; n; n = TubesLogic::Parent(n)) way.emplace_back(n->x, n->y);
    EXPECT_EQ(way, (std::vector<std::pair<int, int>>{{2, 2}, {2, 6}, {8, 6}})) << second;
  }
}

// ---- Single tiles and nodes ----

TEST_F(TubesPlanner, BreakAtPosOnAPointAndOnANode) {
  net->LaySegment(0, 0, 6, 0, nullptr, nullptr);
  net->BreakAtPos(3, 0);
  EXPECT_EQ(Links(), (std::vector<std::string>{"2,0<0,0:3", "6,0<4,0:3"}));
  EXPECT_EQ(NodeCount(), 4);
  EXPECT_EQ(log.Count(" BreakAtPos - 3 (Tubes Net)\n"), 1);

  net->BreakAtPos(6, 0);  // an end node: its link keeps the rest
  EXPECT_EQ(Links(), (std::vector<std::string>{"2,0<0,0:3", "5,0<4,0:2"}));
  net->BreakAtPos(5, 0);  // nothing left of that link
  EXPECT_EQ(Links(), (std::vector<std::string>{"2,0<0,0:3"}));
  net->BreakAtPos(1, 0);
  net->BreakAtPos(0, 0);
  net->BreakAtPos(2, 0);
  EXPECT_EQ(net->main_groups, nullptr);  // a group without links goes
  EXPECT_EQ(log.Count(" BreakAtPos - 2 (Tubes Net)\n"), 4);
}

TEST_F(TubesPlanner, RemovingNodesAndLinksAndTheBuildingVariant) {
  net->LaySegment(0, 0, 4, 0, nullptr, nullptr);
  net->LaySegment(4, 0, 4, 4, nullptr, nullptr);
  TubeNode* corner = net->FindMainNodeAt(4, 0);
  ASSERT_NE(corner, nullptr);
  net->RemoveNodeS(corner, net->FindMainNodeAt(4, 4));
  EXPECT_EQ(Links(), (std::vector<std::string>{"4,0<0,0:5"}));
  net->RemoveNode(net->FindMainNodeAt(0, 0));
  EXPECT_TRUE(Links().empty());
  EXPECT_EQ(log.Count(" RemoveNode (Tubes Net)\n"), 1);
  EXPECT_EQ(log.Count(" RemoveNodeS (Tubes Net)\n"), 1);

  // A building over a tube: the part strictly inside its area goes, the halves stay.
  net->PruneAllGroups();
  net->LaySegment(10, 20, 20, 20, nullptr, nullptr);
  net->LaySegment(15, 14, 15, 20, nullptr, nullptr);
  BuildingBase* b = Building(15, 20);
  net->AddBuildingReComp(b);
  for (TubeGroup* g = net->main_groups; g; g = g->next)
    for (TubeLink* l = g->links; l; l = l->next)
      for (TubePoint* p = l->points; p; p = p->next) EXPECT_FALSE(net->areas->StrictlyInside(p->x, p->y)) << p->x << "," << p->y;
  EXPECT_EQ(log.Count(" ReCompBldArea (Tubes Net)\n"), 1);
  const std::vector<std::string> all = Links();
  const std::set<std::string> links(all.begin(), all.end());
  for (const char* half : {"13,20<10,20:4", "20,20<17,20:4", "15,18<15,14:5"})
    EXPECT_TRUE(links.count(half)) << half << " in " << testing::PrintToString(all);
}

// ---- Keyed lists ----

TEST(TubeKeyedLists, ValuesUpdateInPlaceAndSubListsFree) {
  TubeKeyedValues v;
  v.Set(1, 10);
  v.Set(2, 20);
  v.Set(1, 11);
  int32_t out = 0;
  EXPECT_EQ(v.Count(), 2);
  EXPECT_EQ(v.KeyAt(0), 2);  // newest first
  EXPECT_TRUE(v.Get(1, &out));
  EXPECT_EQ(out, 11);
  EXPECT_FALSE(v.Get(3, &out));

  TubeKeyedSubLists s;
  s.Add(5, 1);
  s.Add(5, 2);
  s.Add(6, 3);
  ASSERT_NE(s.Get(5), nullptr);
  EXPECT_EQ(*s.Get(5), (std::vector<int32_t>{1, 2}));
  s.Free(5);
  EXPECT_EQ(s.Get(5), nullptr);
  EXPECT_EQ(s.Count(), 1);
  s.FreeAll();
  EXPECT_EQ(s.Count(), 0);
}

TEST(TubeKeyedLists, SelectorServesTheKeyFurthestBehind) {
  TubeKeyedSelector sel;
  sel.Add(1, {{10, 2}, {11, 1}});
  sel.Add(2, {{20, 3}});
  sel.Add(3, {{30, 1}});
  sel.Add(4, {});  // no sequence: never picked
  const std::vector<std::pair<int, int>> expected = {{2, 20}, {1, 10}, {3, 30}, {2, 20}, {1, 10}, {1, 11}, {2, 20}};
  std::vector<std::pair<int, int>> picked;
  int32_t key, item;
  for (int guard = 0; guard < 20 && sel.Select(&key, &item); ++guard) {
    picked.emplace_back(key, item);
    sel.Count(key);
  }
  EXPECT_EQ(picked, expected);
}

}  // namespace
