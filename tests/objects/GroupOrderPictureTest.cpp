// Group orders on the demo isle, for a person to look at: tanks and infantry moving in formation
// over two turns (build/test-output/units/group_*.png), and a user path whose transporter loads
// at a factory and unloads at the path's other end (units/transport.log, the tai.log of the run).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "ai/TAIUnitList.h"
#include "buildings/BuildingClasses.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "gui/UserPath.h"
#include "screens/UserPathOrders.h"
#include "services/LogCapture.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"
#include "units/UnitClasses.h"
#include "scenario/UserPaths.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

constexpr float kStep = 0.1f;

class GroupOrdersOnIsle : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses([] {
          RegisterUnitClasses();
          RegisterBuildingClasses();
        }))
      return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    theFrameClock().gameTime = now;
    thePlayerTable().records[0].AllocAIBuffers();  // the mission start gives the players their work buffers
  }
  void TearDown() override {
    DeleteQueuedOrders(theAutoMoveOrders());
    DeleteQueuedOrders(theLocalGroupOrders());
    theFrameRequests().autoMove = false;
    theUserPaths().Clear();
    IsleScene::TearDown();
    theGameStateStruct() = GameStateStruct();
  }
  UnitBase* Place(const char* name, int x, int y) {
    auto* u = dynamic_cast<UnitBase*>(PlaceOnIsle(name, 0, x, y, 0));
    EXPECT_NE(u, nullptr) << name;
    if (!u) return nullptr;
    u->BindPlayerWorkBuffers();
    // Enough for a long leg each turn.
    u->props.ap_per_turn = u->props.ap = 1000;
    u->props.ap_per_move = 1;
    u->props.energy = u->props.energy_max = 2000;
    u->props.energy_per_move = 1;
    return u;
  }
  // Frames of the entity pass and the queue until the queue is empty or the time runs out.
  void Run(GroupOrderQueue& queue, float seconds) {
    for (const float end = now + seconds; now < end && queue.GetCount() > 0;) {
      now += kStep;
      theFrameClock().gameTime = now;
      UpdateEntities(now);
      queue.Update(nullptr);
    }
  }
  // A new turn of the local alliance: points back, and the user-path orders start their phase
  // afresh, as the turn change does.
  void NewTurn(const std::vector<UnitBase*>& units) {
    // The service at the factory recomputes the attributes: give the long legs' points again.
    for (UnitBase* u : units) {
      u->props.ap_per_turn = u->props.ap = 1000;
      u->props.energy = 2000;
    }
    for (int i = 0; i < theLocalGroupOrders().GetCount(); ++i)
      theLocalGroupOrders().GetAt(static_cast<uint16_t>(i))->Cancel();
  }
  void Write(const std::string& name, const std::vector<uint32_t>& pic) {
    ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/" + name, kSceneW, kSceneH, pic.data()));
  }
  static void Select(const std::vector<UnitBase*>& units) {
    theViewInput().SelectedEntity = units.front();
    for (size_t i = 0; i + 1 < units.size(); ++i) units[i]->next_selected = units[i + 1];
  }
  static void Centre(const std::vector<UnitBase*>& units, int* x, int* y) {
    *x = *y = 0;
    for (UnitBase* u : units) {
      *x += u->props.x;
      *y += u->props.y;
    }
    *x /= static_cast<int>(units.size());
    *y /= static_cast<int>(units.size());
  }
  float now = 3000.0f;
};

TEST_F(GroupOrdersOnIsle, TanksAndInfantryMoveInFormationOverTwoTurns) {
  const int x0 = IsleX(56), y0 = IsleY(64);
  std::vector<UnitBase*> group = {Place("demo_tank", x0, y0), Place("demo_tank", x0 + 96, y0),
                                  Place("demo_tank", x0, y0 + 96), Place("lightinfantry", x0 + 96, y0 + 96),
                                  Place("lightinfantry", x0 + 48, y0 + 48)};
  for (UnitBase* u : group) ASSERT_NE(u, nullptr);
  int cx = 0, cy = 0;
  Centre(group, &cx, &cy);
  const int dx = group[1]->props.x - group[0]->props.x, dy = group[2]->props.y - group[0]->props.y;

  const float h = grid->height_at(float(cx), float(cy));
  const Vec3 target = {float(cx + 220), h, float(cy + 40)};
  const Vec3 eye = {target.x, h + 520.0f, target.z - 400.0f};
  const std::vector<uint32_t> start = Draw(eye, target, true, now);
  Write("group_00.png", start);

  for (int turn = 0; turn < 2; ++turn) {
    NewTurn(group);
    Select(group);
    const float point[3] = {float(IsleX(78 + 26 * turn)), 0.0f, float(y0 + 48)};
    ASSERT_GT(OrderSelectionMove(point, false), 0) << "turn " << turn;
    EXPECT_TRUE(theFrameRequests().autoMove);
    Run(theAutoMoveOrders(), 120.0f);
    EXPECT_EQ(theAutoMoveOrders().GetCount(), 0) << "turn " << turn;
    int nx = 0, ny = 0;
    Centre(group, &nx, &ny);
    EXPECT_GT(nx, cx + 20) << "turn " << turn;  // the group went east
    cx = nx;
    cy = ny;
    char name[32];
    std::snprintf(name, sizeof name, "group_%02d.png", turn + 1);
    Write(name, Draw(eye, target, true, now));
  }
  // The tanks kept their places relative to each other within a few cells.
  EXPECT_NEAR(group[1]->props.x - group[0]->props.x, dx, 12);
  EXPECT_NEAR(group[2]->props.y - group[0]->props.y, dy, 12);
  // A known pixel: where the first tank stood, the picture changed when it left.
  const std::vector<uint32_t> end = Draw(eye, target, true, now);
  int sx = 0, sy = 0;
  ASSERT_TRUE(testsupport::ScreenPoint({float(x0), grid->height_at(float(x0), float(y0)) + 4.0f, float(y0)}, kSceneW,
                                       kSceneH, &sx, &sy));
  EXPECT_NE(start[size_t(sy) * kSceneW + size_t(sx)] & 0xFFFFFF, end[size_t(sy) * kSceneW + size_t(sx)] & 0xFFFFFF);
}

TEST_F(GroupOrdersOnIsle, ATransporterLoadsAtTheFactoryAndUnloadsAtThePoint) {
  const int fx = IsleX(88), fy = IsleY(60);
  Entity* factory = PlaceOnIsle("LightWeaponFactory", 0, fx, fy, 0);
  ASSERT_NE(factory, nullptr);
  // The factory's store of units to pick up.
  factory->props.cargo_capacity = factory->props.cargo_free = 200;
  std::vector<Entity*> cargo;
  for (int i = 0; i < 14; ++i) {
    Entity* soldier = PlaceOnIsle("lightinfantry", 0, fx - 90, fy + 60 + 6 * i, 0);
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(soldier->GoInside(static_cast<int>(factory->props.id), true)) << i;
    cargo.push_back(soldier);
  }
  const int ux = IsleX(60), uy = IsleY(72);
  // An aircraft: a ground transporter entering a building leaves every group order.
  UnitBase* crux = Place("crux", ux + 12, uy);
  ASSERT_NE(crux, nullptr);
  ASSERT_GT(crux->props.cargo_capacity, 0);

  // Unload point, return point | factory (load), return point: a shuttle.
  auto* unload = new UserPathPoint();
  auto* load = new UserPathPoint();
  unload->flags = kPathPointUnload | kPathPointReturn;
  unload->x = float(ux);
  unload->z = float(uy);
  load->flags = kPathPointLoad | kPathPointReturn;
  load->x = float(fx);
  load->z = float(fy);
  load->building_id = static_cast<int>(factory->props.id);
  UserPath path;
  path.points = {unload, load};
  theUserPaths().paths = {&path};

  auto capture = std::make_unique<LogCapture>();
  auto* units = new TAIUnitList(TAIUnitList::kWithValues);
  units->AddWithValue(crux, 1);
  ASSERT_GT(AssignUserPath(units, &path, false, nullptr, nullptr, true), 0);
  ASSERT_EQ(path.groups.size(), 1u);
  EXPECT_EQ(path.groups[0]->type, GROUP_ORDER_LOAD_LEG);

  // Turn after turn until the way back has been issued and the cargo is out again.
  bool loaded = false, unloaded = false;
  for (int turn = 0; turn < 8 && !unloaded; ++turn) {
    NewTurn({crux});
    for (const float end = now + 60.0f; now < end && !unloaded;) {
      now += kStep;
      theFrameClock().gameTime = now;
      UpdateEntities(now);
      theLocalGroupOrders().Update(nullptr);
      loaded = loaded || crux->props.cargo.size() >= 12;
      unloaded = loaded && crux->props.cargo.empty() && !path.return_groups.empty();
    }
  }
  capture.reset();  // closes the channels: the tai.log file is complete
  std::string tai;
  {
    std::ifstream in(dir.path() + "/logs/tai.log");
    tai.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::ofstream(testsupport::TestOutputDir("units") + "/transport.log") << tai;
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(unloaded);
  EXPECT_NE(tai.find("\n unit crux is moving to"), std::string::npos);
  EXPECT_NE(tai.find("\n LoadTurn : actual unit : 0"), std::string::npos);
  EXPECT_NE(tai.find("\n Inside phase : actual unit : 0"), std::string::npos);
  // Unloaded near the point of the path.
  EXPECT_LT(std::abs(crux->props.x - ux) + std::abs(crux->props.y - uy), 120);
}

}  // namespace
