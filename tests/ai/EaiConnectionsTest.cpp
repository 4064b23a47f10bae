// The economy controller's connection operations over hand-made nets and drawn tile maps: routes
// to the headquarters' net, the route fallback of a placed building, the stepped tube check with
// its step limit and network polls, the tube check of the site search, and relay chains towards
// the energy net.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ClassMap.h"
#include "TileMap.h"
#include "ai/EAIController.h"
#include "ai/TubePathSearch2.h"
#include "buildings/BuildingBase.h"
#include "buildings/EnergyNet.h"
#include "buildings/TubesFixture.h"
#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"

namespace {

using aitest::ClassMap;
using aitest::TileMap;
using aitest::TileWorld;
using aitest::WorldTile;

std::vector<std::string> Field(int n) { return std::vector<std::string>(size_t(n), std::string(size_t(n), '.')); }

class EaiConnections : public TubesFixture {
 protected:
  void SetUp() override {
    TubesFixture::SetUp();
    eai.player = thePlayerTable().get(0);
  }
  void TearDown() override {
    theGameServer().NetworkGameActive = false;
    theGameServer().onPoll = nullptr;
    eai.Release();
    TubesFixture::TearDown();
  }
  // Hands the fixture's net to the controller.
  void GiveNet() { eai.tubesNet = std::move(net); }
  static TubeRect Area(const Entity* e) {
    TubeRect r;
    BuildingAreaRect(e, &r.x0, &r.x1, &r.y0, &r.y1);
    return r;
  }
  void Unlist(Entity* e) {
    for (Entity** p = &rec->first_entity; *p; p = &(*p)->next)
      if (*p == e) {
        *p = e->next;
        e->next = nullptr;
        delete e;
        return;
      }
  }
  EAIController eai;
};

TEST_F(EaiConnections, RouteTubeToHQEndsAtTheNearestConnectionsBuildingElseAtTheHeadquarters) {
  TileMap map(Field(80), 980, 980);
  BuildingBase* hq = Building(1010, 1010, 62, "economyhq");
  BuildingBase* factory = Building(1030, 1010);
  net->AddBuilding(hq);
  net->AddBuilding(factory);
  net->LaySegment(1012, 1010, 1028, 1010, nullptr, nullptr);
  GiveNet();
  BuildingBase* fresh = Building(1040, 1010);

  std::unique_ptr<TubePath> toFactory(eai.RouteTubeToHQ(fresh));
  ASSERT_NE(toFactory, nullptr);
  EXPECT_TRUE(Area(factory).Contains(toFactory->x[0], toFactory->y[0])) << toFactory->x[0] << "," << toFactory->y[0];
  EXPECT_EQ(toFactory->x[size_t(toFactory->length - 1)], 1040);

  // A net without connections: the headquarters is the goal.
  eai.tubesNet = std::make_unique<TubesNet>(rec);
  std::unique_ptr<TubePath> toHQ(eai.RouteTubeToHQ(fresh));
  ASSERT_NE(toHQ, nullptr);
  EXPECT_TRUE(Area(hq).Contains(toHQ->x[0], toHQ->y[0])) << toHQ->x[0] << "," << toHQ->y[0];

  Unlist(hq);
  log.Reset();
  EXPECT_EQ(eai.RouteTubeToHQ(fresh), nullptr);
  EXPECT_EQ(log.Count("           DID NOT find HQ economy\n"), 1);
}

TEST_F(EaiConnections, APlacedBuildingThatThePlanCannotJoinTakesTheRoutedPath) {
  TileMap map(Field(80), 980, 980);
  net->AddBuilding(Building(1010, 1010, 62, "economyhq"));
  GiveNet();
  BuildingBase* fresh = Building(1040, 1020);

  eai.OnBuildingPlaced(fresh);  // inactive: no route is searched
  EXPECT_EQ(eai.routedPath, nullptr);
  EXPECT_EQ(log.Count("           DID NOT find path\n") + log.Count("           path finded"), 0);

  eai.active = true;
  BuildingBase* second = Building(1040, 1000);
  eai.OnBuildingPlaced(second);
  ASSERT_NE(eai.routedPath, nullptr);
  EXPECT_EQ(log.Count("           path finded - building connection\n"), 1);
  EXPECT_EQ(log.Count(" BTakePath (Tubes Net)\n"), 1);
  EXPECT_EQ(eai.routedPath->x[size_t(eai.routedPath->length - 1)], 1040);
  EXPECT_EQ(eai.routedPath->y[size_t(eai.routedPath->length - 1)], 1000);
  EXPECT_NE(eai.tubesNet->main_groups, nullptr);

  // Now joined through the net itself: the plan's branch connects the next one.
  eai.OnBuildingPlaced(Building(1042, 990));
  EXPECT_EQ(log.Count("           path finded in plan\n"), 1);
}

TEST_F(EaiConnections, TheSteppedCheckStopsAtItsLimitAndPollsTheNetworkWithoutLettingASearchIn) {
  // The headquarters walled in, three tiles around its area.
  std::vector<std::string> rows = Field(200);
  for (int i = 94; i <= 106; ++i) rows[94][size_t(i)] = rows[106][size_t(i)] = rows[size_t(i)][94] = rows[size_t(i)][106] = '#';
  Building(1100, 1100, 62, "economyhq");
  GiveNet();
  long polls = 0;
  bool nestedRoute = true, nestedPlace = true;
  theGameServer().onPoll = [&] {
    if (polls++ == 0) {
      TubePathSearch2 inner;
      std::unique_ptr<TubePath> route(inner.Search(1040, 1100, 1050, 1100, {}, TubeRect::Tile(1050, 1100)));
      nestedRoute = route != nullptr;
      int x = TileWorld(1040), y = TileWorld(1100), o = 0;
      nestedPlace = eai.FindNearestPlace(x, y, 16, 16, 1, o, false);
    }
  };
  {
    TileMap walled(rows, 1000, 1000);
    theGameServer().NetworkGameActive = true;
    EXPECT_FALSE(eai.CanRouteTubeFrom(1030, 1100, TubeRect::Tile(1030, 1100), {}));
    EXPECT_EQ(log.Count("           !!! too much iterations - pathfinding interrupted\n"), 1);
    // After the first step and after every 65,536th of 2,000,000.
    EXPECT_EQ(polls, 31);
    EXPECT_FALSE(nestedRoute);
    EXPECT_FALSE(nestedPlace);
    EXPECT_EQ(log.Count(" refused: a tube search is polling the network\n"), 2);
  }
  // A short open way: found; polled once after the first step, never in single play.
  TileMap open(Field(200), 1000, 1000);
  polls = 0;
  EXPECT_TRUE(eai.CanRouteTubeFrom(1090, 1100, TubeRect::Tile(1090, 1100), {}));
  EXPECT_EQ(polls, 1);
  theGameServer().NetworkGameActive = false;
  polls = 0;
  EXPECT_TRUE(eai.CanRouteTubeFrom(1090, 1100, TubeRect::Tile(1090, 1100), {}));
  EXPECT_EQ(polls, 0);
}

TEST_F(EaiConnections, SitesThatCannotBeJoinedAreMarkedAndShutOffWhatLiesBehindThem) {
  // A pocket walled off from the headquarters, the start in its middle: every site in it fails the
  // tube check; the first site outside the wall is joined.
  std::vector<std::string> rows(13, std::string(30, '.'));
  for (int i = 3; i <= 9; ++i) rows[3][size_t(i)] = rows[9][size_t(i)] = rows[size_t(i)][3] = rows[size_t(i)][9] = '#';
  TileMap tiles(rows, 994, 994);
  ClassMap classes(rows, 994, 994);
  Building(1016, 1000, 62, "economyhq");
  GiveNet();
  int x = TileWorld(1000), y = TileWorld(1000), orientation = -1;
  ASSERT_TRUE(eai.FindNearestPlace(x, y, 16, 16, 1, orientation, true));
  EXPECT_EQ(WorldTile(x), 1000);
  EXPECT_EQ(WorldTile(y), 996);
  PlacementClassCache& cache = thePlacementClassCache();
  EXPECT_EQ(cache.Raw(1000, 996) & (kPlaceJoined | kPlaceUnjoinable), kPlaceJoined);
  EXPECT_EQ(cache.Raw(1000, 1000) & (kPlaceJoined | kPlaceUnjoinable), kPlaceUnjoinable);
  EXPECT_EQ(cache.Raw(1000, 999) & (kPlaceJoined | kPlaceUnjoinable), kPlaceUnjoinable);
  // The tile south of the start has unjoinable sites in front of it: it is never checked.
  EXPECT_EQ(cache.Raw(1000, 1001) & (kPlaceJoined | kPlaceUnjoinable), 0);
}

// ---- Relay chains ----

class RelayChains : public TubesFixture {
 protected:
  void SetUp() override {
    TubesFixture::SetUp();
    eai.player = thePlayerTable().get(0);
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    CallTraceEnable(false);
    eai.Release();
    TubesFixture::TearDown();
  }
  std::vector<std::pair<int, int>> Posts() const {
    std::vector<std::pair<int, int>> out;
    for (const std::string& line : CallTraceLog()) {
      int x, y;
      if (std::sscanf(line.c_str(), "EAIController::OrderRelayPost %d %d", &x, &y) == 2) out.emplace_back(x, y);
    }
    return out;
  }
  void GiveNet() { eai.tubesNet = std::move(net); }
  bool Connect(int x0, int y0, int x1, int y1) { return eai.ConnectTwoPlaces(TileWorld(x0), TileWorld(y0), TileWorld(x1), TileWorld(y1)); }
  EAIController eai;
};

TEST_F(RelayChains, HopsOfNineTilesAtARailLengthOf200) {
  ClassMap map(Field(60), 990, 990);
  EXPECT_TRUE(Connect(1000, 1000, 1009, 1000));
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(Connect(1000, 1000, 1010, 1000));
  EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(RelayChains, AFortyTileGapGetsPostsOnTheInnerChainTiles) {
  ClassMap map(Field(70), 990, 990);
  ASSERT_TRUE(Connect(1000, 1010, 1040, 1010));
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 4u);  // five hops of at most nine tiles
  PlacementClassCache& cache = thePlacementClassCache();
  std::pair<int, int> from{1000, 1010};
  for (const auto& p : posts) {
    EXPECT_EQ(cache.Raw(p.first, p.second), kPlaceJoined) << p.first << "," << p.second;
    const int dx = p.first - from.first, dy = p.second - from.second;
    EXPECT_LE(dx * dx + dy * dy, 81);
    from = p;
  }
  EXPECT_LE((1040 - from.first) * (1040 - from.first) + (1010 - from.second) * (1010 - from.second), 81);
  EXPECT_EQ(cache.Raw(1000, 1010) & kPlaceJoined, kPlaceJoined);
  EXPECT_EQ(cache.Raw(1040, 1010) & kPlaceJoined, kPlaceJoined);
}

TEST_F(RelayChains, PlannedSitesAreReservedAndWaterStopsTheChain) {
  ClassMap map(Field(70), 990, 990);
  // A planned building without a template of its own keeps its tile and one around it.
  auto* planned = new BuildingPlanEntry;
  planned->x = 1015, planned->y = 1010;
  net->building_plan = planned;
  GiveNet();
  ASSERT_TRUE(Connect(1000, 1010, 1030, 1010));
  for (const auto& [x, y] : Posts()) EXPECT_FALSE(x >= 1014 && x <= 1016 && y >= 1009 && y <= 1011) << x << "," << y;
  EXPECT_EQ(thePlacementClassCache().Raw(1016, 1011) & kPlaceBuilding, kPlaceBuilding);

  std::vector<std::string> rows = Field(70);
  for (auto& r : rows) r.replace(20, 10, "WWWWWWWWWW");
  ClassMap water(rows, 990, 990);
  CallTraceClear();
  EXPECT_FALSE(Connect(1000, 1010, 1040, 1010));
  EXPECT_TRUE(Posts().empty());
}

// ---- Links to the energy net ----

class EnergyLinks : public EntityWorld {
 protected:
  void TearDown() override {
    eai.Release();
    EntityWorld::TearDown();
  }
  BuildingBase* Building(int type, int x, int z, int state = 4) {
    UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
    t->flags |= kTemplateFlagEnergyNode;
    BuildingBase* b = Make<BuildingBase>(0, t);
    b->state = state;
    b->props.work_state = 1;
    b->SetPosition(x, z, 0, true, false);
    return b;
  }
  int Chains() const { return log.Count(" ConnectTwoPlaces CACHED\n"); }
  LogCapture log;
  EAIController eai;
};

TEST_F(EnergyLinks, AChainOnlyWhenNeitherTheNetNorAnUnfinishedPostIsInRange) {
  ClassMap map(Field(100), WorldTile(1000) - 50, WorldTile(1000) - 50);
  eai.player = thePlayerTable().get(0);
  eai.CreateEnergyNet();
  Building(62, 1000, 1000);
  BuildingBase* near = Building(50, 1150, 1000);
  eai.RebuildEnergyNet();
  eai.LinkToEnergyNet(near);
  EXPECT_EQ(Chains(), 0);

  BuildingBase* far = Building(50, 1400, 1000);
  BuildingBase* post = Building(66, 1400, 1100, 3);  // under construction
  eai.RebuildEnergyNet();
  eai.LinkToEnergyNet(far);
  EXPECT_EQ(Chains(), 0);

  post->state = 0;
  post->SetPosition(1400, 1300, 0, true, false);  // too far to count
  eai.LinkToEnergyNet(far);
  EXPECT_EQ(Chains(), 1);
}

}  // namespace
