// The tactical AI's real-time steps on hand-filled range maps and place grids: path following,
// the waits on an order, the place search of a unit that never attacks, the enemy search, the
// choice of attacking where the unit stands and the two place rankings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/TAICommandState.h"
#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "objects/EntityWorldFixture.h"
#include "services/CLogManager.h"
#include "units/PathPointList.h"
#include "units/RangeMap.h"
#include "units/RangePlanning.h"
#include "units/RangeSearch.h"
#include "units/UnitBase.h"
#include "units/UnitRealTime.h"
#include "units/VehicleUnit.h"
#include "units/RangeTestSupport.h"
#include "units/UnitPath.h"
#include "objects/EntityFlags.h"

namespace {

constexpr int kAt = 240;  // the unit stands here; cells are 3 units, cell 50 is kAt

std::string g_log;
void Capture(const char* text) { g_log += text; }

// Every cell reports a reach record; the place ratings and the attack scan are counted.
class StepUnit : public UnitBase {
 public:
  ReachInfo* GetReachInfoAtCell(int, int) override {
    auto* r = new ReachInfo;
    r->dir_mask = 0xFF;
    for (int s = 0; s < 8; ++s) r->ap_left[s] = 40, r->energy_left[s] = 40;
    return r;
  }
  int EvaluatePlaceForTargets(const Vec3*, int, int, int, int, int, TAIUnitList*, TAIUnitList*, int,
                              PlaceRating*) override {
    ++for_targets;
    return 0;
  }
  int EvaluatePlaceForCell(const Vec3* pos, int marks, int dir, int a, int b, int c, TAIUnitList* enemies,
                           TAIUnitList* allies, PlaceRating* out) override {
    ++for_cell;
    return UnitBase::EvaluatePlaceForCell(pos, marks, dir, a, b, c, enemies, allies, out);
  }
  void ScanAttackTargetsHere() override {
    props.attackable_list->Clear();
    if (in_reach) props.attackable_list->Add(in_reach);
  }
  // The first candidate takes every attack.
  void ChooseTargets(TAIUnitList*, int attacks, TAIUnitList* candidates) override {
    targets->Clear();
    if (attacks > 0 && candidates && candidates->Count()) targets->AddWithValue(candidates->Get(0), attacks);
  }
  int for_targets = 0, for_cell = 0;
  Entity* in_reach = nullptr;
};

class UnitRealTimeTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    thePlayerTable().records[0].control = PLAYER_COMPUTER;
    TAICommandState::Clear(0);
    g_log.clear();
    theLogManager().Init();
    theLogManager().SetDebuggerSink(Capture);
    grid = LandGrid();
    unitType = Template(26, TEMPLATE_UNIT);
    unitType->move_type = MOVE_WHEEL;
    unitType->unit_type = UNIT_HEAVY_GROUND;
    unit = Make<StepUnit>(0, unitType);
    unit->SetPosition(kAt, kAt, 0, false, false);
    unit->props.direction = 2;
    unit->BindSharedWorkBuffers();
    ClearRangeBuffers(*unit);
    std::memset(unit->place_grid, 0, sizeof(PlaceRating) * kPlaceGridSide * kPlaceGridSide);
    // 270 points are the map's budget (APMove 2 over 45 cells of 3): nothing is left beyond it.
    unit->props.ap_per_move = 2;
    unit->props.ap = 270;
  }
  void TearDown() override {
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(nullptr);
    TAICommandState::Clear(0);
    EntityWorld::TearDown();
  }
  void Reach(int i, int j, int slot, int tenths) { unit->range_map[i * kRangeMapSide + j].ap[slot] = uint16_t(tenths); }
  Entity* Enemy(int x, int y) {
    Entity* e = Make<UnitBase>(1, Template(22, TEMPLATE_UNIT));
    e->SetPosition(x, y, 0, false, false);
    return e;
  }
  bool Logged(const char* text) const { return g_log.find(text) != std::string::npos; }
  // A route point in grid units at range-map cell (i, j) of the unit (cells 8 apart).
  static void Point(PathPointList& path, int k, int i, int j) {
    path.GetPoint(k)->x = (kAt + (i - 50) * 3 + kGridWorldHalf) / 8;
    path.GetPoint(k)->y = (kAt + (j - 50) * 3 + kGridWorldHalf) / 8;
  }

  std::unique_ptr<Grid> grid;
  UnitTemplate* unitType = nullptr;
  StepUnit* unit = nullptr;
};

TEST_F(UnitRealTimeTest, FollowPath) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 2>> points;  // range-map cells; reachable where Reach below fills them
    int last_point;                          // tai_last_path_point before
    int index_in;
    int index_out, last_out;
    int dest_cell_x;  // 50: the unit's own cell
    std::vector<const char*> lines;
  };
  // Cells 58 and 66 are reachable, 74 is near but not, 130 lies more than 50 cells away. With no
  // point reached the point index stays where it was, and the unit keeps heading for the point it
  // has not got to yet; one it stands at but cannot reach is passed.
  const Case cases[] = {
      {"all far: the unit keeps the last point, which it has not reached", {{130, 50}, {138, 50}}, 1, 0, 0, 1, 66,
       {"\n no point found -->", "go to next point", "\n best target : 66 50 3"}},
      {"at the path's last point, unreachable where it stands", {{130, 50}, {51, 50}}, 1, 0, 0, 1, 50,
       {"\n no point found -->", "stating at origin pos"}},
      {"a point beside the unit that it cannot reach is passed", {{52, 50}, {130, 50}}, 0, 0, 0, 1, 66,
       {"\n no point found -->", "go to next point"}},
      {"all far, a next point left: the reachable cell nearest to it", {{130, 50}, {138, 50}}, -1, 0, 0, 0, 66,
       {"\n no point found -->", "go to next point", "\n best target : 66 50 3"}},
      {"all far from a later point on", {{58, 50}, {130, 50}, {138, 50}}, 0, 1, 1, 1, 66,
       {"\n no point found -->", "go to next point"}},
      {"the group behind the unit", {{58, 50}, {66, 50}, {74, 50}}, 5, 0, 2, 5, 50,
       {"\n next point fond", "\n avoiding backing on path -->", "stating at origin pos"}},
      {"next point reachable", {{130, 50}, {58, 50}, {66, 50}, {74, 50}}, -1, 0, 3, 3, 66,
       {"\n next point fond", "\n tai_last_path_point = 3", " next point reachable--> point detected"}},
      {"only the first reachable: the reachable cell nearest to the next", {{58, 50}, {74, 50}}, -1, 0, 1, 1, 66,
       {"\n tai_last_path_point = 1", " next point not reachable, finding the nearest point "}},
  };
  Reach(58, 50, 1, 200);
  Reach(66, 50, 3, 300);
  for (const Case& c : cases) {
    g_log.clear();
    PathPointList path(static_cast<int>(c.points.size()));
    for (size_t k = 0; k < c.points.size(); ++k) Point(path, static_cast<int>(k), c.points[k][0], c.points[k][1]);
    unit->tai_last_path_point = c.last_point;
    unit->rt_dest_x = unit->rt_dest_y = -1;
    int index = c.index_in;
    EXPECT_EQ(unit->RTFollowPath(&path, &index), 48) << c.what;
    EXPECT_EQ(index, c.index_out) << c.what;
    EXPECT_EQ(unit->tai_last_path_point, c.last_out) << c.what;
    EXPECT_EQ(unit->rt_dest_x, kAt + (c.dest_cell_x - 50) * 3) << c.what;
    EXPECT_EQ(unit->rt_dest_y, kAt) << c.what;
    for (const char* line : c.lines) EXPECT_TRUE(Logged(line)) << c.what << ": " << line << "\nlog:" << g_log;
  }
  // The arrival at cell 66 is its best slot, 3.
  EXPECT_EQ(unit->rt_dest_dir, ToWorldDir(3));

  // Called again and again in a turn while the unit gets nowhere near the next point, it keeps
  // that point: the unit does not run ahead to the path's end.
  PathPointList far(3);
  for (int k = 0; k < 3; ++k) Point(far, k, 130 + 8 * k, 50);
  unit->tai_last_path_point = -1;
  for (int call = 0; call < 4; ++call) {
    int index = 0;
    unit->RTFollowPath(&far, &index);
    EXPECT_EQ(index, 0) << call;
    EXPECT_EQ(unit->tai_last_path_point, 0) << call;
    EXPECT_EQ(unit->rt_dest_x, kAt + 16 * 3) << call;
  }
}

TEST_F(UnitRealTimeTest, WaitStartByCommandState) {
  const struct {
    int state, result;
    const char* line;  // after "RTWaitStartUnitAction", empty none
  } cases[] = {
      {0, 80, " -> command_nothink"},   {1, 80, " -> command_start_attack"}, {2, 79, ""},
      {3, 80, " -> work_action"},       {4, 79, " -> command_start_move"},   {5, 80, " -> command_run_move"},
      {7, 80, " -> kua to je co za shit!"},
  };
  for (const auto& c : cases) {
    g_log.clear();
    TAICommandState::SetCommand(0, c.state);
    EXPECT_EQ(unit->RTWaitStartUnitAction(), c.result) << c.state;
    EXPECT_EQ(g_log, std::string("\n\t\t\t\t\tRTWaitStartUnitAction") + c.line) << c.state;
  }
}

TEST_F(UnitRealTimeTest, WaitEndAfterAnInterceptedRunMove) {
  Entity* seen = Enemy(kAt + 30, kAt);
  unit->props.seen_list->Add(seen);
  unit->props.intercepted = 1;
  unit->props.flags |= kEntityFlagUnitIsActive;
  TAICommandState::SetCommand(0, TAICommandState::COMMAND_RUN_MOVE);
  EXPECT_EQ(unit->RTWaitEndUnitAction(), 80);
  EXPECT_EQ(unit->interceptor_id, static_cast<int>(seen->props.id));
  unit->props.flags &= ~kEntityFlagUnitIsActive;
  EXPECT_EQ(unit->RTWaitEndUnitAction(), 82);
  EXPECT_EQ(TAICommandState::GetCommand(0), TAICommandState::COMMAND_RUN_MOVE);  // the AI handles it

  // An ordinary move ends: the command state is cleared.
  unit->props.intercepted = 0;
  EXPECT_EQ(unit->RTWaitEndUnitAction(), 81);
  EXPECT_EQ(TAICommandState::GetCommand(0), TAICommandState::COMMAND_NOTHINK);
}

TEST_F(UnitRealTimeTest, AUnitThatCannotAttackRatesEveryPlaceByItsCell) {
  // APTurn 4 below APAttack 6: never any targets, the places are rated without them.
  unit->props.ap_per_turn = 4;
  unit->props.ap_per_attack = 6;
  unit->props.energy_per_attack = 1;
  unit->props.energy = 100;
  TAIUnitList enemies(TAIUnitList::kWithValues), allies;
  enemies.Add(Enemy(kAt + 60, kAt));
  EXPECT_EQ(unit->RTFightDefendRun(&allies, &enemies), 77);
  EXPECT_EQ(unit->targets->Count(), 0);
  int calls = 0, result = 0;
  while ((result = unit->RTFindRangeMap(&enemies, &allies)) == 77 && calls < 200) {
    ++calls;
    EXPECT_LE(unit->for_cell, 4 * calls);
  }
  EXPECT_EQ(result, 78);
  // The walk ends once its row passes cell 94: the rows of cells 5 to 90, 342 places, 4 a call.
  EXPECT_EQ(calls, 86);
  EXPECT_EQ(unit->for_cell, kPlaceLattice * (kPlaceLattice - 1));
  EXPECT_EQ(unit->for_targets, 0);
  EXPECT_EQ(unit->props.rt_state, nullptr);
  EXPECT_EQ(unit->place_grid[PlaceIndex(18, 18)].ap, 0);
  const PlaceRating& corner = unit->place_grid[PlaceIndex(18, 17)];
  EXPECT_EQ(corner.ap, 40);
  EXPECT_EQ(corner.new_point, 9);  // no range bytes anywhere: no neighbour either
}

TEST_F(UnitRealTimeTest, FindEnemyClosesInOrStays) {
  Entity* enemy = Enemy(kAt + 90, kAt);  // cell 80, due east (world direction 0)
  TAIUnitList enemies;
  enemies.Add(Enemy(kAt + 150, kAt));
  enemies.Add(enemy);

  // No cell reaches toward it: the unit holds its place and direction.
  Reach(70, 50, 4, 300);  // the wrong slot for facing east
  EXPECT_EQ(unit->RTFindEnemy(&enemies), 52);
  EXPECT_EQ(unit->rt_action, 2);
  EXPECT_EQ(unit->rt_dest_x, kAt);
  EXPECT_EQ(unit->rt_dest_y, kAt);
  EXPECT_EQ(unit->rt_dest_dir, 2);
  EXPECT_TRUE(Logged("no place toward t22, stay at origin pos")) << g_log;

  // Facing east is slot 0: of two such cells the one nearer the enemy wins.
  Reach(60, 50, 0, 300);
  Reach(72, 52, 0, 300);
  EXPECT_EQ(unit->RTFindEnemy(&enemies), 52);
  EXPECT_EQ(unit->rt_dest_x, kAt + 22 * 3);
  EXPECT_EQ(unit->rt_dest_y, kAt + 2 * 3);
  EXPECT_EQ(unit->rt_dest_dir, 0);

  TAIUnitList none;
  TAICommandState::SetCommand(0, 4);
  EXPECT_EQ(unit->RTFindEnemy(&none), 52);
  EXPECT_EQ(unit->rt_action, 0);
  EXPECT_EQ(TAICommandState::GetCommand(0), 0);
}

TEST_F(UnitRealTimeTest, AttackingWhereItStandsKeepsItsPlace) {
  unit->props.ap_per_turn = 10;
  unit->props.ap_per_attack = 4;
  unit->props.energy_per_attack = 1;
  unit->props.energy = 10;
  unit->props.ap = 8;  // two attacks
  Entity* enemy = Enemy(kAt + 30, kAt);
  unit->in_reach = enemy;
  // The own place is under fire (danger 1) while a better place waits elsewhere.
  unit->place_grid[PlaceIndex(9, 9)] = PlaceRating{};
  unit->place_grid[PlaceIndex(9, 9)].danger = 1;
  PlaceRating& other = unit->place_grid[PlaceIndex(3, 4)];
  other.ap = 5, other.danger = 2, other.rating = 9.0f, other.target_mask = 0x80, other.new_point = 9;

  for (bool withEnemy : {true, false}) {
    TAIUnitList enemies(TAIUnitList::kWithValues);
    if (withEnemy) enemies.Add(enemy);
    unit->rt_dest_x = unit->rt_dest_y = unit->rt_dest_dir = -1;
    EXPECT_EQ(unit->RTChooseDefendFightAction(&enemies), 52);
    EXPECT_EQ(unit->rt_action, 3) << withEnemy;
    EXPECT_EQ(unit->rt_dest_x, kAt) << withEnemy;
    EXPECT_EQ(unit->rt_dest_y, kAt) << withEnemy;
    EXPECT_EQ(unit->rt_dest_dir, 2) << withEnemy;
    ASSERT_EQ(unit->targets->Count(), 1) << withEnemy;
    EXPECT_EQ(unit->targets->Get(0), enemy);
    EXPECT_EQ(unit->targets->GetValue(0), 2);
  }
  EXPECT_TRUE(Logged("\n\t\tunit choose targets via AttackAbleUnits because Opponent fire"));

  // Nothing in reach from here: the best place instead, by ranking A.
  unit->in_reach = nullptr;
  TAIUnitList enemies;
  enemies.Add(enemy);
  EXPECT_EQ(unit->RTChooseDefendFightAction(&enemies), 52);
  EXPECT_EQ(unit->rt_action, 3);
  EXPECT_EQ(unit->rt_dest_x, kAt + (5 * 3 - 45) * 3);
  EXPECT_EQ(unit->rt_dest_y, kAt + (5 * 4 - 45) * 3);
  EXPECT_TRUE(Logged("\n FindRange coords : 20 25"));
}

// A unit with attacks left whose enemy stands beyond every place it reaches with an attack to
// spare (no place record can hit it) goes toward the enemy, whether its own place is safe or under
// fire, rather than standing for good in front of an enemy that may stand as well.
TEST_F(UnitRealTimeTest, AUnitThatReachesNoPlaceToHitFromClosesIn) {
  unit->props.ap_per_turn = 270;
  unit->props.ap_per_attack = 40;
  unit->props.energy_per_attack = 1;
  unit->props.energy = 10;
  Entity* enemy = Enemy(kAt + 150, kAt);  // 50 cells due east, seen but out of reach
  Reach(60, 50, 0, 300);                   // facing east, ten cells nearer
  for (int ownDanger : {2, 1}) {
    SCOPED_TRACE(ownDanger);
    g_log.clear();
    // Only the own place is rated: it can hit nothing.
    std::memset(unit->place_grid, 0, sizeof(PlaceRating) * kPlaceGridSide * kPlaceGridSide);
    PlaceRating& own = unit->place_grid[PlaceIndex(9, 9)];
    own.ap = 270, own.danger = uint8_t(ownDanger), own.rating = 1.0f;
    TAIUnitList enemies(TAIUnitList::kWithValues);
    enemies.Add(enemy);
    TAICommandState::SetCommand(0, 4);
    EXPECT_EQ(unit->RTChooseDefendFightAction(&enemies), 52);
    EXPECT_EQ(unit->rt_action, 2);
    EXPECT_EQ(unit->rt_dest_x, kAt + 10 * 3);
    EXPECT_EQ(unit->rt_dest_y, kAt);
    EXPECT_EQ(unit->rt_dest_dir, 0);
    EXPECT_TRUE(Logged(" move nearer to enemy")) << g_log;
  }
  // An enemy it can hit from where it stands is still attacked from there.
  unit->in_reach = enemy;
  TAIUnitList enemies(TAIUnitList::kWithValues);
  enemies.Add(enemy);
  EXPECT_EQ(unit->RTChooseDefendFightAction(&enemies), 52);
  EXPECT_EQ(unit->rt_action, 3);
  EXPECT_EQ(unit->rt_dest_x, kAt);
}

// A vehicle on a ledge whose cells let it drive and turn east-west only, but for one cell four
// cells east that also opens the north-east axis. Its nearest enemy stands due north, which no
// cell lets it face; a second one north-east is out of its gun's turn from every cell but that one.
// Whether it starts facing east on a cell of the ledge, or facing north on a cell open all round
// that it cannot leave facing north, it heads for that cell, from which the scan of what it can hit
// finds the north-east enemy; nothing else gets it out.
TEST_F(UnitRealTimeTest, AVehicleThatCannotTurnTowardItsEnemyGoesWhereItCanFireFrom) {
  constexpr int C = kRangeMapCentre;
  constexpr int kEastWest = 1, kNorthEast = 8;  // range axes: facings 0/4 and 7/3 (world 1/5)
  UnitTemplate* type = Template(12, TEMPLATE_UNIT);
  type->move_type = MOVE_WHEEL;
  type->unit_type = UNIT_HEAVY_GROUND;
  type->footprint.length = 3;
  type->footprint.width = 3;
  type->footprint.height = 4;  // the gun's height over the ground
  auto* vehicle = Make<VehicleUnit>(0, type);
  vehicle->BindSharedWorkBuffers();
  auto* north = Make<VehicleUnit>(1, type);
  auto* northEast = Make<VehicleUnit>(1, type);
  north->SetPosition(kAt, kAt + 64, 0, false, false);           // beyond the gun's 60
  northEast->SetPosition(kAt + 12 + 40, kAt + 40, 0, false, false);  // within it from that cell only
  for (Entity* e : {static_cast<Entity*>(north), static_cast<Entity*>(northEast)}) {
    e->props.seen_mask = 1;
    e->props.flags |= kEntityFlagAttackable;
  }
  TAIUnitList enemies;
  enemies.Add(north);
  enemies.Add(northEast);
  // The vehicle at kAt in the direction, its own cell opening the given axes, the ledge searched.
  auto standOnTheLedge = [&](int direction, int ownAxes) {
    vehicle->SetPosition(kAt, kAt, 0, false, false);
    vehicle->props.direction = direction;
    vehicle->props.turn_mask = static_cast<uint8_t>(ownAxes);
    rangetest::SetMovePoints(vehicle, 2, 100, 5, 200);
    vehicle->props.flags |= kEntityFlagTurnsToFire;
    vehicle->props.attack[UNIT_HEAVY_GROUND] = 30;
    vehicle->props.range_max = 60;
    vehicle->props.ap_per_attack = 10;
    vehicle->props.energy_per_attack = 1;
    std::memset(vehicle->range_map, 0, sizeof(RangeCell) * kRangeMapCells);
    std::memset(vehicle->range_bytes, kEastWest, kRangeMapCells);
    vehicle->range_bytes[C * kRangeMapSide + C] = static_cast<uint8_t>(ownAxes);
    vehicle->range_bytes[(C + 4) * kRangeMapSide + C] = kEastWest | kNorthEast;
    RangeSearch search(RangeProfile::Vehicle(), vehicle->range_map, vehicle->range_bytes, MOVE_WHEEL);
    search.costs = ComputeRangeStepCosts(RangeProfile::Vehicle(), 2, 5);
    search.Start(C, C, ToRangeFacing(direction), 1000, 2000);
    search.Run();
    RecordRangeBudget(vehicle->range_map, {100, 200});
    g_log.clear();
  };
  struct Case {
    int direction, ownAxes;
  } cases[] = {{0, kEastWest}, {2, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    standOnTheLedge(c.direction, c.ownAxes);
    EXPECT_EQ(vehicle->RTFindEnemy(&enemies), 52);
    EXPECT_EQ(vehicle->rt_action, 2);
    EXPECT_EQ(vehicle->rt_dest_x, kAt + 12) << g_log;
    EXPECT_EQ(vehicle->rt_dest_y, kAt);
    EXPECT_TRUE(Logged("no place toward t12, way out to 252 240")) << g_log;
    std::unique_ptr<UnitPath> path(vehicle->MakePath(vehicle->rt_dest_x, vehicle->rt_dest_y, vehicle->rt_dest_dir));
    EXPECT_TRUE(path);
    // Standing there, the north-east enemy is in the scan; from where it started, neither.
    vehicle->ScanAttackTargetsHere();
    EXPECT_FALSE(vehicle->CanAttack(north) || vehicle->CanAttack(northEast));
    vehicle->SetPosition(vehicle->rt_dest_x, vehicle->rt_dest_y, 0, false, false);
    vehicle->props.direction = vehicle->rt_dest_dir;
    vehicle->props.turn_mask = kEastWest | kNorthEast;
    vehicle->ScanAttackTargetsHere();
    EXPECT_TRUE(vehicle->CanAttack(northEast));
  }
  // With neither enemy in reach of any cell, the cell that opens a second axis is still a way off
  // the east-west cells; a unit whose own cell opens more stays.
  northEast->SetPosition(kAt + 12 + 80, kAt + 80, 0, false, false);
  standOnTheLedge(0, kEastWest);
  vehicle->RTFindEnemy(&enemies);
  EXPECT_EQ(vehicle->rt_dest_x, kAt + 12) << g_log;
  standOnTheLedge(2, 15);
  vehicle->RTFindEnemy(&enemies);
  EXPECT_EQ(vehicle->rt_dest_x, kAt);
  EXPECT_TRUE(Logged("no place toward t12, stay at origin pos")) << g_log;
}

// One place record of a ranking table.
struct Place {
  int d, e, ap, mask, ff, danger;
  float rating;
};
void Fill(PlaceRating* grid, std::initializer_list<Place> places) {
  std::memset(grid, 0, sizeof(PlaceRating) * kPlaceGridSide * kPlaceGridSide);
  for (const Place& p : places) {
    PlaceRating& r = grid[PlaceIndex(p.d, p.e)];
    r.ap = uint16_t(p.ap), r.target_mask = uint8_t(p.mask), r.finishes_first = uint8_t(p.ff);
    r.danger = uint8_t(p.danger), r.rating = p.rating;
  }
}

TEST(PlaceRankings, RankingA) {
  static PlaceRating grid[kPlaceGridSide * kPlaceGridSide];
  const struct {
    const char* what;
    std::initializer_list<Place> places;
    int d, e;  // the choice; -1 none
  } cases[] = {
      {"a larger mask beats a better rating", {{0, 0, 5, 0x80, 0, 2, 9.0f}, {0, 1, 5, 0xC0, 0, 2, 1.0f}}, 0, 1},
      {"the same mask: the better rating", {{0, 0, 5, 0x80, 0, 2, 1.0f}, {1, 0, 5, 0x80, 0, 2, 2.0f}}, 1, 0},
      {"the same rating: more points", {{0, 0, 5, 0x80, 0, 2, 1.0f}, {0, 3, 6, 0x80, 0, 2, 1.0f}}, 0, 3},
      {"a smaller mask after a larger one is skipped", {{0, 0, 5, 0xC0, 0, 2, 1.0f}, {0, 1, 5, 0x80, 0, 2, 9.0f}}, 0, 0},
      {"no mask, no points: nothing", {{0, 0, 5, 0, 0, 2, 9.0f}, {0, 1, 0, 0x80, 0, 2, 9.0f}}, -1, -1},
      {"finishing the first target wins at once",
       {{0, 0, 5, 0xC0, 0, 2, 9.0f}, {0, 1, 5, 0x80, 1, 2, 1.0f}, {0, 2, 5, 0xE0, 0, 2, 9.0f}}, 0, 1},
      {"among finishers a larger mask, then the rating",
       {{0, 0, 5, 0x80, 1, 2, 1.0f}, {0, 1, 5, 0xC0, 1, 2, 0.5f}, {0, 2, 5, 0x80, 1, 2, 7.0f}}, 0, 2},
  };
  for (const auto& c : cases) {
    Fill(grid, c.places);
    EXPECT_EQ(RankPlacesA(grid), c.d < 0 ? -1 : PlaceIndex(c.d, c.e)) << c.what;
  }
}

TEST(PlaceRankings, RankingBAndTheNearPlace) {
  static PlaceRating grid[kPlaceGridSide * kPlaceGridSide];
  const struct {
    const char* what;
    std::initializer_list<Place> places;
    int choice, near;  // place indices, -1 none
  } cases[] = {
      {"a safer place is never left for a more dangerous one",
       {{0, 0, 5, 0x80, 0, 2, 1.0f}, {0, 1, 5, 0xC0, 0, 1, 9.0f}}, PlaceIndex(0, 0), -1},
      {"danger 0 is no place", {{0, 0, 5, 0x80, 0, 0, 1.0f}}, -1, -1},
      {"without a choice: the best place nearer than the enemy",
       {{9, 12, 5, 0, 0, 2, 1.0f}, {9, 11, 5, 0, 0, 1, 3.0f}, {0, 0, 5, 0, 0, 2, 8.0f}}, -1, PlaceIndex(9, 11)},
      {"without a choice: as far as the unit, within the range",
       {{4, 14, 5, 0, 0, 2, 1.0f}, {3, 14, 5, 0, 0, 1, 3.0f}}, -1, PlaceIndex(4, 14)},
  };
  // The enemy at lattice (9, 14): U = 25 from the unit; R = 30.
  for (const auto& c : cases) {
    Fill(grid, c.places);
    int nearPlace = -2;
    EXPECT_EQ(RankPlacesB(grid, 9, 14, 25, 30, &nearPlace), c.choice) << c.what;
    EXPECT_EQ(nearPlace, c.near) << c.what;
  }
}

}  // namespace
