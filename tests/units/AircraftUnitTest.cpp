// The aircraft class on a grid of one land cluster: where it may land and take off, the timed
// manoeuvres and their costs, its position and armour, the hover bob, its lines in the object
// block, and its range search with the other aircraft as the only obstacles.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <tuple>

#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/ObjectLoader.h"
#include "scenario/MissionServices.h"
#include "services/GameConstants.h"
#include "support/TemplateFixture.h"
#include "units/AircraftTypes.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/RangeMap.h"
#include "units/RangeSearch.h"
#include "units/UnitProjection.h"

namespace {

constexpr int kAt = 246;  // on the 6-unit lattice, the 71 x 71 mask inside the cluster
constexpr int C = kRangeMapCentre;
constexpr int kPlainType = 40, kTypeEID = 12, kTypeGenom = 16;

// Tile classes are y major: bits 1-3 slope, 4-7 terrain kind.
void SetTile(Grid* g, int x, int y, int kind, int slope) {
  *g->get_cluster_at(128, 128)->tile_class(x / 16, y / 16) = static_cast<uint8_t>(kind << 4 | slope << 1);
}
void FillTiles(Grid* g, int kind, int slope) {
  for (int x = 0; x < 512; x += 16)
    for (int y = 0; y < 512; y += 16) SetTile(g, x, y, kind, slope);
}

class Aircraft : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    thePlayerTable().records[0].visibility_mask = 1 << 0;
    thePlayerTable().records[1].visibility_mask = 1 << 1;
    theFrameClock().gameTime = 10.0f;
    plane = Flyer(kPlainType, kAt, kAt);
    plane->BindSharedWorkBuffers();
  }
  void TearDown() override {
    theFrameClock().gameTime = 0.0f;
    EntityWorld::TearDown();
  }
  // A square footprint image of side n for both facings.
  static void Body(UnitTemplate* t, int n) {
    std::vector<uint8_t> pixels(static_cast<size_t>(n * 2 * n), 40);
    t->projection = std::make_unique<UnitProjection>();
    t->projection->load_pixels("test", pixels.data(), n, 2 * n);
  }
  UnitTemplate* AirType(int type) {
    UnitTemplate* t = Template(type, TEMPLATE_UNIT);
    t->move_type = MOVE_AIR;
    t->unit_type = UNIT_AIR;
    t->footprint.length = t->footprint.width = 18;
    Body(t, 9);
    return t;
  }
  // An aircraft in the air, in the grid's moving list, seen by everybody.
  AircraftUnit* Flyer(int type, int x, int y, int player = 0) {
    auto* a = Make<AircraftUnit>(player, AirType(type));
    a->SetPosition(x, y, 0, true, true);
    a->props.seen_mask = ~0u;
    a->props.ap = a->props.energy = 1000;
    return a;
  }
  // A building (kind 0) or ground unit (kind 1) of a 9 x 9 footprint.
  Entity* Ground(int kind, int x, int y) {
    UnitTemplate* t = Template(kind == TEMPLATE_BUILDING ? 51 : 26, kind);
    t->unit_type = kind == TEMPLATE_BUILDING ? 0 : UNIT_HEAVY_GROUND;
    t->move_type = MOVE_CHAIN;
    Body(t, 9);
    Entity* e = kind == TEMPLATE_BUILDING ? Make<Entity>(0, t) : Make<UnitBase>(0, t);
    e->SetPosition(x, y, 0, false, false);
    e->props.seen_mask = ~0u;
    if (kind == TEMPLATE_BUILDING)
      grid->add_object(e);
    else
      grid->set_object_mode(e, GRID_MODE_MOVING);
    return e;
  }
  uint32_t MaskAt(int i, int j) const { return AttackInterface::ExitMask()[i][j]; }

  std::unique_ptr<Grid> grid;
  AircraftUnit* plane = nullptr;
};

// ---- Landing mask ----

TEST_F(Aircraft, WhatKeepsALandingAircraftOff) {
  enum Obstacle { kNone, kBuilding, kGroundUnit, kLandedAircraft, kAircraftInTheAir };
  struct Case {
    const char* what;
    int kind, slope;
    Obstacle obstacle;
    bool lands;
  } cases[] = {
      {"open land", TK_LevelGround, 0, kNone, true},
      {"shallow water, slope 2", TK_ShallowWater, 2, kNone, true},
      {"water", TK_Water, 0, kNone, false},
      {"slope 3", TK_LevelGround, 3, kNone, false},
      {"building", TK_LevelGround, 0, kBuilding, false},
      {"ground unit", TK_LevelGround, 0, kGroundUnit, false},
      {"landed aircraft", TK_LevelGround, 0, kLandedAircraft, false},
      {"aircraft in the air", TK_LevelGround, 0, kAircraftInTheAir, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillTiles(grid.get(), c.kind, c.slope);
    Entity* e = nullptr;
    if (c.obstacle == kBuilding) e = Ground(TEMPLATE_BUILDING, kAt, kAt);
    if (c.obstacle == kGroundUnit) e = Ground(TEMPLATE_UNIT, kAt, kAt);
    if (c.obstacle == kLandedAircraft || c.obstacle == kAircraftInTheAir) {
      auto* other = Flyer(kPlainType, kAt, kAt);
      if (c.obstacle == kLandedAircraft) other->air_status = AircraftUnit::kLanded;
      e = other;
    }
    EXPECT_EQ(plane->CanLand(), c.lands);
    EXPECT_EQ(plane->CanLandAt(kAt, kAt, 1), c.lands);
    EXPECT_EQ(plane->CheckLandingPlace(kAt, kAt, plane->props.direction), c.lands);
    if (e) grid->remove_object(e);
  }
}

TEST_F(Aircraft, LandingAndTakeOffNeedTheirPoints) {
  FillTiles(grid.get(), TK_LevelGround, 0);
  struct Case {
    int ap, energy;
    bool land, takeOff;
  } cases[] = {{100, 100, true, true}, {99, 100, false, false}, {100, 99, true, false}, {100, 0, true, false}};
  for (const Case& c : cases) {
    plane->props.ap = c.ap;
    plane->props.energy = c.energy;
    EXPECT_EQ(plane->CanLand(), c.land) << c.ap << " " << c.energy;
    EXPECT_EQ(plane->CanTakeOff(), c.takeOff) << c.ap << " " << c.energy;
    EXPECT_TRUE(plane->CanLandAt(kAt, kAt, 0));  // no cost test
  }
  plane->props.ap = plane->props.energy = 1000;
  plane->flight_state = AircraftUnit::kLanding;  // not during a manoeuvre
  EXPECT_FALSE(plane->CanLand());
  EXPECT_FALSE(plane->CanTakeOff());
}

// Only an aircraft in the air above keeps a landed aircraft down; water, buildings and ground
// units around it do not.
TEST_F(Aircraft, TakeOffIsBlockedOnlyUnderAnAircraftInTheAir) {
  FillTiles(grid.get(), TK_Water, 4);
  plane->air_status = AircraftUnit::kLanded;
  Entity* building = Ground(TEMPLATE_BUILDING, kAt, kAt);
  Ground(TEMPLATE_UNIT, kAt + 6, kAt);
  EXPECT_TRUE(plane->CanTakeOff());
  AircraftUnit* above = Flyer(kPlainType, kAt + 60, kAt);
  EXPECT_TRUE(plane->CanTakeOff());
  above->SetPosition(kAt, kAt, 0, true, true);
  EXPECT_FALSE(plane->CanTakeOff());
  above->air_status = AircraftUnit::kLanded;
  EXPECT_TRUE(plane->CanTakeOff());
  grid->remove_object(building);
}

// The nearest ring first, then the smallest x and y; the direction is that of the lowest open axis.
TEST_F(Aircraft, FindLandingPlaceTakesTheNearestRingThenTheSmallestCell) {
  FillTiles(grid.get(), TK_Water, 0);
  int x = 0, y = 0, dir = -1;
  plane->SetDirection(3, false);
  EXPECT_FALSE(plane->FindLandingPlace(&x, &y, &dir));  // nothing but water
  EXPECT_EQ(x, kAt);
  EXPECT_EQ(y, kAt);
  EXPECT_EQ(dir, 3);

  // Two islands of 2 x 2 tiles, mirrored about the diagonal through the aircraft.
  for (int dx : {0, 16})
    for (int dy : {0, 16}) {
      SetTile(grid.get(), 288 + dx, 160 + dy, TK_LevelGround, 0);
      SetTile(grid.get(), 160 + dx, 288 + dy, TK_LevelGround, 0);
    }
  ASSERT_TRUE(plane->FindLandingPlace(&x, &y, &dir));
  // The search against the mask it left behind.
  int best[3] = {99, 99, 99};
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      if (!(MaskAt(i, j) & kExitBits)) continue;
      const int ring = std::max(std::abs(i - kExitMaskCentre), std::abs(j - kExitMaskCentre));
      if (std::make_tuple(ring, i, j) < std::make_tuple(best[0], best[1], best[2])) best[0] = ring, best[1] = i, best[2] = j;
    }
  ASSERT_LT(best[0], 99);
  EXPECT_EQ(x, kAt + (best[1] - kExitMaskCentre) * 6);
  EXPECT_EQ(y, kAt + (best[2] - kExitMaskCentre) * 6);
  EXPECT_LT(x, kAt);  // the island with the smaller x wins
  const uint32_t bits = MaskAt(best[1], best[2]) & kExitBits;
  const int lowest = __builtin_ctz(bits);
  EXPECT_EQ(dir, (8 - lowest) & 7);
  // Where it found a place the aircraft can land facing that way.
  plane->SetDirection(dir, false);
  EXPECT_TRUE(plane->CanLandAt(x, y, 0));

  // Every direction returned is 0, 7, 6 or 5.
  for (uint32_t b = 1; b < 16; ++b) {
    SCOPED_TRACE(b);
    const int d = (8 - __builtin_ctz(b)) & 7;
    EXPECT_TRUE(d == 0 || d == 7 || d == 6 || d == 5);
  }
}

// ---- Take-off and landing ----

TEST_F(Aircraft, ManoeuvresEndAtTheirHeightAndChargeTheirCosts) {
  FillTiles(grid.get(), TK_LevelGround, 0);
  plane->props.speed = 20.0f;
  auto run = [&] {
    for (float t = 10.0f; plane->flight_state != AircraftUnit::kNoManoeuvre && t < 60.0f; t += 0.1f) plane->Update(t);
  };
  plane->props.ap = 250;
  plane->props.energy = 150;
  plane->Land();
  EXPECT_NE(plane->props.flags & kEntityFlagUnitIsActive, 0u);
  run();
  EXPECT_EQ(plane->air_status, AircraftUnit::kLanded);
  EXPECT_EQ(plane->props.height, 8);  // ground + 8
  EXPECT_EQ(plane->props.ap, 150);
  EXPECT_EQ(plane->props.energy, 150);  // a landing costs no energy
  EXPECT_EQ(plane->props.flags & kEntityFlagUnitIsActive, 0u);
  EXPECT_EQ(plane->GetBaseArmor(), plane->props.armor_base >> 1);

  plane->TakeOff();
  run();
  EXPECT_EQ(plane->air_status, AircraftUnit::kInTheAir);
  EXPECT_EQ(plane->props.height, 68);
  EXPECT_EQ(plane->props.ap, 50);
  EXPECT_EQ(plane->props.energy, 50);

  // A constant raised during the manoeuvre charges more than was tested: the points stop at 0.
  const int before = AirUnit_Landing_ActionPoints;
  plane->Land();
  AirUnit_Landing_ActionPoints = 300;
  run();
  AirUnit_Landing_ActionPoints = before;
  EXPECT_EQ(plane->props.ap, 0);
}

// ---- Flight ----

TEST_F(Aircraft, PositionArmourAndHover) {
  Entity* passenger = Make<UnitBase>(0, Template(26, TEMPLATE_UNIT));
  plane->props.cargo.push_back(passenger);
  plane->SetPosition(-13, 20, 100, true, false);
  EXPECT_EQ(plane->props.x, -12);  // toward zero on the 6-unit lattice
  EXPECT_EQ(plane->props.y, 18);
  EXPECT_EQ(plane->props.height, 160);
  EXPECT_FLOAT_EQ(plane->props.anim_position.y, grid->height_at(-12.0f, 18.0f) + 60.0f);
  EXPECT_EQ(passenger->props.x, -12);
  int x = 0, y = 0, h = 0;
  plane->GetPosition(&x, &y, &h);
  EXPECT_EQ(h, 100);
  plane->props.cargo.clear();

  plane->props.armor_base = 21;
  EXPECT_EQ(plane->GetBaseArmor(), 21);
  plane->air_status = AircraftUnit::kLanded;
  EXPECT_EQ(plane->GetBaseArmor(), 10);
  plane->air_status = AircraftUnit::kInTheAir;

  AircraftUnit* other = Flyer(kPlainType, 300, 300);
  bool apart = false;
  for (float t = 0.0f; t < 7.0f; t += 0.37f) {
    plane->Update(t);
    other->Update(t);
    EXPECT_LE(std::abs(plane->props.anim_position.y - 160.0f), 1.0f);
    apart |= std::abs((plane->props.anim_position.y - 160.0f) - (other->props.anim_position.y - 60.0f)) > 0.1f;
  }
  EXPECT_TRUE(apart);  // the phase comes from the id
}

// A landed aircraft is saved with a height below the ground and comes back at ground + 8.
TEST_F(Aircraft, FlightLinesRoundTripAndALandedAircraftReloadsOnTheGround) {
  std::deque<UnitTemplate> templates;
  UnitTemplate& t = testsupport::AddListedTemplate(templates, "test_plane", TEMPLATE_UNIT, kTypeGenom, UNIT_AIR);
  t.move_type = MOVE_AIR;
  // The plain aircraft class stands in for the type here (the type's own class has an altitude of
  // its own); the types' classes come back at the end.
  RegisterObjectClass(t.class_name.c_str(), []() -> Entity* { return new AircraftUnit(); });
  struct Restore {
    ~Restore() { RegisterAircraftTypeClasses(); }
  } restore;

  plane->SetPosition(kAt, kAt, 0, true, true);
  plane->props.speed = 1.0f;
  plane->Land();
  plane->Update(1000.0f);
  ASSERT_EQ(plane->air_status, AircraftUnit::kLanded);
  plane->flight_state = AircraftUnit::kTakingOff;
  plane->manoeuvre_start = 12.5f;
  plane->target_height = 68.0f;
  plane->tmpl = &t;
  std::string text;
  plane->WriteObjectBlock(&text);
  EXPECT_NE(text.find("\tair_status 0x01;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tlanding_state 68.000000 12.500000 0x02;\n"), std::string::npos) << text;

  const uint32_t id = plane->props.id;
  plane->RemoveFromGrid();
  RemoveFromPlayerList(plane);
  theGameServer().UnregisterEntityId(id);
  plane->props.id = 0;
  ASSERT_EQ(LoadObjectsFromText(text.c_str(), text.size(), 0), 0);
  auto* back = dynamic_cast<AircraftUnit*>(theGameServer().FindEntityById(id));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->air_status, AircraftUnit::kLanded);
  EXPECT_EQ(back->flight_state, AircraftUnit::kTakingOff);
  EXPECT_FLOAT_EQ(back->manoeuvre_start, 12.5f);
  EXPECT_FLOAT_EQ(back->target_height, 68.0f);
  EXPECT_EQ(back->props.height, 8);
  back->RemoveFromGrid();
  RemoveFromPlayerList(back);
  delete back;
  theTemplateLists().Clear();
}

// ---- The air range search ----

// Buildings, ground units and landed aircraft do not hinder an aircraft in flight.
TEST_F(Aircraft, GroundObstaclesLeaveEveryCellOfTheBudget) {
  plane->props.ap = 300;
  plane->props.ap_per_move = 1;
  plane->props.energy_per_move = 1;
  auto reached = [&] {
    plane->ComputeMoveRange();
    int n = 0;
    for (int i = 0; i < kRangeMapCells; ++i) n += plane->range_map[i].ap[0] || plane->range_map[i].ap[2] ? 1 : 0;
    return n;
  };
  const int open = reached();
  ASSERT_GT(open, 1000);
  for (int d = -30; d <= 30; d += 12) {
    Ground(TEMPLATE_BUILDING, kAt + d, kAt - 24);
    Ground(TEMPLATE_UNIT, kAt + d, kAt + 24);
  }
  Ground(TEMPLATE_UNIT, kAt + 6, kAt);
  Flyer(kPlainType, kAt - 12, kAt)->air_status = AircraftUnit::kLanded;
  EXPECT_EQ(reached(), open);

  // Another aircraft in the air closes the cells under it; one the local side does not see
  // does not.
  AircraftUnit* other = Flyer(kPlainType, kAt + 60, kAt);
  EXPECT_LT(reached(), open);
  EXPECT_EQ(plane->range_bytes[(C + 10) * kRangeMapSide + C], 0);
  other->props.seen_mask = 0;
  EXPECT_EQ(reached(), open);
  plane->air_status = AircraftUnit::kLanded;  // a landed aircraft has no range map
  EXPECT_EQ(reached(), 0);
}

// UnitEID may hover right beside another aircraft in every facing but the one pointing at it.
TEST_F(Aircraft, AnEIDHoversBesideAnotherAircraft) {
  AircraftUnit* other = Flyer(kPlainType, kAt + 12, kAt);
  Body(const_cast<UnitTemplate*>(other->tmpl), 1);  // one cell, two cells east
  for (int type : {kPlainType, kTypeEID}) {
    SCOPED_TRACE(type);
    const_cast<UnitTemplate*>(plane->tmpl)->type_id = type;
    plane->props.ap = 300;
    plane->props.ap_per_move = 1;
    plane->props.energy_per_move = 1;
    plane->ComputeMoveRange();
    const uint8_t beside = plane->range_bytes[(C + 1) * kRangeMapSide + C];
    std::unique_ptr<ReachInfo> reach(plane->GetReachInfoAtCell(C + 1, C));
    ASSERT_TRUE(reach);
    if (type == kTypeEID) {
      EXPECT_EQ(beside, 15 - 1);  // only the axis along x is closed
      EXPECT_NE(reach->dir_mask, 0u);
      EXPECT_EQ(reach->dir_mask & (1u << 0 | 1u << 4), 0u);
    } else {
      EXPECT_EQ(beside, 0);
    }
  }
}

TEST_F(Aircraft, TurnMaskUnderAnotherAircraft) {
  plane->UpdateTurnMask();
  EXPECT_EQ(plane->props.turn_mask, 15);
  Entity* unit = Ground(TEMPLATE_UNIT, kAt, kAt);
  plane->UpdateTurnMask();
  EXPECT_EQ(plane->props.turn_mask, 15);
  grid->remove_object(unit);
  AircraftUnit* other = Flyer(kPlainType, kAt, kAt);
  plane->UpdateTurnMask();
  EXPECT_EQ(plane->props.turn_mask, 0);
  other->air_status = AircraftUnit::kLanded;
  plane->UpdateTurnMask();
  EXPECT_EQ(plane->props.turn_mask, 15);
}

// Placing an aircraft: only aircraft in the air close exits.
TEST_F(Aircraft, ExitsForAnAircraftTemplate) {
  FillTiles(grid.get(), TK_Water, 4);
  plane->air_status = AircraftUnit::kLanded;  // a landed aircraft does not close exits
  UnitTemplate* t = AirType(kPlainType);
  Entity* building = Ground(TEMPLATE_BUILDING, kAt, kAt);
  AttackInterface::ComputeExitMask(kAt, kAt, t, 0.0f);
  EXPECT_EQ(MaskAt(kExitMaskCentre, kExitMaskCentre) & kExitBits, kExitBits);
  grid->remove_object(building);
  Flyer(kPlainType, kAt, kAt);
  AttackInterface::ComputeExitMask(kAt, kAt, t, 0.0f);
  EXPECT_EQ(MaskAt(kExitMaskCentre, kExitMaskCentre) & kExitBits, 0u);
  EXPECT_EQ(MaskAt(kExitMaskCentre + 10, kExitMaskCentre) & kExitBits, kExitBits);
}

// The tactical AI's search: no fill start, the owner's side decides what is seen, and the map
// agrees with the interactive one along the straight lines.
TEST_F(Aircraft, TimeSlicedSearchOnTheAirProfile) {
  plane->props.ap = 300;
  plane->props.ap_per_move = 1;
  plane->props.energy_per_move = 1;
  AircraftUnit* other = Flyer(kPlainType, kAt + 60, kAt, 1);
  other->props.seen_mask = 1u << 0;  // the owner's side only
  EXPECT_EQ(plane->RTFindRangeStart(), kRtStateFillTerrain);
  EXPECT_EQ(plane->RTFindRangeFillTerrain(), kRtStateFillUnits);
  EXPECT_EQ(plane->RTFindRangeFillUnits(), kRtStateRun1);
  EXPECT_EQ((plane->range_map[(C + 10) * kRangeMapSide + C].terrain & kRangeSlopeMask) >> kRangeSlopeShift,
            kSlopeBlocked);
  EXPECT_EQ(plane->RTFindRangeRun1(), 70);
  int state = 70;
  for (int i = 0; i < 100 && state == 70; ++i) state = plane->RTFindRangeRun2();
  EXPECT_EQ(state, 71);
  const uint16_t sliced = plane->range_map[C * kRangeMapSide + C + 20].ap[6];
  plane->ComputeMoveRange();
  EXPECT_EQ(plane->range_map[C * kRangeMapSide + C + 20].ap[6], sliced);
  EXPECT_GT(sliced, 0);

  plane->props.ap = 0;
  EXPECT_EQ(plane->RTFindRangeStart(), 71);
  EXPECT_EQ(plane->props.range_search, nullptr);
}

}  // namespace
