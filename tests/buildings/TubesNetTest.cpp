// The tubes net's graph: buildings joining and leaving it, the headquarters marking, searches and
// placement shares.
#include "TubesFixture.h"

namespace {

class TubesNetGraph : public TubesFixture {};

// A tube along y = 2; a 3 x 3 building centred on (5, 2) has the area 3..7 x 0..4.
TEST_F(TubesNetGraph, BuildingsPlacedOverTubes) {
  struct Case {
    const char* what;
    int x0, x1;
    std::vector<std::string> links;
  } cases[] = {
      {"across: cut at both borders, the inner part removed", 0, 8,
       {"3,2<0,2:4", "3,2<5,2:in", "7,2<5,2:in", "8,2<7,2:2"}},
      {"touching at one end: joined, tubes kept", 0, 3, {"3,2<0,2:4", "3,2<5,2:in"}},
      {"wholly inside: removed", 4, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    net = std::make_unique<TubesNet>(rec);
    net->LaySegment(c.x0, 2, c.x1, 2, nullptr, nullptr);
    BuildingBase* b = Building(5, 2);
    net->AddBuilding(b);
    EXPECT_EQ(Links(), c.links);
    // Every node that is left ends a link.
    for (TubeNode* n = net->main_groups->nodes; n; n = n->next) {
      bool ends = false;
      for (TubeLink* l = net->main_groups->links; l; l = l->next) ends |= l->a == n || l->b == n;
      EXPECT_TRUE(ends) << n->x << "," << n->y;
    }
    // A second call for the same building changes nothing.
    net->AddBuilding(b);
    EXPECT_EQ(Links(), c.links);
  }
}

TEST_F(TubesNetGraph, RemovingABuildingDropsItsNodesAndLinks) {
  net->LaySegment(0, 2, 8, 2, nullptr, nullptr);
  BuildingBase* b = Building(5, 2);
  net->AddBuilding(b);
  net->RemoveBuilding(b);
  EXPECT_EQ(Links(), (std::vector<std::string>{"3,2<0,2:4", "8,2<7,2:2"}));
  EXPECT_EQ(net->areas, nullptr);
  EXPECT_EQ(NodeCount(), 4);
  // An entity the net does not know changes nothing.
  net->RemoveBuilding(Building(30, 30));
  EXPECT_EQ(NodeCount(), 4);
}

TEST_F(TubesNetGraph, HeadquartersMarking) {
  BuildingBase* hq = Building(5, 2, 62, "hq");
  BuildingBase* mine = Building(15, 2);
  BuildingBase* far = Building(30, 20);
  for (BuildingBase* b : {hq, mine, far}) net->AddBuilding(b);

  // Without a headquarters in the net nothing is connected.
  net->LaySegment(17, 2, 24, 2, nullptr, nullptr);
  auto* other = new TubeGroup;
  other->AddNode(30, 20)->building = far;
  net->main_groups->next = other;
  other->prev = net->main_groups;
  TubesNet bare(rec);
  bare.LookWhoIsWithHQ();
  EXPECT_EQ(bare.hq_group_index, -1);

  // The headquarters joined to the mine through a tube; the far building in another group.
  net->LaySegment(7, 2, 13, 2, nullptr, nullptr);
  net->LookWhoIsWithHQ();
  EXPECT_EQ(net->hq_group_index, 1);
  EXPECT_EQ(hq->props.tube_connected, 1);
  EXPECT_EQ(mine->props.tube_connected, 1);
  EXPECT_EQ(far->props.tube_connected, 0);
  EXPECT_EQ(other->nodes->connected, 0);
  EXPECT_NE(log.Text().find("   building connected: factory\n"), std::string::npos) << log.Text();

  // The headquarters gone: its group keeps no dangling headquarters node.
  net->RemoveBuilding(hq);
  EXPECT_EQ(net->main_groups->hq_node, nullptr);
  for (TubeNode* n = net->main_groups->nodes; n; n = n->next) n->connected = 0;
  net->LookWhoIsWithHQ();
  for (TubeNode* n = net->main_groups->nodes; n; n = n->next) EXPECT_EQ(n->connected, 0);
}

TEST_F(TubesNetGraph, HeadquartersInTheSecondGroup) {
  BuildingBase* hq = Building(5, 2, 62, "hq");
  net->FirstMainGroup()->AddNode(40, 40);
  auto* second = new TubeGroup;
  TubeNode* hn = second->AddNode(5, 2);
  hn->building = hq;
  TubeNode* tail = second->AddNode(9, 2);
  auto* l = new TubeLink;
  l->a = hn, l->b = tail;
  second->AddLink(l);
  net->main_groups->next = second;
  second->prev = net->main_groups;
  net->LookWhoIsWithHQ();
  EXPECT_EQ(net->hq_group_index, 2);
  EXPECT_EQ(tail->connected, 1);
  EXPECT_EQ(net->main_groups->nodes->connected, 0);
}

TEST_F(TubesNetGraph, FindNearestConnPrefersANodeOnATie) {
  EXPECT_EQ(net->FindNearestConn(0, 0, nullptr, nullptr) & 0xFF, 0);
  net->LaySegment(0, 0, 4, 0, nullptr, nullptr);
  TubeLink* l = net->main_groups->links;
  Entity nodeBuilding, tube;
  l->a->connected = 1;  // (4, 0)
  l->a->building = &nodeBuilding;
  for (TubePoint* p = l->points; p; p = p->next) p->tube = &tube;
  int gx = -1, gy = -1;
  Entity* found = nullptr;
  // (5, 0): the node (4, 0) and its own point are equally near.
  EXPECT_EQ(net->FindNearestConn(5, 0, &gx, &gy, &found) & 0xFF, 1);
  EXPECT_EQ(gx, 8);
  EXPECT_EQ(gy, 0);
  EXPECT_EQ(found, &nodeBuilding);
  // (2, 1): the point (2, 0) is nearer.
  EXPECT_EQ(net->FindNearestConn(2, 1, &gx, &gy, &found) & 0xFF, 1);
  EXPECT_EQ(gx, 4);
  EXPECT_EQ(gy, 0);
  EXPECT_EQ(found, &tube);
  // Points of links whose a is not connected do not count.
  l->a->connected = 0;
  EXPECT_EQ(net->FindNearestConn(2, 1, &gx, &gy, &found) & 0xFF, 0);
}

TEST_F(TubesNetGraph, LineFreeShares) {
  net->AddBuilding(Building(5, 2));  // area 3..7 x 0..4
  struct Case {
    int x0, y0, x1, y1;
    float share;
  } cases[] = {
      {3, 0, 7, 0, 0.0f},    // along the border
      {0, 2, 3, 2, 1.0f},    // ends on the border: that tile is free
      {0, 2, 10, 2, 0.6f},   // through: 1, 2, the entry border and 8, 9, 10
      {5, 8, 5, 9, 1.0f},    // open ground
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(net->GetLineFreeShare(c.x0, c.y0, c.x1, c.y1), c.share) << c.x0 << "," << c.y0;
  TubesNet empty(rec);
  EXPECT_EQ(empty.GetLineFreeShare(3, 0, 7, 0), 1.0f);
}

TEST_F(TubesNetGraph, BuildingPlanKeepsOneEntryPerTile) {
  BuildingBase* b = Building(5, 2);
  b->props.direction = 2;
  net->AddBuildingToPlan(b);
  net->AddBuildingToPlan(b);
  ASSERT_NE(net->building_plan, nullptr);
  EXPECT_EQ(net->building_plan->next, nullptr);
  EXPECT_EQ(net->building_plan->class_name, "factory");
  EXPECT_EQ(net->building_plan->x, 5);
  EXPECT_EQ(net->building_plan->direction, 2);
}

TEST_F(TubesNetGraph, DrawingConnectsAndConnectBuilding) {
  BuildingBase* a = Building(5, 2);
  BuildingBase* b = Building(15, 2);
  net->AddBuilding(a);
  net->AddBuilding(b);
  TubeDrawSegment* s = new TubeDrawSegment{7, 2, 13, 2, 0, nullptr};
  net->draw_segments = s;
  EXPECT_FALSE(net->DrawingConnects());  // not drawing
  net->drawing = 1;
  EXPECT_TRUE(net->DrawingConnects());  // two buildings
  s->x1 = 10;
  EXPECT_FALSE(net->DrawingConnects());  // ends in the open
  net->LaySegment(10, 0, 10, 5, nullptr, nullptr);
  EXPECT_TRUE(net->DrawingConnects());  // ends on a tube

  EXPECT_FALSE(net->ConnectBuilding(b, rec));
  net->LaySegment(7, 2, 13, 2, nullptr, nullptr);
  net->AddBuilding(Building(40, 40, 62, "hq"));
  net->LaySegment(40, 38, 40, 30, nullptr, nullptr);
  for (TubeNode* n = net->main_groups->nodes; n; n = n->next) n->connected = n->x == 15 && n->y == 2;
  EXPECT_TRUE(net->ConnectBuilding(b, rec));
}

}  // namespace

namespace {

// Without a grid every tile is deep water, where no tube stands; building areas take tubes anyway.
TEST_F(TubesNetGraph, TubesMayEnterBuildingsWhereTheGroundRefusesThem) {
  net->AddBuilding(Building(5, 2));  // area 3..7 x 0..4
  EXPECT_EQ(net->CanPlaceTubeAt(3, 2) & 0xFF, 1);
  EXPECT_EQ(net->CanPlaceTubeAt(2, 2) & 0xFF, 0);
  EXPECT_TRUE(net->CanPlaceTubeLine(3, 0, 7, 4, rec));
  EXPECT_FALSE(net->CanPlaceTubeLine(0, 2, 5, 2, rec));
  EXPECT_EQ(net->player, rec);
}

}  // namespace
