// The placing searches on hand-filled range maps: transporters in reach, the best move and
// approach cells with their ties and fallbacks, a cell at a distance from an object, and the
// ship's nearby shipyard.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"
#include "core/ObjectFactory.h"
#include "objects/EntityWorldFixture.h"
#include "units/RangeMap.h"
#include "units/RangePlanning.h"
#include "units/UnitBase.h"

namespace {

constexpr int kAt = 240;  // the unit stands here; cells are 3 units, cell 50 is kAt

class UnitPlacesTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    unitType = Type(26, TEMPLATE_UNIT, MOVE_WHEEL, 6, 6);
    unitType->unit_type = UNIT_HEAVY_GROUND;
    unitType->cargo[1] = 1;
    unit = Make<UnitBase>(0, unitType);
    unit->SetPosition(kAt, kAt, 0, false, false);
    unit->BindSharedWorkBuffers();
    ASSERT_NE(unit->range_map, nullptr);
    ClearRangeBuffers(*unit);
    // APMove 2 over 45 cells of 3 units: 270 points are the map's budget, nothing is left beyond.
    unit->props.ap_per_move = 2;
    unit->props.ap = 270;
  }
  void TearDown() override {
    ShortRangePlanning = false;
    EntityWorld::TearDown();
  }
  UnitTemplate* Type(int type, int kind, int moveType, int length, int width) {
    UnitTemplate* t = Template(type, kind);
    t->move_type = moveType;
    t->footprint.length = length;
    t->footprint.width = width;
    return t;
  }
  void Reach(int i, int j, int slot, int tenths) { unit->range_map[i * kRangeMapSide + j].ap[slot] = uint16_t(tenths); }
  // A carrier of player 0 with room for the unit.
  template <typename T>
  T* Carrier(int type, int kind, int moveType, int length, int width, int x, int dir) {
    T* e = Make<T>(0, Type(type, kind, moveType, length, width));
    e->props.cargo_capacity = e->props.cargo_free = 4;
    e->SetPosition(x, kAt, 0, false, false);
    e->props.direction = dir;
    if (kind == TEMPLATE_BUILDING)
      grid->add_object(e);
    else
      grid->set_object_mode(e, GRID_MODE_MOVING);
    return e;
  }
  bool Listed(const Entity* e) const {
    const TAIUnitList* l = unit->props.transporter_list.get();
    for (uint16_t i = 0; l && i < l->Count(); ++i)
      if (l->Get(i) == e) return true;
    return false;
  }

  std::unique_ptr<Grid> grid;
  UnitTemplate* unitType = nullptr;
  UnitBase* unit = nullptr;
};

TEST_F(UnitPlacesTest, TransportersWithinReach) {
  // A carrier 60 units east, 30 long and 6 wide: widened by 3 + 4 its edges run through cells 62
  // and 77 across x, 47 and 53 across y; turned a quarter they run through 66 and 73 across x.
  struct Case {
    const char* what;
    int type, kind, moveType, dir, cellX;
    bool listed;
  } cases[] = {
      {"unit, on its west edge", 30, TEMPLATE_UNIT, MOVE_WHEEL, 0, 62, true},
      {"unit, a cell short of the edge", 30, TEMPLATE_UNIT, MOVE_WHEEL, 0, 61, false},
      {"unit, inside the rectangle", 30, TEMPLATE_UNIT, MOVE_WHEEL, 0, 66, false},
      {"turned unit, on its west edge", 30, TEMPLATE_UNIT, MOVE_WHEEL, 2, 66, true},
      {"turned unit, the unturned edge", 30, TEMPLATE_UNIT, MOVE_WHEEL, 2, 62, false},
      // A harbour widens by 3 + 33: its west edge runs through cell 53.
      {"harbour, far edge", 65, TEMPLATE_BUILDING, MOVE_STATIC, 0, 53, true},
      {"other building, same cell", 64, TEMPLATE_BUILDING, MOVE_STATIC, 0, 53, false},
      // A ship is reached within 50 units: cell 54 is 48 away, 53 is 51.
      {"ship, 48 units off", 31, TEMPLATE_UNIT, MOVE_WATER, 0, 54, true},
      {"ship, 51 units off", 31, TEMPLATE_UNIT, MOVE_WATER, 0, 53, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRangeBuffers(*unit);
    Reach(c.cellX, 50, 3, 500);
    Entity* carrier = c.kind == TEMPLATE_BUILDING
                          ? static_cast<Entity*>(Carrier<BuildingBase>(c.type, c.kind, c.moveType, 30, 6, kAt + 60, c.dir))
                          : Carrier<UnitBase>(c.type, c.kind, c.moveType, 30, 6, kAt + 60, c.dir);
    if (c.kind == TEMPLATE_BUILDING) static_cast<BuildingBase*>(carrier)->state = 4;
    EXPECT_EQ(unit->FindTransporters(), c.listed ? 1 : 0);
    EXPECT_EQ(Listed(carrier), c.listed);
    grid->remove_object(carrier);
  }
}

TEST_F(UnitPlacesTest, TransportersMustBeOwnWorkingAndRoomy) {
  Reach(62, 50, 0, 500);
  auto* other = Carrier<UnitBase>(30, TEMPLATE_UNIT, MOVE_WHEEL, 30, 6, kAt + 60, 0);
  other->props.owner = 1;
  auto* full = Carrier<UnitBase>(30, TEMPLATE_UNIT, MOVE_WHEEL, 30, 6, kAt + 60, 0);
  full->props.cargo_free = 0;
  auto* unfinished = Carrier<BuildingBase>(64, TEMPLATE_BUILDING, MOVE_STATIC, 30, 6, kAt + 60, 0);
  unfinished->state = 3;
  unit->props.cargo_capacity = unit->props.cargo_free = 4;
  grid->set_object_mode(unit, GRID_MODE_MOVING);
  EXPECT_EQ(unit->FindTransporters(), 0);

  auto* good = Carrier<UnitBase>(30, TEMPLATE_UNIT, MOVE_WHEEL, 30, 6, kAt + 60, 0);
  EXPECT_EQ(unit->FindTransporters(), 1);
  EXPECT_TRUE(Listed(good));
  // A static unit has no transporters; the old list is emptied.
  unitType->unit_type = UNIT_STATIC;
  EXPECT_EQ(unit->FindTransporters(), 0);
  EXPECT_FALSE(Listed(good));
}

TEST_F(UnitPlacesTest, MovePlaceNearestCellAndFallbacks) {
  LogCapture log;
  struct Cell {
    int i, j, slot, tenths;
  };
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    int pointX, pointY, slotIn;
    bool shortRange, found;
    int cellX, cellY, slotOut;
  } cases[] = {
      // (59, 51) and (61, 49) are both 2 from (60, 50): the earlier x wins, with its best slot.
      {"tie: earlier x", {{61, 49, 1, 500}, {59, 51, 2, 500}, {59, 51, 5, 500}}, 60, 50, -1, false, true, 59, 51, 2},
      {"wanted slot refused", {{59, 51, 2, 500}, {70, 50, 4, 500}}, 60, 50, 4, false, true, 70, 50, 4},
      {"below a whole point", {{59, 51, 2, 9}, {70, 50, 2, 500}}, 60, 50, -1, false, true, 70, 50, 2},
      {"outside the short range", {{80, 50, 2, 500}, {50, 50, 6, 500}}, 90, 50, -1, true, false, 50, 50, 0},
      {"own cell alone", {{50, 50, 6, 500}}, 60, 50, -1, false, false, 50, 50, 0},
      {"own cell among two", {{50, 50, 6, 500}, {90, 50, 1, 500}}, 52, 50, -1, false, true, 50, 50, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRangeBuffers(*unit);
    for (const Cell& cell : c.cells) Reach(cell.i, cell.j, cell.slot, cell.tenths);
    ShortRangePlanning = c.shortRange;
    log.Reset();
    int x = -1, y = -1, slot = c.slotIn;
    EXPECT_EQ(unit->FindMovePlace(c.pointX, c.pointY, &x, &y, &slot), c.found);
    EXPECT_EQ(x, kAt + (c.cellX - 50) * 3);
    EXPECT_EQ(y, kAt + (c.cellY - 50) * 3);
    EXPECT_EQ(slot, c.slotOut);
    EXPECT_EQ(log.Count("no best target, keep origin position"), c.found ? 0 : 1);
  }
  // Without action points nothing is searched.
  unit->props.ap = 0;
  int x = 0, y = 0, slot = -1;
  EXPECT_FALSE(unit->FindMovePlace(60, 50, &x, &y, &slot));
  EXPECT_EQ(x, kAt);
}

TEST_F(UnitPlacesTest, MovePlaceOfInfantryPaysTheTurn) {
  unitType->move_type = MOVE_INFANTRY;
  // Arrived facing slot 0 with 3 tenths: slot 2 costs a turn of 2 and stays reachable, slot 4
  // would cost 4.
  Reach(60, 50, 0, 3);
  Reach(80, 50, 0, 500);
  unit->props.ap = 1000;  // beyond the budget, so a few tenths still count
  for (auto [wanted, cellX] : {std::pair{2, 60}, std::pair{4, 80}}) {
    int x = 0, y = 0, slot = wanted;
    EXPECT_TRUE(unit->FindMovePlace(60, 50, &x, &y, &slot)) << wanted;
    EXPECT_EQ(x, kAt + (cellX - 50) * 3) << wanted;
  }
}

TEST_F(UnitPlacesTest, ApproachPlaceWeighsPointsAgainstDistance) {
  LogCapture log;
  // Target in cell (70, 50). (69, 50) scores 1 / 2, (60, 50) 100 / 101, (80, 50) the same: the
  // earlier cell wins the tie.
  Reach(69, 50, 0, 10);
  Reach(60, 50, 3, 1000);
  Reach(80, 50, 1, 1000);
  Reach(50, 50, 0, 1200);
  auto* target = Make<UnitBase>(1, Type(27, TEMPLATE_UNIT, MOVE_WHEEL, 6, 6));
  target->SetPosition(kAt + 60, kAt, 0, false, false);
  int x = 0, y = 0, dir = -1;
  unit->FindApproachPlace(target, &x, &y, &dir);
  EXPECT_EQ(x, kAt + 30);
  EXPECT_EQ(y, kAt);
  EXPECT_EQ(dir, 5);  // slot 3
  EXPECT_EQ(log.Count("target_pos : 70 50"), 1);

  // The own cell winning, and a map where nothing scores, keep the unit where it stands.
  unit->props.direction = 2;
  for (bool empty : {false, true}) {
    ClearRangeBuffers(*unit);
    if (!empty) Reach(50, 50, 0, 5000);
    unit->FindApproachPlace(target, &x, &y, &dir);
    EXPECT_EQ(x, kAt) << empty;
    EXPECT_EQ(y, kAt) << empty;
    EXPECT_EQ(dir, 2) << empty;
  }
}

TEST_F(UnitPlacesTest, PlaceNearObjectPrefersInside) {
  // The object is in cell (60, 50), the wanted distance 5 cells: (54, 50) lies 11 outside,
  // (57, 50) 16 inside and (57, 53) 7 inside.
  auto* object = Make<UnitBase>(1, Type(27, TEMPLATE_UNIT, MOVE_WHEEL, 6, 6));
  object->SetPosition(kAt + 30, kAt, 0, false, false);
  struct Case {
    const char* what;
    bool withNearer, preferInside;
    int cellX, cellY;
  } cases[] = {
      {"nearest to the ring", false, false, 54, 50},
      {"inside beats outside", false, true, 57, 50},
      {"then nearer the ring inside", true, true, 57, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRangeBuffers(*unit);
    Reach(54, 50, 0, 500);
    Reach(57, 50, 6, 500);
    if (c.withNearer) Reach(57, 53, 6, 500);
    EXPECT_TRUE(unit->FindPlaceNearObject(object, 25 * 9, c.preferInside));
    EXPECT_EQ(unit->rt_dest_x, kAt + (c.cellX - 50) * 3);
    EXPECT_EQ(unit->rt_dest_y, kAt + (c.cellY - 50) * 3);
  }
  EXPECT_EQ(unit->rt_dest_dir, 2);  // slot 6
  // Only the own cell qualifies: no place.
  ClearRangeBuffers(*unit);
  Reach(50, 50, 0, 500);
  unit->props.direction = 3;
  EXPECT_FALSE(unit->FindPlaceNearObject(object, 25 * 9, true));
  EXPECT_EQ(unit->rt_dest_x, kAt);
  EXPECT_EQ(unit->rt_dest_dir, 3);
}

TEST_F(UnitPlacesTest, NearbyShipyardBound) {
  unitType->move_type = MOVE_WATER;
  unitType->footprint.length = 12;  // with the yard's 20: (32^2 x 1.1) = 1126 squared units
  UnitTemplate* yardType = Type(53, TEMPLATE_BUILDING, MOVE_STATIC, 20, 8);
  auto* dying = Make<BuildingBase>(0, yardType);
  dying->SetPosition(kAt + 5, kAt, 0, false, false);
  dying->props.destruction_time = 1.0f;
  auto* yard = Make<BuildingBase>(0, yardType);
  auto* enemyYard = Make<BuildingBase>(1, yardType);
  enemyYard->SetPosition(kAt, kAt, 0, false, false);
  for (auto [dx, near] : {std::pair{33, true}, std::pair{34, false}}) {
    yard->SetPosition(kAt + dx, kAt, 0, false, false);
    EXPECT_EQ(unit->FindNearbyShipyard(), near ? yard : nullptr) << dx;
  }
  yard->SetPosition(kAt, kAt, 0, false, false);
  unitType->move_type = MOVE_WHEEL;
  EXPECT_EQ(unit->FindNearbyShipyard(), nullptr);
}

}  // namespace
