// The energy net: which buildings the rails join, the beams, the ranges units ask for, and the
// share of energy between producers, consumers and the stock.
#include "buildings/EnergyNet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "objects/EntityWorldFixture.h"
#include "services/LogCapture.h"
#include "terrain/GridRay.h"

namespace {

constexpr int kHQ = 62, kPowerPlant = 58, kRelay = 66, kFactory = 50, kMilitaryHQ = 68, kTidal = 60;

class EnergyNetTest : public EntityWorld {
 protected:
  void TearDown() override {
    net.Clear();
    EntityWorld::TearDown();
  }
  // A working building of the type at (x, z), an energy node unless it is a military HQ.
  BuildingBase* Building(int type, int x, int z, int player = 0) {
    UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
    if (type != kMilitaryHQ) t->flags |= kTemplateFlagEnergyNode;
    BuildingBase* b = Make<BuildingBase>(player, t);
    b->state = 4;
    b->props.work_state = 1;
    b->SetPosition(x, z, 0, true, false);
    return b;
  }
  // A consumer that worked for step seconds at rate energy per second.
  BuildingBase* Consumer(int x, int z, float rate, float step) {
    BuildingBase* b = Building(kFactory, x, z);
    const_cast<UnitTemplate*>(b->tmpl)->resource_consumption[0] = rate;
    b->props.work_time_step = step;
    return b;
  }
  void Scan() { net.ScanForBuildings(thePlayerTable().records[0].first_entity); }
  static int Links(const EnergyNet& n) {
    int count = 0;
    for (const EnergyLink* l = n.links; l; l = l->next) ++count;
    return count;
  }
  static const EnergyLink* LinkTo(const EnergyNet& n, const Entity* to) {
    for (const EnergyLink* l = n.links; l; l = l->next)
      if (l->to->building == to) return l;
    return nullptr;
  }
  float& Stock() { return thePlayerTable().records[0].resources[RES_ENERGY]; }

  EnergyNet net;
};

TEST_F(EnergyNetTest, RailsReachTwoHundredUnitsAndNoFurther) {
  struct Case {
    int distance;
    bool linked;
  } cases[] = {{0, true}, {200, true}, {201, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    BuildingBase* hq = Building(kHQ, 1000, 1000);
    BuildingBase* relay = Building(kRelay, 1000, 1000 + c.distance);
    Scan();
    EXPECT_EQ(hq->props.energy_connected, 1);
    EXPECT_EQ(relay->props.energy_connected, c.linked ? 1 : 0);
    EXPECT_EQ(Links(net), c.linked ? 1 : 0);
    // The far relay has no headquarters of its own: it waits in a secondary net.
    EXPECT_EQ(net.secondary != nullptr, !c.linked);
    net.Clear();
    EXPECT_EQ(hq->props.energy_connected, 0);
    EXPECT_EQ(relay->props.energy_connected, 0);
    thePlayerTable().records[0].first_entity = nullptr;
  }
}

TEST_F(EnergyNetTest, ABuildingReachableOnlyThroughAFarOneLinksInTheNextPass) {
  // r is nearer the headquarters than p, so the first pass meets it before p is connected.
  BuildingBase* hq = Building(kHQ, 0, 0);
  BuildingBase* q = Building(kRelay, 190, 0);
  BuildingBase* p = Building(kRelay, 380, 0);
  BuildingBase* r = Building(kRelay, 330, -180);
  Scan();
  for (const BuildingBase* b : {hq, q, p, r}) EXPECT_EQ(b->props.energy_connected, 1);
  ASSERT_NE(LinkTo(net, r), nullptr);
  EXPECT_EQ(LinkTo(net, r)->from->building, p);
  EXPECT_EQ(LinkTo(net, p)->from->building, q);
  EXPECT_EQ(LinkTo(net, q)->from->building, hq);
  EXPECT_EQ(net.root->building, hq);
  EXPECT_EQ(net.secondary, nullptr);
}

TEST_F(EnergyNetTest, WhatTheScanTakesAndWhatBecomesTheRoot) {
  struct Case {
    const char* what;
    int type;
    int state;
    uint8_t work;
    float dying;
    bool removing;
    bool connected;
  } cases[] = {
      {"economy headquarters", kHQ, 4, 1, -1.0f, false, true},
      {"economy headquarters switched off", kHQ, 4, 0, -1.0f, false, true},
      {"military headquarters working", kMilitaryHQ, 4, 1, -1.0f, false, true},
      {"military headquarters switched off", kMilitaryHQ, 4, 0, -1.0f, false, false},
      {"headquarters under construction", kHQ, 3, 1, -1.0f, false, false},
      {"dying headquarters", kHQ, 4, 1, 0.0f, false, false},
      {"headquarters being removed", kHQ, 4, 1, -1.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildingBase* hq = Building(c.type, 0, 0);
    hq->state = c.state;
    hq->props.work_state = c.work;
    hq->props.destruction_time = c.dying;
    BuildingBase* relay = Building(kRelay, 100, 0);
    net.removing = c.removing ? hq : nullptr;
    Scan();
    net.removing = nullptr;
    EXPECT_EQ(relay->props.energy_connected, c.connected ? 1 : 0);
    EXPECT_EQ(net.root != nullptr, c.connected);
    EXPECT_EQ(Links(net), c.connected ? 1 : 0);
    net.Clear();
    thePlayerTable().records[0].first_entity = nullptr;
  }
}

TEST_F(EnergyNetTest, WithoutAHeadquartersNothingJoinsAndTheStockStays) {
  auto grid = LandGrid();
  BuildingBase* plant = Building(kPowerPlant, 0, 0);
  BuildingBase* relay = Building(kRelay, 50, 0);
  plant->props.produced[RES_ENERGY] = 500.0f;
  Scan();
  EXPECT_EQ(plant->props.energy_connected, 0);
  EXPECT_EQ(relay->props.energy_connected, 0);
  EXPECT_EQ(grid->active_rays(), nullptr);
  EXPECT_FALSE(net.IsInLinkRange(0, 0));
  Stock() = 37.0f;
  EXPECT_FALSE(net.DistributeEnergy(1.0f, &thePlayerTable().records[0]));
  EXPECT_EQ(Stock(), 37.0f);
  net.Clear();
}

TEST_F(EnergyNetTest, EachHeadquartersHoldsTheBuildingsOutOfTheOthersReach) {
  BuildingBase* hq = Building(kHQ, 0, 0);
  BuildingBase* near = Building(kRelay, 150, 0);
  BuildingBase* otherHq = Building(kMilitaryHQ, 2000, 0);
  BuildingBase* farRelay = Building(kRelay, 2150, 0);
  Scan();
  for (const BuildingBase* b : {hq, near, otherHq, farRelay}) EXPECT_EQ(b->props.energy_connected, 1);
  EXPECT_EQ(net.root->building, hq);
  ASSERT_NE(net.secondary, nullptr);
  EXPECT_EQ(net.secondary->root->building, otherHq);
  EXPECT_EQ(Links(*net.secondary), 1);
  // The queries look at the secondary net too.
  EXPECT_TRUE(net.IsInSupplyRange(2150, 100, 100));
  EXPECT_EQ(net.FindNearestSupplier(2100, 0, -1), farRelay);
  EXPECT_EQ(net.FindNearestSupplier(100, 0, -1), near);
  EXPECT_EQ(net.FindNearestBuilding(otherHq), otherHq);
  net.Clear();
  EXPECT_EQ(net.secondary, nullptr);
  EXPECT_EQ(farRelay->props.energy_connected, 0);
}

TEST_F(EnergyNetTest, RangesOfSupplyAndLinking) {
  Building(kHQ, 0, 0);
  BuildingBase* relay = Building(kRelay, 180, 0);
  // Linked but not an energy node: a military headquarters beside the root.
  BuildingBase* military = Building(kMilitaryHQ, 0, -150);
  military->props.work_state = 0;
  Scan();
  ASSERT_EQ(military->props.energy_connected, 1);
  struct Case {
    int x, z, range;
    bool supplied;
  } supply[] = {
      {140, 0, 140, true}, {140, 0, 139, true},  // the relay is 40 away
      {0, 140, 140, true}, {0, 140, 139, false}, // from the root alone
      {0, 200, -1, true},  {0, 201, -1, false},  // the link range
      {180, 0, 0, true},   {0, -350, 199, false}, // at a node; the military HQ supplies nothing
  };
  for (const Case& c : supply) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " range " << c.range);
    EXPECT_EQ(net.IsInSupplyRange(c.x, c.z, c.range), c.supplied);
  }
  // Every connected node counts for the link range.
  EXPECT_TRUE(net.IsInLinkRange(0, -350));
  EXPECT_FALSE(net.IsInLinkRange(0, -351));
  EXPECT_TRUE(net.IsInLinkRange(380, 0));
  EXPECT_FALSE(net.IsInLinkRange(381, 0));
  // A supplier must be nearer than the best so far; a node at the point wins at once.
  EXPECT_EQ(net.FindNearestSupplier(170, 0, -1), relay);
  EXPECT_EQ(net.FindNearestSupplier(170, 0, -1, 101), relay);
  EXPECT_EQ(net.FindNearestSupplier(170, 0, -1, 100), nullptr);
  EXPECT_EQ(net.FindNearestSupplier(180, 0, -1, 0), relay);
  EXPECT_EQ(net.FindNearestSupplier(0, 400, -1), nullptr);
}

TEST_F(EnergyNetTest, BeamsJoinEachLinkAndGoWithTheNet) {
  auto grid = LandGrid();
  BuildingBase* hq = Building(kHQ, 0, 0);
  BuildingBase* tidal = Building(kTidal, 100, 0);
  BuildingBase* relay = Building(kRelay, 0, 100);
  Scan();
  ASSERT_EQ(Links(net), 2);
  const GridRay* toTidal = LinkTo(net, tidal)->beam;
  const GridRay* toRelay = LinkTo(net, relay)->beam;
  ASSERT_NE(toTidal, nullptr);
  ASSERT_NE(toRelay, nullptr);
  EXPECT_EQ(toRelay->type, 0);
  EXPECT_EQ(toRelay->end, -1.0f);
  EXPECT_EQ(toRelay->alpha, 255);
  EXPECT_EQ(toRelay->a.object.entity, hq);
  EXPECT_EQ(toRelay->b.object.entity, relay);
  EXPECT_EQ(toRelay->a.object.node, -1);
  EXPECT_EQ(toRelay->b.object.flags, kRayResolveOnce);
  // The tidal plant rides the waves: its end follows it.
  EXPECT_EQ(toTidal->b.object.flags, kRayResolveOnce | kRayFollow);
  net.Clear();
  EXPECT_EQ(grid->active_rays(), nullptr);
}

// HQ at the origin, a power plant and a relay beside it, two consumers behind the relay.
class EnergyShare : public EnergyNetTest {
 protected:
  void SetUp() override {
    EnergyNetTest::SetUp();
    grid = LandGrid();
    hq = Building(kHQ, 0, 0);
    plant = Building(kPowerPlant, 100, 0);
    relay = Building(kRelay, -150, 0);
    big = Consumer(-300, 0, 60.0f, 1.0f);
    small = Consumer(-150, 150, 20.0f, 1.0f);
    Scan();
    ASSERT_EQ(Links(net), 4);
  }
  bool Step(float dt = 1.0f) { return net.DistributeEnergy(dt, &thePlayerTable().records[0]); }
  std::unique_ptr<Grid> grid;
  BuildingBase *hq, *plant, *relay, *big, *small;
};

TEST_F(EnergyShare, BelowTenTheBeamsDimAndTheStockKeepsTheSurplus) {
  Stock() = 3.0f;
  plant->props.produced[RES_ENERGY] = 5.0f;
  big->props.energy_received = small->props.energy_received = 7.0f;
  EXPECT_FALSE(Step());
  EXPECT_EQ(big->props.energy_received, 0.0f);
  EXPECT_EQ(small->props.energy_received, 0.0f);
  EXPECT_EQ(Stock(), 8.0f);
  EXPECT_EQ(net.beam_alpha, 85);
  for (const EnergyLink* l = net.links; l; l = l->next) EXPECT_EQ(l->beam->alpha, 85);
}

TEST_F(EnergyShare, EnoughEnergyGivesEachConsumerItsNeed) {
  Stock() = 100.0f;
  plant->props.produced[RES_ENERGY] = 20.0f;
  EXPECT_TRUE(Step());
  EXPECT_EQ(big->props.energy_received, 60.0f);
  EXPECT_EQ(small->props.energy_received, 20.0f);
  EXPECT_EQ(plant->props.energy_received, -20.0f);
  EXPECT_EQ(Stock(), 40.0f);
  EXPECT_EQ(net.beam_alpha, 255);
  for (const EnergyLink* l = net.links; l; l = l->next) EXPECT_EQ(l->beam->alpha, 255);
  // A consumer switched off needs nothing.
  small->props.work_state = 0;
  EXPECT_TRUE(Step());
  EXPECT_EQ(small->props.energy_received, 0.0f);
  EXPECT_EQ(Stock(), 0.0f);
}

TEST_F(EnergyShare, AShortageEmptiesTheStockAndEveryConsumerGetsTheSameShareOfItsNeed) {
  struct Case {
    const char* what;
    float dt;
    float bigShare, smallShare;
  } cases[] = {
      // 30 of 80 can be met: 0.375 of each need.
      {"long tick", 1.0f, 22.5f, 7.5f},
      // A share is at most what the consumer could draw in the tick.
      {"short tick", 0.25f, 15.0f, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stock() = 10.0f;
    plant->props.produced[RES_ENERGY] = 20.0f;
    EXPECT_TRUE(Step(c.dt));
    EXPECT_FLOAT_EQ(big->props.energy_received, c.bigShare);
    EXPECT_FLOAT_EQ(small->props.energy_received, c.smallShare);
    EXPECT_EQ(plant->props.energy_received, -20.0f);
    EXPECT_EQ(Stock(), 0.0f);
  }
}

TEST_F(EnergyShare, TheBeamsPointFromTheProducersToTheConsumers) {
  Stock() = 100.0f;
  plant->props.produced[RES_ENERGY] = 20.0f;
  ASSERT_TRUE(Step());
  net.AccumulateFlow();
  // The relay's subtree draws 80; the plant gives 20.
  EXPECT_FLOAT_EQ(net.root->subtree_flow, -60.0f);
  for (const Entity* consumer : {relay, big, small}) {
    SCOPED_TRACE(consumer->props.x);
    EXPECT_EQ(LinkTo(net, consumer)->reverse, 1);
    EXPECT_EQ(LinkTo(net, consumer)->beam->reverse_scroll, 1);
  }
  EXPECT_EQ(LinkTo(net, plant)->reverse, 0);
  EXPECT_EQ(LinkTo(net, plant)->beam->reverse_scroll, 0);
}

// The controller owns the net: made at load, rebuilt on every building change, run every tick.
TEST_F(EnergyNetTest, TheControllerRebuildsTheNetOnEveryBuildingChange) {
  LogCapture log;
  EAIController& eai = *thePlayerTable().records[0].economy;
  BuildingBase* hq = Building(kHQ, 0, 0);
  eai.OnLoad(thePlayerTable().get(0));
  ASSERT_NE(eai.GetEnergyNet(), nullptr);
  EXPECT_EQ(log.Count("    Initializing energy net\n"), 1);
  BuildingBase* relay = Building(kRelay, 100, 0);
  relay->state = 3;
  eai.OnBuildingPlaced(relay);
  EXPECT_EQ(relay->props.energy_connected, 0);
  relay->state = 4;
  eai.OnBuildingBuilt(relay);
  EXPECT_EQ(relay->props.energy_connected, 1);
  EXPECT_TRUE(eai.GetEnergyNet()->IsInLinkRange(300, 0));
  eai.RemoveBuilding(relay);
  EXPECT_EQ(relay->props.energy_connected, 0);
  EXPECT_EQ(hq->props.energy_connected, 1);
  EXPECT_EQ(eai.GetEnergyNet()->removing, nullptr);
  EXPECT_EQ(log.Count("        energy net recomp\n"), 3);
  // The tick runs the energy step with the time since the last tick.
  Stock() = 50.0f;
  BuildingBase* consumer = Consumer(0, 100, 10.0f, 1.0f);
  eai.OnBuildingBuilt(consumer);
  eai.Tick(5.0f);
  eai.Tick(6.0f);
  EXPECT_EQ(consumer->props.energy_received, 10.0f);
  EXPECT_EQ(Stock(), 30.0f);
  eai.GetEnergyNet()->Clear();
  eai.Release();
  EXPECT_EQ(eai.GetEnergyNet(), nullptr);
}

}  // namespace

TEST_F(EnergyNetTest, RemovingABuildingOrAPostJoinsTheRestAnew) {
  // hq - q - p in a row, r hangs on p; a second relay s beside the headquarters.
  BuildingBase* hq = Building(kHQ, 0, 0);
  BuildingBase* q = Building(kRelay, 190, 0);
  BuildingBase* p = Building(kRelay, 380, 0);
  BuildingBase* r = Building(kRelay, 560, 0);
  BuildingBase* s = Building(kRelay, 0, 150);
  Scan();
  ASSERT_EQ(Links(net), 4);
  EXPECT_EQ(net.GetDistanceToNearestNode(380, 0), 0);
  EXPECT_EQ(net.GetDistanceToNearestNode(380, 30), 30);
  EXPECT_EQ(net.GetDistanceToNearestPost(3, 4), 150 - 4);  // the headquarters is no post
  // The relay post q carries p and r: destroying it leaves them out of reach.
  net.DestroyPost(q);
  EXPECT_EQ(Links(net), 1);
  EXPECT_EQ(LinkTo(net, s)->from->building, hq);
  EXPECT_EQ(p->props.energy_connected, 0);
  EXPECT_EQ(r->props.energy_connected, 0);
  EXPECT_EQ(net.GetDistanceToNearestPost(190, 0), 190);  // p, now in the secondary net
  // Removing the root: nothing is left to join the others.
  net.RemoveBuilding(hq);
  EXPECT_EQ(net.root, nullptr);
  EXPECT_EQ(Links(net), 0);
  EXPECT_EQ(s->props.energy_connected, 0);
  EXPECT_EQ(net.GetDistanceToNearestNode(0, 0), 150);
  EnergyNet empty;
  EXPECT_EQ(empty.GetDistanceToNearestNode(0, 0), -1);
}
