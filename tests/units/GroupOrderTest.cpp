// Group orders: planning against a scripted search, the formation and route moves, the group
// attack and boarding, the transport legs and the queue that steps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "objects/EntityWorldFixture.h"
#include "screens/UserPathOrders.h"
#include "gui/GroupHotkey.h"
#include "scenario/MissionServices.h"
#include "services/LogCapture.h"
#include "support/NodeModel.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitPath.h"
#include "scenario/UserPaths.h"

namespace {

std::string Hex8(uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

// The unit leaves the cargo in place: the exit search needs terrain.
bool Unload(EntityProps& p, int unitId) {
  for (auto it = p.cargo.begin(); it != p.cargo.end(); ++it)
    if (static_cast<int>((*it)->props.id) == unitId) {
      (*it)->props.transp_id = -1;
      p.cargo.erase(it);
      return true;
    }
  return false;
}

// A ground unit whose planning is scripted: a place search reaches every cell of the range map
// (clamped to it), and a move ends at once at its destination.
struct GroupProbe : UnitBase {
  void ComputeMoveRange() override { ++ranges; }
  bool FindMovePlace(int c, int d, int* x, int* y, int* slot) override {
    ++places;
    if (!placeOk) return false;
    const int cell = GetCellSize();
    *x = props.x + (std::clamp(c, 0, 100) - 50) * cell;
    *y = props.y + (std::clamp(d, 0, 100) - 50) * cell;
    if (*slot < 0) *slot = 0;
    return true;
  }
  UnitPath* MakePath(int x, int y, int) override {
    pathX = x;
    pathY = y;
    return new UnitPath();
  }
  int StartPathMove(float, UnitPath*, int enter) override {
    props.x = pathX;
    props.y = pathY;
    props.ap -= moveCost;
    enterId = enter;
    ++moves;
    return 0;
  }
  void FindApproachPlace(Entity* target, int* x, int* y, int* dir) override {
    *x = target->props.x - 30;
    *y = target->props.y;
    *dir = 0;
  }
  int FindTransporters() override { return props.transporter_list->Count(); }
  bool SendEntityOut(int unitId, Vec3*, int*, int*) override { return Unload(props, unitId); }
  void UpdateTurnMask() override {}
  void ScanAttackTargetsHere() override {}
  bool placeOk = true;
  int ranges = 0, places = 0, moves = 0, moveCost = 0, enterId = -2;
  int pathX = 0, pathY = 0;
};

// A building that notes the units it services and puts a unit down without terrain.
struct DepotProbe : Entity {
  void Recharge(int unitId, int) override { serviced.push_back(unitId); }
  bool SendEntityOut(int unitId, Vec3*, int*, int*) override { return Unload(props, unitId); }
  std::vector<int> serviced;
};

// An aircraft whose landing and take-off end at once.
struct AirProbe : AircraftUnit {
  bool CanLand() override { return air_status == kInTheAir; }
  bool CanTakeOff() override { return air_status == kLanded; }
  void Land() override { air_status = kLanded; }
  void TakeOff() override { air_status = kInTheAir; }
  void ComputeMoveRange() override {}
  bool FindMovePlace(int c, int d, int* x, int* y, int* slot) override {
    *x = props.x + (c - 50) * 6;
    *y = props.y + (d - 50) * 6;
    *slot = 0;
    return true;
  }
  UnitPath* MakePath(int x, int y, int) override {
    pathX = x;
    pathY = y;
    return new UnitPath();
  }
  int StartPathMove(float, UnitPath*, int) override {
    props.x = pathX;
    props.y = pathY;
    return 0;
  }
  bool SendEntityOut(int unitId, Vec3*, int*, int*) override {
    unloadedInTheAir = unloadedInTheAir || air_status == kInTheAir;
    return Unload(props, unitId);
  }
  int pathX = 0, pathY = 0;
  bool unloadedInTheAir = false;
};

// A straight leg along the grid from start to goal, one point per grid unit of the longer axis.
std::unique_ptr<PathPointList> StraightLeg(int x0, int y0, int x1, int y1) {
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  auto leg = std::make_unique<PathPointList>(0, n + 1);
  for (int i = 0; i <= n; ++i)
    leg->Push(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), 0.0f, 0.0f, false);
  return leg;
}

class GroupOrders : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    tank = UnitTemplateOf(26, MOVE_WHEEL, UNIT_HEAVY_GROUND);
    GroupOrder::LegSearchOverride() = [this](int domain, int x0, int y0, int x1, int y1, int moveType) {
      searches.push_back({domain, moveType});
      if (failLeg == static_cast<int>(searches.size()) - 1) return std::unique_ptr<PathPointList>();
      return StraightLeg(x0, y0, x1, y1);
    };
  }
  void TearDown() override {
    GroupOrder::LegSearchOverride() = nullptr;
    DeleteQueuedOrders(theLocalGroupOrders());
    DeleteQueuedOrders(theAutoMoveOrders());
    EntityWorld::TearDown();
  }
  UnitTemplate* UnitTemplateOf(int type, int move, int cls) {
    UnitTemplate* t = Template(type, TEMPLATE_UNIT);
    t->move_type = move;
    t->unit_type = cls;
    return t;
  }
  template <typename T = GroupProbe>
  T* Unit(int x, int y, UnitTemplate* t = nullptr) {
    T* u = Make<T>(0, t ? t : tank);
    u->props.x = x;
    u->props.y = y;
    u->props.ap = u->props.energy = 80;
    u->props.ap_per_turn = 80;
    u->props.ap_per_move = u->props.energy_per_move = 1;
    return u;
  }
  static TAIUnitList* ListOf(std::initializer_list<Entity*> units) {
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (Entity* e : units) list->AddWithValue(e, 1);
    return list;
  }
  // Steps until the order reports something other than running, at most n times.
  static int RunOrder(GroupOrder& o, int n = 200) {
    int r = 1;
    for (int i = 0; i < n && r == 1; ++i) r = o.Step();
    return r;
  }

  UnitTemplate* tank = nullptr;
  struct Search {
    int domain, moveType;
  };
  std::vector<Search> searches;
  int failLeg = -1;  // index of the search call that finds nothing
};

TEST_F(GroupOrders, DominantMoveTypeAndSearchDomain) {
  const struct {
    const char* what;
    std::vector<int> moves;
    int dominant, domain;
  } cases[] = {
      {"infantry and hover", {MOVE_INFANTRY, MOVE_HOVER}, 7, 2},
      {"hover then wheel", {MOVE_HOVER, MOVE_WHEEL}, 8, 2},
      {"tracked dominates", {MOVE_WHEEL, MOVE_CHAIN, MOVE_HOVER}, MOVE_CHAIN, 2},
      {"tracked first stops the scan", {MOVE_CHAIN, MOVE_HOVER}, MOVE_CHAIN, 2},
      {"ships with a small boat", {MOVE_SMALL_WATER, MOVE_WATER}, MOVE_WATER, 1},
      {"ship then small boat", {MOVE_WATER, MOVE_SMALL_WATER}, MOVE_WATER, 1},
      {"aircraft and hover only", {MOVE_AIR, MOVE_HOVER}, MOVE_HOVER, 0},
      {"a single small boat", {MOVE_SMALL_WATER}, MOVE_SMALL_WATER, 1},
  };
  for (const auto& c : cases) {
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (int m : c.moves) list->AddWithValue(Unit(0, 0, UnitTemplateOf(1, m, UNIT_LIGHT_GROUND)), 1);
    GroupOrder o(list, 0);
    EXPECT_EQ(o.GetDominantMoveType(), c.dominant) << c.what;
    EXPECT_EQ(o.domain, c.domain) << c.what;
  }
  GroupOrder empty(nullptr, 0);
  EXPECT_EQ(empty.GetDominantMoveType(), MOVE_STATIC);
}

TEST_F(GroupOrders, SetWaypointsKeepsTheLegsThatWereFound) {
  Entity* a = Unit(0, 0);
  Entity* b = Unit(24, 0);
  Entity* statue = Unit(48, 0, UnitTemplateOf(70, MOVE_STATIC, UNIT_STATIC));
  const int g = WorldToGrid(0);
  const int32_t wps[7] = {3, g + 4, g, g + 8, g, g + 12, g};
  const struct {
    int failLeg, result, routeEnd;
  } cases[] = {
      {0, 0, -1},      // the first leg fails: no route even though later legs would have one
      {2, 1, g + 8},   // the leg to waypoint 2 fails: the route ends at waypoint 1
      {-1, 2, g + 12},
  };
  for (const auto& c : cases) {
    searches.clear();
    failLeg = c.failLeg;
    GroupOrder o(ListOf({a, b, statue}), 0);
    EXPECT_EQ(o.GetUnitCount(), 2);  // the static unit left the order
    EXPECT_EQ(o.SetWaypoints(wps, false, -1), c.result);
    ASSERT_EQ(o.route != nullptr, c.routeEnd >= 0);
    EXPECT_EQ(o.type, GROUP_ORDER_MOVE);
    if (!o.route) continue;
    EXPECT_EQ(o.route->points[o.route->count - 1].x, c.routeEnd);
    // The legs meet at the waypoints without repeating them; the first leg leaves the centroid.
    EXPECT_EQ(o.route->points[0].x, WorldToGrid(12));
    EXPECT_EQ(o.route->count, c.routeEnd - WorldToGrid(12) + 1);
    EXPECT_EQ(searches[0].domain, 2);
    EXPECT_EQ(searches[0].moveType, MOVE_WHEEL);
  }
  GroupOrder o(ListOf({a, b}), 0);
  EXPECT_EQ(o.SetWaypoints(wps, true, -1), 2);
  EXPECT_EQ(o.route->points[0].x, g);  // from the lead
  EXPECT_EQ(o.BuildWaypointsWithStart(), (std::vector<int32_t>{4, g, WorldToGrid(0), g + 4, g, g + 8, g, g + 12, g}));
}

TEST_F(GroupOrders, MoveToAHarbourEndsAtItsBerth) {
  testsupport::NamedNodeModel harbour({{"_waterpos", Vec3{40.0f, -16.0f, 0.0f}}});
  Entity* berth = Make(0, Template(65, TEMPLATE_BUILDING));
  berth->props.mesh = harbour.anim.get();
  Entity* boat = Unit(0, 0, UnitTemplateOf(1, MOVE_SMALL_WATER, UNIT_WATER));
  const int g = WorldToGrid(0);
  const int32_t wps[3] = {1, g + 20, g + 20};
  GroupOrder o(ListOf({boat}), 0);
  EXPECT_EQ(o.SetWaypoints(wps, true, static_cast<int>(berth->props.id)), 2);
  EXPECT_EQ(o.waypoints[1], g + 25);
  EXPECT_EQ(o.waypoints[2], g + 18);
  EXPECT_EQ(searches.back().domain, 1);
  berth->props.mesh = nullptr;
}

TEST_F(GroupOrders, FormationKeepsTheSquare) {
  GroupProbe* u[4] = {Unit(0, 0), Unit(30, 0), Unit(0, 30), Unit(30, 30)};
  for (GroupProbe* p : u) p->moveCost = 10;
  const int g = WorldToGrid(15);
  const int32_t wps[3] = {1, g + 40, g};
  GroupOrder o(ListOf({u[0], u[1], u[2], u[3]}), 0);
  ASSERT_EQ(o.SetWaypoints(wps, false, -1), 2);
  EXPECT_EQ(o.Step(), 1);
  // Reach 80 move steps: the first route point beyond 80 >> 3 = 10 grid units from the centre.
  EXPECT_EQ(o.target_x, GridToWorld(g + 11));
  EXPECT_EQ(o.target_y, GridToWorld(g));
  EXPECT_EQ(RunOrder(o), 2);
  for (GroupProbe* p : u) {  // every unit moved once, by the same vector
    EXPECT_EQ(p->moves, 1);
    EXPECT_EQ(p->props.x - u[0]->props.x, p == u[1] || p == u[3] ? 30 : 0);
    EXPECT_EQ(p->props.y - u[0]->props.y, p == u[2] || p == u[3] ? 30 : 0);
  }
  EXPECT_NEAR(u[0]->props.x + 15, o.target_x, 3);
  EXPECT_EQ(o.route, nullptr);

  // Nobody can move: the first pass moves nobody and finishes the order.
  for (GroupProbe* p : u) p->placeOk = false;
  GroupOrder stuck(ListOf({u[0], u[1]}), 0);
  ASSERT_EQ(stuck.SetWaypoints(wps, false, -1), 2);
  EXPECT_EQ(RunOrder(stuck), 2);
  EXPECT_EQ(u[0]->places + u[1]->places, 2 + 2);  // one search each in the first order's last pass
}

TEST_F(GroupOrders, RouteMoveKeepsBehindTheUnitAhead) {
  tank->projection = std::make_unique<UnitProjection>();
  tank->projection->width = tank->projection->depth = 20;
  GroupProbe* lead = Unit(0, 0);
  GroupProbe* second = Unit(-24, 0);
  const int g = WorldToGrid(0);
  const int32_t wps[3] = {1, g + 40, g};
  GroupOrder o(ListOf({lead, second}), 0);
  ASSERT_EQ(o.SetWaypoints(wps, true, -1), 2);
  lead->moveCost = 75;  // one move, then the lead has too little left to leave its cell
  LogCapture tai;
  EXPECT_EQ(o.Step(), 1);  // route start: the nearer unit first
  EXPECT_EQ(o.ordered->Get(0), lead);
  for (int i = 0; i < 10 && second->moves == 0; ++i) EXPECT_EQ(o.Step(), 1);
  EXPECT_EQ(lead->moves, 1);
  ASSERT_EQ(second->moves, 1);
  // Spacing (int)(1.2 x (20 + 20)) = 48: the second unit heads for the first route point within
  // 48 >> 3 = 6 grid units of the lead's move target, short of the point the lead is heading to.
  const int q = WorldToGrid(lead->rt_dest_x);
  const int target = second->tai_last_path_point + second->tai_path_advance;
  EXPECT_EQ(o.route->points[target].x, q - 5);
  EXPECT_LT(target + 1, lead->tai_last_path_point + lead->tai_path_advance);
  EXPECT_LT(second->rt_dest_x, lead->rt_dest_x);
  EXPECT_NE(tai.Text().find(" inter_units_distance : t26 --> t26 : 48"), std::string::npos);
  EXPECT_NE(tai.Text().find(" unit t26 is moving to"), std::string::npos);
  tank->projection.reset();
}

TEST_F(GroupOrders, RouteMoveFinishesWhenAllAreSpentOrArrived) {
  const int g = WorldToGrid(0);
  {
    // Spent before the route's end, with no move in the pass: finished.
    GroupProbe* u = Unit(0, 0);
    u->props.ap = 0;
    const int32_t wps[3] = {1, g + 40, g};
    GroupOrder o(ListOf({u}), 0);
    ASSERT_EQ(o.SetWaypoints(wps, true, -1), 2);
    EXPECT_EQ(RunOrder(o), 2);
    EXPECT_EQ(u->moves, 0);
  }
  {
    // A single-point route: arrival is tai_last_path_point 1, so 0 is not arrived.
    GroupProbe* u = Unit(0, 0);
    GroupOrder o(ListOf({u}), 0);
    o.type = GROUP_ORDER_MOVE;
    o.follow_route = 1;
    o.route = std::make_unique<PathPointList>(0, 4);
    o.route->Push(g, g, 0, 0, false);
    u->tai_last_path_point = 0;
    EXPECT_EQ(o.Step(), 1);
    EXPECT_TRUE(o.prepared);
    u->tai_last_path_point = 1;
    o.prepared = 0;
    EXPECT_EQ(o.Step(), 2);
  }
  {
    // A unit standing on its route point: no division by its zero distance.
    GroupProbe* u = Unit(GridToWorld(g + 2), GridToWorld(g));
    const int32_t wps[3] = {1, g + 2, g};
    GroupOrder o(ListOf({u}), 0);
    ASSERT_EQ(o.SetWaypoints(wps, false, -1), 2);
    o.follow_route = 1;
    u->tai_last_path_point = 0;
    EXPECT_EQ(o.Step(), 1);
    EXPECT_EQ(o.Step(), 1);
    EXPECT_EQ(o.move_dx, 0);
    EXPECT_EQ(o.move_dy, 0);
    EXPECT_EQ(u->moves, 0);
  }
}

TEST_F(GroupOrders, AttackSortsByNetAttackAndEndsAfterAPassWithoutShots) {
  UnitTemplate* enemyT = UnitTemplateOf(26, MOVE_WHEEL, UNIT_HEAVY_GROUND);
  Entity* enemy = Make(1, enemyT);
  enemy->props.x = 60;
  GroupProbe* strong = Unit(0, 0);
  GroupProbe* none = Unit(0, 9);
  GroupProbe* weak = Unit(0, 18);
  strong->props.attack[UNIT_HEAVY_GROUND] = 10;
  weak->props.attack[UNIT_HEAVY_GROUND] = 1;
  GroupOrder o(ListOf({weak, none, strong}), 0);
  o.SetTargetObject(GROUP_ORDER_ATTACK, static_cast<int>(enemy->props.id));
  EXPECT_EQ(o.Step(), 1);
  ASSERT_EQ(o.ordered->Count(), 2);  // the unit without an attack on the class is not sorted
  EXPECT_EQ(o.ordered->Get(0), strong);
  // Nobody can hit the target from where it stands: the pass runs to index 2 and ends the order.
  EXPECT_EQ(o.Step(), 1);
  EXPECT_EQ(o.Step(), 1);
  EXPECT_EQ(o.Step(), 1);  // index 2, past the sorted units
  EXPECT_EQ(o.cursor, 3);
  EXPECT_EQ(o.Step(), 2);
  EXPECT_EQ(strong->moves + weak->moves, 0);

  // The weights: 120 / (exp(1 - a / 10) + 1), at least 4.
  const struct {
    int attack, weight;
  } weights[] = {{10, 60}, {0, 32}, {-200, 4}};
  for (const auto& w : weights) {
    enemy->props.armor_base = 0;
    strong->props.attack[UNIT_HEAVY_GROUND] = w.attack;
    GroupOrder one(ListOf({strong}), 0);
    one.SetTargetObject(GROUP_ORDER_ATTACK, static_cast<int>(enemy->props.id));
    one.Step();
    if (w.attack == 0) {
      EXPECT_EQ(one.ordered->Count(), 0);
      // The weight of a zero net attack from a unit that has an attack value.
      EXPECT_EQ(static_cast<int>(std::max(120.0f / (std::exp(1.0f) + 1.0f), 4.0f)), w.weight);
      continue;
    }
    ASSERT_EQ(one.ordered->Count(), 1);
    const int a = AttackInterface::GetCurrentNetAttack(strong, enemy);
    const int expect = static_cast<int>(std::max(120.0f / (std::exp(1.0f - a / 10.0f) + 1.0f), 4.0f));
    EXPECT_EQ(one.ordered->GetValue(0), expect);
    EXPECT_EQ(a, w.attack);
    EXPECT_EQ(expect, w.weight);
  }
}

TEST_F(GroupOrders, BoardingIsOnePassAndSkipsUnitsTheCarrierCannotTake) {
  Entity* carrier = Make(0, UnitTemplateOf(9, MOVE_WHEEL, UNIT_HEAVY_GROUND));
  carrier->props.x = 90;
  GroupProbe* near = Unit(60, 0);
  GroupProbe* far = Unit(0, 0);
  near->props.transporter_list->Add(carrier);
  GroupOrder o(ListOf({far, near}), 0);
  o.SetTargetObject(GROUP_ORDER_BOARD, static_cast<int>(carrier->props.id));
  EXPECT_EQ(RunOrder(o), 2);
  EXPECT_EQ(near->moves, 1);
  EXPECT_EQ(near->enterId, static_cast<int>(carrier->props.id));
  EXPECT_EQ(near->props.x, 60);  // the approach place, 30 before the carrier
  EXPECT_EQ(far->moves, 0);
}

TEST_F(GroupOrders, LoadLegEntersAtOnceWhenNearTheBuilding) {
  UnitTemplate* depotT = Template(57, TEMPLATE_BUILDING);
  for (UnitTemplate* t : {depotT, tank}) {
    t->projection = std::make_unique<UnitProjection>();
    t->projection->width = t->projection->depth = 20;
  }
  Entity* depot = Make(0, depotT);
  depot->props.cargo_capacity = depot->props.cargo_free = 100;
  GroupProbe* truck = Unit(6, 0);
  GroupOrder o(ListOf({truck}), 0);
  o.SetTargetPoint(GROUP_ORDER_LOAD_LEG, 0, 0, static_cast<int>(depot->props.id));
  o.phase_load_turn = 1;
  LogCapture tai;
  EXPECT_EQ(o.Step(), 1);  // load-turn start
  EXPECT_EQ(o.Step(), 1);
  EXPECT_EQ(Trace("GameServer::GoInside"),
            (std::vector<std::string>{"GameServer::GoInside " + Hex8(truck->props.id) + " " +
                                      Hex8(depot->props.id) + " 1"}));
  EXPECT_EQ(truck->moves, 0);
  EXPECT_TRUE(o.phase_inside);
  EXPECT_NE(tai.Text().find(" LoadTurn : actual unit : 0"), std::string::npos);
  tank->projection.reset();
}

// A ground transporter on a user path's load leg, stepped by the queue: it enters the building,
// stays in the leg while it takes over the building's cargo, is serviced and goes out again.
TEST_F(GroupOrders, ALoadLegFillsServicesAndSendsOutAGroundTransporter) {
  UnitTemplate* depotT = Template(57, TEMPLATE_BUILDING);
  depotT->cargo[0] = 200;
  UnitTemplate* crateT = UnitTemplateOf(5, MOVE_WHEEL, UNIT_LIGHT_GROUND);
  crateT->cargo[1] = 20;
  UnitTemplate* truckT = UnitTemplateOf(9, MOVE_WHEEL, UNIT_HEAVY_GROUND);
  truckT->cargo[0] = 60;
  truckT->cargo[1] = 40;
  for (UnitTemplate* t : {depotT, truckT}) {
    t->projection = std::make_unique<UnitProjection>();
    t->projection->width = t->projection->depth = 20;
  }
  auto* depot = Make<DepotProbe>(0, depotT);
  depot->RecalcAttributes();
  const int depotId = static_cast<int>(depot->props.id);
  std::vector<Entity*> crates;
  for (int i = 0; i < 2; ++i) {
    crates.push_back(Unit(0, 0, crateT));
    ASSERT_TRUE(crates.back()->GoInside(depotId, true));
  }
  GroupProbe* truck = Unit(6, 0, truckT);
  truck->RecalcAttributes();
  auto* leg = new GroupOrder(ListOf({truck}), 0);
  leg->SetTargetPoint(GROUP_ORDER_LOAD_LEG, 0, 0, depotId);
  leg->phase_load_turn = 1;
  theLocalGroupOrders().Push(leg);
  bool insideInTheLeg = false;
  for (int i = 0; i < 50 && theLocalGroupOrders().GetCount() > 0; ++i) {
    theLocalGroupOrders().Update(nullptr);
    if (truck->props.transp_id == depotId && theLocalGroupOrders().GetCount() > 0)
      insideInTheLeg = insideInTheLeg || leg->IsActiveMember(truck);
  }
  EXPECT_TRUE(insideInTheLeg);
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);  // the leg finished
  EXPECT_EQ(depot->serviced, std::vector<int>{static_cast<int>(truck->props.id)});
  EXPECT_EQ(truck->props.transp_id, -1);
  EXPECT_EQ(truck->props.cargo, crates);
  EXPECT_TRUE(depot->props.cargo.empty());
  for (UnitTemplate* t : {depotT, truckT}) t->projection.reset();
}

TEST_F(GroupOrders, UnloadLegUnloadsEveryTransporter) {
  UnitTemplate* planeT = UnitTemplateOf(23, MOVE_AIR, UNIT_AIR);
  AirProbe* landed = Unit<AirProbe>(300, 0, planeT);
  landed->air_status = AircraftUnit::kLanded;
  AirProbe* flying = Unit<AirProbe>(300, 60, planeT);
  GroupProbe* truck = Unit(3, 3);  // already at the unload point
  testsupport::NamedNodeModel model({});
  for (Entity* t : {static_cast<Entity*>(landed), static_cast<Entity*>(flying), static_cast<Entity*>(truck)}) {
    Entity* cargo = Unit(0, 0);
    cargo->props.transp_id = static_cast<int>(t->props.id);
    t->props.cargo.push_back(cargo);
    t->props.mesh = model.anim.get();  // a carrier without a model has nowhere to put units down
  }
  GroupOrder o(ListOf({truck, flying, landed}), 0);
  o.SetTargetPoint(GROUP_ORDER_UNLOAD_LEG, 0, 0, 0);
  o.phase_load_turn = 1;
  LogCapture tai;
  EXPECT_EQ(o.Step(), 1);
  ASSERT_EQ(o.ordered->Count(), 3);
  EXPECT_EQ(o.ordered->Get(0), landed);
  EXPECT_EQ(o.ordered->Get(1), flying);
  EXPECT_EQ(o.ordered->Get(2), truck);
  EXPECT_EQ(RunOrder(o), 2);
  for (Entity* t : {static_cast<Entity*>(landed), static_cast<Entity*>(flying), static_cast<Entity*>(truck)}) {
    EXPECT_EQ(Trace(("GameServer::SendEntityOut " + Hex8(t->props.id)).c_str()).size(), 1u);
  }
  // The landed aircraft took off after unloading; the flying one landed at the point first.
  EXPECT_EQ(landed->air_status, AircraftUnit::kInTheAir);
  EXPECT_EQ(std::abs(flying->props.x) < 9 && std::abs(flying->props.y) < 9, true);
  EXPECT_NE(tai.Text().find(" Inside phase : actual unit : 2"), std::string::npos);
  EXPECT_FALSE(landed->unloadedInTheAir || flying->unloadedInTheAir);
  for (Entity* t : {static_cast<Entity*>(landed), static_cast<Entity*>(flying), static_cast<Entity*>(truck)}) {
    EXPECT_TRUE(t->props.cargo.empty());
    t->props.mesh = nullptr;
  }
}

// ---- The queue ----

class GroupQueue : public GroupOrders {};

TEST_F(GroupQueue, GrowsByFiveAndStepsRoundRobin) {
  GroupOrderQueue q;
  EXPECT_EQ(q.capacity, 5);
  std::vector<GroupOrder*> orders;
  for (int i = 0; i < 10; ++i) {
    orders.push_back(new GroupOrder(nullptr, i % 3));
    q.Push(orders.back());
    if (i == 3) {
      EXPECT_EQ(q.capacity, 5);
    }
    if (i == 4) {
      EXPECT_EQ(q.capacity, 10);
    }
  }
  EXPECT_EQ(q.capacity, 15);
  EXPECT_EQ(q.IndexOf(orders[7]), 7);
  EXPECT_EQ(q.GetAt(10), nullptr);
  // RemoveById takes the first of the orders with that id only.
  q.RemoveById(1);
  EXPECT_EQ(q.IndexOf(orders[1]), -1);
  EXPECT_EQ(q.FindById(1), orders[4]);
  delete orders[1];
  DeleteQueuedOrders(q);
  EXPECT_EQ(q.GetCount(), 0);
  EXPECT_EQ(q.IndexOf(orders[0]), -1);
}

TEST_F(GroupQueue, FinishedOrdersLeaveAndTheCursorStaysOnTheNext) {
  GroupOrderQueue q;
  // Orders of a running move: a formation whose units have nowhere to go still starts.
  auto running = [&] {
    GroupProbe* u = Unit(0, 0);
    auto* o = new GroupOrder(ListOf({u}), 0);
    const int32_t wps[3] = {1, WorldToGrid(0) + 30, WorldToGrid(0)};
    o->SetWaypoints(wps, false, -1);
    return o;
  };
  GroupOrder* first = running();
  GroupOrder* third = running();
  q.Push(first);
  q.Push(new GroupOrder(nullptr, 2));  // finishes at its first step
  q.Push(third);
  GroupOrder* stepped = nullptr;
  EXPECT_EQ(q.Update(&stepped), 1);
  EXPECT_EQ(stepped, first);
  EXPECT_EQ(q.Update(&stepped), 2);
  EXPECT_EQ(q.GetCount(), 2);
  EXPECT_EQ(q.GetAt(static_cast<uint16_t>(q.current)), third);
  DeleteQueuedOrders(q);

  q.Push(new GroupOrder(nullptr, 1));
  // Clearing leaves the cursor past the end: the next call wraps it and steps nothing.
  EXPECT_EQ(q.Update(nullptr), 1);
  EXPECT_EQ(q.GetCount(), 1);
  EXPECT_EQ(q.Update(nullptr), 2);
  EXPECT_EQ(q.GetCount() + q.current, 0);
  EXPECT_EQ(q.Update(&stepped), 2);
  EXPECT_EQ(stepped, nullptr);
}

TEST_F(GroupQueue, UserPathsGiveTheWayBackAndKeepTheUnits) {
  const int g = WorldToGrid(0);
  const float bx = static_cast<float>(GridToWorld(g + 10)), cx = static_cast<float>(GridToWorld(g + 20));
  auto point = [](float x, int flags) {
    auto* p = new UserPathPoint();
    p->x = x;
    p->flags = flags;
    return p;
  };
  UserPath there, other;
  there.points = {point(0, 0), point(bx, 0), point(cx, kPathPointReturn)};
  other.points = {point(0, 0), point(cx, kPathPointReturn)};
  theUserPaths().paths = {&there, &other};
  GroupProbe* u = Unit(GridToWorld(g + 20), 0);
  GroupProbe* elsewhere = Unit(0, 300);
  // A finished forward order (type 0 finishes at once) of the path whose last point returns.
  auto* forward = new GroupOrder(ListOf({u}), 0);
  there.groups.push_back(forward);
  theLocalGroupOrders().Push(forward);
  // An order in the pending queue that also holds the unit.
  auto* pending = new GroupOrder(ListOf({u, elsewhere}), 0);
  pending->type = GROUP_ORDER_MOVE;
  theAutoMoveOrders().Push(pending);

  EXPECT_EQ(theLocalGroupOrders().Update(nullptr), 2);
  EXPECT_TRUE(there.groups.empty());
  ASSERT_EQ(there.return_groups.size(), 1u);
  GroupOrder* back = there.return_groups[0];
  EXPECT_EQ(theLocalGroupOrders().GetAt(0), back);
  // Back from the point nearest to the unit (2), in reverse: the points before it, 1 and 0.
  EXPECT_EQ(back->waypoints, (std::vector<int32_t>{2, g + 10, g, g, g}));
  // The other path did not hold the order: the re-issued order keeps its unit, which leaves the
  // view's pending order for it.
  EXPECT_EQ(back->GetUnitCount(), 1);
  EXPECT_FALSE(pending->IsActiveMember(u));
  EXPECT_TRUE(pending->IsActiveMember(elsewhere));

  // A path without a return point: the units leave every group order.
  pending->AddUnit(u);
  UserPath oneWay;
  oneWay.points = {point(0, 0), point(bx, 0)};
  theUserPaths().paths = {&oneWay};
  auto* done = new GroupOrder(ListOf({u}), 0);
  oneWay.groups.push_back(done);
  DeleteQueuedOrders(theLocalGroupOrders());
  theLocalGroupOrders().Push(done);
  theLocalGroupOrders().Push(new GroupOrder(ListOf({u, elsewhere}), 5));
  theLocalGroupOrders().GetAt(1)->type = GROUP_ORDER_MOVE;
  EXPECT_EQ(theLocalGroupOrders().Update(nullptr), 2);
  EXPECT_FALSE(pending->IsActiveMember(u));
  EXPECT_FALSE(theLocalGroupOrders().GetAt(0)->IsActiveMember(u));
  EXPECT_TRUE(theLocalGroupOrders().GetAt(0)->IsActiveMember(elsewhere));
  theUserPaths().Clear();
}

TEST_F(GroupQueue, ControlGroupsAndLeavingTheGroupOrders) {
  GroupProbe* a = Unit(0, 0);
  GroupProbe* b = Unit(30, 0);
  GroupOrderQueue& groups = *thePlayerTable().records[0].group_orders;
  theViewInput().SelectedEntity = a;
  a->next_selected = b;
  GroupHotkey(3, true, false);
  a->next_selected = nullptr;
  GroupHotkey(3, true, false);  // replaces the group
  ASSERT_EQ(groups.GetCount(), 1);
  EXPECT_EQ(groups.GetAt(0)->id, 3);
  EXPECT_EQ(groups.GetAt(0)->type, GROUP_ORDER_NONE);
  EXPECT_EQ(groups.GetAt(0)->GetUnitCount(), 1);
  theViewInput().SelectedEntity = b;
  GroupHotkey(3, false, false);
  EXPECT_EQ(theViewInput().SelectedEntity, a);
  RemoveUnitFromControlGroups(a);
  EXPECT_EQ(groups.GetAt(0)->GetUnitCount(), 0);
  DeleteQueuedOrders(groups);

  // Leaving the queued orders also leaves the pass, and the cursor stays on the same next unit.
  auto* pending = new GroupOrder(ListOf({a, b}), 0);
  pending->ordered = std::unique_ptr<TAIUnitList>(ListOf({a, b}));
  pending->cursor = 1;
  theAutoMoveOrders().Push(pending);
  RemoveUnitFromPathGroups(a);
  EXPECT_EQ(pending->GetUnitCount(), 1);
  EXPECT_EQ(pending->ordered->Count(), 1);
  EXPECT_EQ(pending->cursor, 0);
  EXPECT_EQ(pending->ordered->Get(pending->cursor), b);
}

}  // namespace
