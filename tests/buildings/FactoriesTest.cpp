// The factories' smoke, and the shipyard: its dock test against ships, the launch animation that
// opens the dock, lets the ship out and closes it, and the ships that keep orders waiting.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BFactories.h"
#include "buildings/BShipyard.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/EntityFlags.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "scenario/GameOptions.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitCreation.h"
#include "render/CrDevice.h"
#include "support/NodeModel.h"
#include "support/TemplateFixture.h"
#include "units/ShipUnit.h"
#include "units/ShipWorld.h"

namespace {

constexpr int kTypeShipyard = 53, kTypeShip = 41;

// A model whose "Center" node lies 20 units behind the middle and whose buoy group holds two buoys.
std::unique_ptr<ConstAnim> YardModel(int frames) {
  std::unique_ptr<ConstAnim> a(ConstAnim::create(frames));
  auto add = [&](const char* name, float x, float y, int parent) {
    const int i = a->add_node(name, ANIM_NODE_EMPTY, nullptr);
    Matrix4 m;
    m.SetIdentity();
    m.m[12] = x, m.m[13] = y;
    for (int f = 0; f < frames; ++f) a->set_node_matrix(i, f, &m);
    if (parent >= 0) a->add_child(parent, i);
    return i;
  };
  const int root = add("hall", 0, 0, -1);
  a->set_root(root);
  add("Center", -20, 0, root);
  const int group = add("bojkynebojtesa", 0, 0, root);
  add("boja01", 10, 30, group);
  add("boja02", -10, -30, group);
  a->finish();
  return a;
}

class Shipyard : public Ships {
 protected:
  void SetUp() override {
    Ships::SetUp();
    theGameServer().recordCreations = &requests;
    yard_tmpl = Template(kTypeShipyard, TEMPLATE_BUILDING);
    testsupport::GiveFootprint(yard_tmpl, 9, 40);
    // The dock: x from -50 to 20, z from -30 to 30; the quay strip x 20 to 50.
    yard_tmpl->projection->width = 101;
    yard_tmpl->projection->depth = 61;
    yard_tmpl->state_anims = {standard.get()};
    ship_tmpl = ShipType(kTypeShip);
    ship_tmpl->name = "spider_h2";
    ship_tmpl->item_id = 0x2000300;
    ship_tmpl->create_unit.time = 40;
    yard = MakeYard(yx, yy);
  }
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    theTemplateLists().Clear();
    Ships::TearDown();
  }

  BShipyard* MakeYard(int x, int y) {
    auto* b = Make<BShipyard>(0, yard_tmpl);
    b->SetPosition(x, y, 0, false, false);
    b->props.anim_position = {static_cast<float>(x), 0.0f, static_cast<float>(y)};
    b->state = Working;
    b->props.tube_connected = b->props.energy_connected = b->props.work_state = 1;
    b->last_work_time = 1.0f;
    b->launch_anims[2] = launch.get();  // "spider_h2"
    return b;
  }
  // The order's elapsed time set, one Update: the frame shown.
  int FrameAt(float elapsed) {
    yard->props.creation_resources[6] = elapsed;
    yard->Update(10.0f + elapsed);
    return static_cast<int>(yard->props.frame);
  }

  const int yx = kSeaX + 400, yy = kSeaY;
  std::unique_ptr<ConstAnim> standard = YardModel(1), launch = YardModel(10);
  std::vector<EntityCreateParams> requests;
  UnitTemplate* yard_tmpl = nullptr;
  UnitTemplate* ship_tmpl = nullptr;
  BShipyard* yard = nullptr;
};

TEST_F(Shipyard, TheDockIsTheFootprintLessItsQuayTurnedWithTheBuilding) {
  const struct {
    int direction, dx, dz;
    bool free;
  } cases[] = {
      {0, 0, 0, false},   {0, -45, 20, false}, {0, 22, 0, false},  // inside, a corner, over the quay edge
      {0, 35, 0, true},   {0, 0, 40, true},    {0, -60, 0, true},  // on the quay, beside, behind
      {0, 0, 33, false},  {2, 0, 35, false},   {2, 0, -35, true},  // a quarter turn lays the quay on -z
      {4, 35, 0, false},  {4, -35, 0, true},
  };
  ShipUnit* ship = Ship(yx, yy);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.direction << " at " << c.dx << ", " << c.dz);
    yard->props.direction = c.direction;
    ship->SetPosition(yx + c.dx, yy + c.dz, 0, true, true);
    EXPECT_EQ(yard->IsDockFree(), c.free);
  }
  // Only ships count: an aircraft over the dock does not.
  ship->SetPosition(yx + 2000, yy, 0, true, true);
  UnitTemplate* air = ShipType(12, MOVE_AIR);
  auto* plane = Make<ShipUnit>(1, air);
  plane->SetPosition(yx, yy, 0, true, true);
  yard->props.direction = 0;
  EXPECT_TRUE(yard->IsDockFree());
}

TEST_F(Shipyard, AFortySecondOrderOpensTheDockLaunchesAtThirtySixAndCloses) {
  yard->props.AddCreation(ship_tmpl, 1);
  EXPECT_EQ(FrameAt(0.0f), 0);
  EXPECT_EQ(yard->props.mesh, launch.get());
  EXPECT_EQ(FrameAt(2.2f), 5);  // opening over the first 4 s
  EXPECT_EQ(FrameAt(4.5f), 9);  // open
  EXPECT_EQ(FrameAt(35.5f), 9);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(FrameAt(36.5f), 8);  // the ship is out, the dock closes
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].class_name, "spider_h2");
  EXPECT_EQ(requests[0].x, yx - 20);  // at the "Center" node
  EXPECT_EQ(requests[0].y, yy);
  EXPECT_EQ(requests[0].direction, 6);
  EXPECT_EQ(FrameAt(39.1f), 2);
  EXPECT_EQ(FrameAt(40.0f), 0);
  EXPECT_EQ(requests.size(), 1u);  // once per order

  // The buoys ride the waves at their rest places.
  float* w = grid->get_wave_params();
  w[0] = 5.0f, w[2] = 0.01f, w[4] = 1.0f;
  for (int i = 0; i < 1024; ++i) crSinTable[i] = std::sin(float(i) * 6.2831855f / 1024.0f);
  ASSERT_EQ(yard->buoys.size(), 2u);
  EXPECT_FLOAT_EQ(yard->buoys[0].x, 10.0f);
  EXPECT_FLOAT_EQ(yard->buoys[0].z, 30.0f);
  yard->Update(57.0f);
  const Matrix4* lift = yard->props.pose->get_matrix(launch->find_node("boja01"));
  ASSERT_NE(lift, nullptr);
  EXPECT_FLOAT_EQ(lift->m[14], theEngineServices().GetWaveHeight(float(yx + 10), float(yy + 30), 56.7f));

  // Without orders the standard model, closed.
  yard->props.creations.clear();
  yard->Update(60.0f);
  EXPECT_EQ(yard->props.mesh, standard.get());
  EXPECT_EQ(yard->props.frame, 0u);
}

TEST_F(Shipyard, ShortOrdersLaunchWhenTheOpeningEndsOrAtCompletion) {
  const struct {
    unsigned seconds;
    float launch_after, launch_by;  // the elapsed time of the launch lies in (after, by]
  } cases[] = {{8, 4.0f, 4.25f}, {6, 3.75f, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s");
    ship_tmpl->create_unit.time = c.seconds;
    yard->props.creations.clear();
    yard->props.AddCreation(ship_tmpl, 1);
    yard->launched = 0;
    requests.clear();
    float at = -1.0f;
    for (float e = 0.0f; e <= float(c.seconds) && at < 0.0f; e += 0.25f) {
      FrameAt(e);
      if (!requests.empty()) at = e;
    }
    EXPECT_GT(at, c.launch_after);
    EXPECT_LE(at, c.launch_by);
  }

  // At 3 s the opening never ends: the production step launches the ship at completion.
  ship_tmpl->create_unit.time = 3;
  yard->props.creations.clear();
  yard->props.AddCreation(ship_tmpl, 1);
  yard->launched = 0;
  requests.clear();
  for (float e = 0.0f; e <= 3.0f; e += 0.25f) FrameAt(e);
  EXPECT_TRUE(requests.empty());
  yard->props.creation_resources[6] = 0.0f;
  for (float now : {2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) yard->DoWork(now);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(yard->props.creations.empty());
}

TEST_F(Shipyard, AShipWithoutLaunchAnimationShowsTheClosedYardAndLeavesOnce) {
  ship_tmpl->name = "orca";
  yard->props.AddCreation(ship_tmpl, 1);
  for (float e = 0.0f; e <= 40.0f; e += 0.5f) {
    EXPECT_EQ(FrameAt(e), 0) << e;
    EXPECT_EQ(yard->props.mesh, standard.get()) << e;
  }
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(Shipyard, AtTheUnitLimitTheShipWaitsInTheDock) {
  theGameServer().NetworkGameActive = true;
  yard->props.AddCreation(ship_tmpl, 1);
  Ship(yx + 2000, yy);  // one unit already
  thePlayerTable().records[0].unit_limit_count = -1;
  theGameOptions().MPUnitLimit = CountUnitsForLimit(0);
  float total = 0.0f;  // network games shorten the order
  yard->GetProductionProgress(false, &total);
  ASSERT_GT(total, 0.0f);
  FrameAt(0.95f * total);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(yard->lack[kLackPlacement], 2);
  EXPECT_EQ(yard->launched, 0);
  // Room for one more unit: the ship leaves.
  theGameOptions().MPUnitLimit += 1;
  FrameAt(0.97f * total);
  EXPECT_EQ(requests.size(), 1u);
  theGameServer().NetworkGameActive = false;
}

// The launch is not saved: a yard read back from its saved lines knows from the order's elapsed
// time whether its ship is out. Saved between the launch and the order's end, the order ends
// without a second ship; saved before the launch, the ship still comes once.
TEST_F(Shipyard, AnOrderReadBackKnowsWhetherItsShipIsOut) {
  theTemplateLists().Push(TEMPLATE_UNIT, ship_tmpl);
  for (const float savedAt : {20.0f, 37.0f}) {
    SCOPED_TRACE(testing::Message() << "saved at " << savedAt << " s of 40");
    const bool out = savedAt > 36.0f;
    requests.clear();
    yard->props.creations.clear();
    yard->launched = 0;
    yard->props.AddCreation(ship_tmpl, 1);
    FrameAt(savedAt);
    EXPECT_EQ(requests.size(), out ? 1u : 0u);
    std::string text;
    yard->Save(&text);
    yard->props.creations.clear();  // the saved yard is gone

    BShipyard* back = MakeYard(yx, yy);
    LoadSavedLines(back, text);
    ASSERT_EQ(back->props.creations.size(), 1u);
    back->RebaseTimers(10.0f + savedAt);
    EXPECT_EQ(back->launched, out ? 1 : 0);
    for (float e = savedAt; e < 40.0f; e += 0.5f) {
      back->props.creation_resources[6] = e;
      back->Update(10.0f + e);
    }
    // The production step ends the order.
    const float start = back->last_work_time + 1.0f;
    for (float now = start; now < start + 10.0f && !back->props.creations.empty(); now += 1.0f) back->DoWork(now);
    EXPECT_TRUE(back->props.creations.empty());
    EXPECT_EQ(requests.size(), 1u);
    yard = back;
  }
}

TEST_F(Shipyard, AShipInTheDockHoldsNewOrdersButNotOneUnderWay) {
  theTemplateLists().Push(TEMPLATE_UNIT, ship_tmpl);
  const int item = static_cast<int>(ship_tmpl->item_id);
  ShipUnit* parked = Ship(yx - 15, yy);
  yard->OnUnitTabClick(item, 0, 0);
  EXPECT_TRUE(yard->props.creations.empty());
  parked->SetPosition(yx + 2000, yy, 0, true, true);
  yard->OnUnitTabClick(item, 0, 0);
  ASSERT_EQ(yard->props.creations.size(), 1u);

  // Back in the dock: the order does not start, and what the nets delivered goes back.
  parked->SetPosition(yx - 15, yy, 0, true, true);
  yard->props.energy_received = 25.0f;
  const float energy = thePlayerTable().records[0].resources[RES_ENERGY];
  yard->DoWork(2.0f);
  EXPECT_EQ(yard->props.creation_resources[6], 0.0f);
  EXPECT_FLOAT_EQ(thePlayerTable().records[0].resources[RES_ENERGY], energy + 25.0f);
  yard->Update(2.0f);
  EXPECT_EQ(yard->props.mesh, standard.get());

  // An order under way goes on.
  yard->props.creation_resources[6] = 1.0f;
  yard->DoWork(3.0f);
  EXPECT_FLOAT_EQ(yard->props.creation_resources[6], 2.0f);
}

TEST_F(Shipyard, FactoriesSmokeOnlyWhileTheyProduce) {
  testsupport::NamedNodeModel light({}, {"Smoke", "Smoke01"}), airplane({}, {"Smoke01", "Smoke02"});
  auto* a = Make<BLightWeaponFactory>(0, Template(50, TEMPLATE_BUILDING));
  auto* b = Make<BAirplaneFactory>(0, Template(52, TEMPLATE_BUILDING));
  theEngineServices().SetEntityModel(a, light.anim.get());
  theEngineServices().SetEntityModel(b, airplane.anim.get());
  const struct {
    const char* what;
    uint32_t flags;
    bool queued, smoke;
  } cases[] = {
      {"working at an order", kEntityFlagAnimates, true, true},
      {"working, nothing queued", kEntityFlagAnimates, false, false},
      {"stopping at the cycle's end", kEntityFlagAnimates | kEntityFlagStopAnimAtCycleEnd, true, false},
      {"again at work", kEntityFlagAnimates, true, true},
      {"not working", 0, true, false},
  };
  for (BuildingBase* f : {static_cast<BuildingBase*>(a), static_cast<BuildingBase*>(b)}) {
    const testsupport::NamedNodeModel& model = f == a ? light : airplane;
    const char* first = f == a ? "Smoke" : "Smoke01";
    const char* second = f == a ? "Smoke01" : "Smoke02";
    f->state = Working;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << f->TypeId() << " " << c.what);
      f->props.flags = (f->props.flags & ~(kEntityFlagAnimates | kEntityFlagStopAnimAtCycleEnd)) | c.flags;
      f->props.creations.clear();
      if (c.queued) f->props.AddCreation(ship_tmpl, 1);
      f->Update(20.0f);
      EXPECT_EQ(model.Running(f, first), c.smoke);
      EXPECT_EQ(model.Running(f, second), c.smoke);
    }
  }
}

}  // namespace
