// The range map: budgets, the terrain and blocking fills of the player's map, of the tactical AI's
// map over three frames and of the exit mask, on a grid of one land cluster.
#include <gtest/gtest.h>

#include <memory>

#include "buildings/BTubeCenter.h"
#include "objects/EntityWorldFixture.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/RangeMap.h"
#include "units/UnitBase.h"
#include "units/UnitProjection.h"

namespace {

constexpr int kUnitAt = 240;  // the planning units stand here, inside the land cluster
constexpr int kCorner = kUnitAt - kRangeMapHalfSpan;

int Slope(const RangeCell& c) { return (c.terrain & kRangeSlopeMask) >> kRangeSlopeShift; }
int CellOf(int world) { return (world - kCorner) / 3; }

// Tile classes are y major: bits 1-3 slope, 4-7 terrain kind.
void SetTile(Grid* g, int x, int y, int kind, int slope) {
  *g->get_cluster_at(128, 128)->tile_class(x / 16, y / 16) = static_cast<uint8_t>(kind << 4 | slope << 1);
}

class RangeMapTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    PlayerTable& players = thePlayerTable();
    players.records[0].visibility_mask = 1 << 0;
    players.records[1].visibility_mask = 1 << 1;
    players.records[1].AllocAIBuffers();
    // The player's unit plans on the shared buffers, the AI's on its player's.
    playerType = Template(26, 1);
    player = Make<UnitBase>(0, playerType);
    player->SetPosition(kUnitAt, kUnitAt, 0, false, false);
    player->BindSharedWorkBuffers();
    ai = Make<UnitBase>(1, Template(26, 1));
    ai->SetPosition(kUnitAt, kUnitAt, 0, false, false);
    ai->BindPlayerWorkBuffers();
    ASSERT_NE(ai->range_map, nullptr);
    ASSERT_NE(ai->range_map, player->range_map);
    SetRangeMapOwner(player);
  }
  void TearDown() override {
    ForgetRangeMapOwner(player);
    thePlayerTable().records[1].FreeAIBuffers();
    EntityWorld::TearDown();
  }
  // A 9 x 9 footprint whose image has only its top row set, so that the two row orders of the
  // fills land on different cells.
  UnitTemplate* Blocker(int type, int kind, int unitClass) {
    UnitTemplate* t = Template(type, kind);
    t->unit_type = unitClass;
    uint8_t pixels[9 * 18] = {};
    for (int c = 0; c < 9; ++c) pixels[c] = 40;
    t->projection = std::make_unique<UnitProjection>();
    t->projection->load_pixels("test", pixels, 9, 18);
    return t;
  }
  // The tactical AI's fill, frame by frame, with the states it returns.
  std::vector<int> AiFill() {
    return {ai->RTFindRangeFillStart(), ai->RTFindRangeFillTerrain(), ai->RTFindRangeFillTerrain(),
            ai->RTFindRangeFillUnits()};
  }

  std::unique_ptr<Grid> grid;
  UnitTemplate* playerType = nullptr;
  UnitBase* player = nullptr;
  UnitBase* ai = nullptr;
};

TEST_F(RangeMapTest, CellSizesAndBudgets) {
  struct Case {
    const char* what;
    int moveType, ap, energy, apMove, energyMove;
    bool shortRange;
    int apBudget, energyBudget;
  } cases[] = {
      // 45 cells of 3 units at 2 AP each: 270 of the 300 AP, and 135 moves of 5 energy.
      {"ground", 3, 300, 1000, 2, 5, false, 270, 675},
      {"energy short", 3, 300, 600, 2, 5, false, 270, 600},
      {"water planning", 3, 300, 1000, 2, 5, true, 150, 375},
      {"aircraft cells of 6", 0, 300, 1000, 2, 5, false, 300, 750},
      {"ship cells of 9", 6, 1000, 1000, 2, 5, false, 810, 1000},
      {"no move cost", 3, 300, 1000, 0, 5, false, 0, 0},
      {"negative points", 3, -5, 1000, 2, 5, false, 0, 0},
      // Template data beyond the 16-bit tenths: held at 6,553 rather than wrapping.
      {"huge", 3, 100000, 100000, 100, 100, false, 6553, 6500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    playerType->move_type = c.moveType;
    player->props.ap = c.ap;
    player->props.energy = c.energy;
    player->props.ap_per_move = c.apMove;
    player->props.energy_per_move = c.energyMove;
    ShortRangePlanning = c.shortRange;
    const RangeBudgets b = GetRangeBudgets(player, PlanningRangeCells());
    ShortRangePlanning = false;
    EXPECT_EQ(b.ap, c.apBudget);
    EXPECT_EQ(b.energy, c.energyBudget);
  }
  EXPECT_EQ(ToTenths(270), 2700);
  EXPECT_EQ(ToTenths(6553), 65530);
  EXPECT_EQ(ToTenths(7000), 65535);  // 70,000 would wrap to 4,464
  EXPECT_EQ(ToTenths(-3), 0);
}

TEST_F(RangeMapTest, TerrainUnderTheWeather) {
  struct Case {
    int weather, kind, expected;
  } cases[] = {
      {0, TK_FieldPath, TK_FieldPath}, {2, TK_FieldPath, TK_Mud},       {2, TK_LevelGround, TK_Mud},
      {3, TK_Swamp, TK_LevelGround},   {3, TK_Water, TK_FrozenWater},  {3, TK_DeepWater, TK_DeepWater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weather << " " << c.kind);
    theGameStateStruct().currentWeather.type = static_cast<uint32_t>(c.weather);
    SetTile(grid.get(), 239, 239, c.kind, 3);
    player->FillRangeMapTerrain();
    AiFill();
    // Cell (50, 50) starts at 239, inside the tile of 224-239; its neighbour is in the next tile.
    for (const RangeCell* map : {player->range_map, ai->range_map}) {
      EXPECT_EQ(map[50 * kRangeMapSide + 50].terrain, c.expected | 3 << kRangeSlopeShift);
      EXPECT_EQ(map[51 * kRangeMapSide + 50].terrain, TK_Road);
    }
  }
}

TEST_F(RangeMapTest, WhatBlocksThePlayersMapAndTheAisMap) {
  // The blocker stands at (270, 270). The player's map lays its footprint image upside down (the
  // top row at the highest y), the AI's fill as it is.
  constexpr int kAt = 270;
  const int column = CellOf(kAt), playerRow = CellOf(kAt + 4), aiRow = CellOf(kAt - 4);
  ASSERT_NE(playerRow, aiRow);
  enum Kind { kUnit, kTube, kAircraft };
  struct Case {
    const char* what;
    Kind kind;
    uint32_t seenBy;
    uint32_t tubeWord;
    int airStatus;
    bool inCarrier;
    bool player, ai;
  } cases[] = {
      {"enemy seen by the AI's side only", kUnit, 1u << 1, 0, 0, false, false, true},
      {"enemy seen by the local side only", kUnit, 1u << 0, 0, 0, false, true, false},
      {"tube centre, not solid", kTube, ~0u, 0, 0, false, false, true},
      {"tube centre, solid", kTube, ~0u, 1u << 30, 0, false, true, true},
      {"aircraft in the air", kAircraft, ~0u, 0, 2, false, false, false},
      {"landed aircraft", kAircraft, ~0u, 0, 0, false, true, true},
      {"unit inside a carrier", kUnit, ~0u, 0, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entity* e = nullptr;
    if (c.kind == kTube) {
      auto* b = Make<BTubeCenter>(3, Blocker(72, 0, UNIT_STATIC));
      b->connections = c.tubeWord;
      e = b;
    } else if (c.kind == kAircraft) {
      auto* a = Make<AircraftUnit>(3, Blocker(12, 1, UNIT_AIR));
      a->air_status = c.airStatus;
      e = a;
    } else {
      e = Make<UnitBase>(3, Blocker(26, 1, UNIT_HEAVY_GROUND));
    }
    e->SetPosition(kAt, kAt, 0, false, false);
    e->props.seen_mask = c.seenBy;
    if (c.inCarrier) e->props.transp_id = 0x30000001;
    // Buildings are listed in their cells, units in the moving list.
    if (c.kind == kTube)
      grid->add_object(e);
    else if (e->props.GridMode() == GRID_MODE_MOVING)
      grid->insert_object(e);  // an aircraft is a moving object from the start
    else
      grid->set_object_mode(e, GRID_MODE_MOVING);

    player->FillRangeMapTerrain();
    EXPECT_EQ(AiFill(), (std::vector<int>{kRtStateFillTerrain, kRtStateFillTerrain, kRtStateFillUnits, kRtStateRun1}));
    EXPECT_EQ(ai->props.rt_state, nullptr);
    const RangeCell* p = player->range_map;
    const RangeCell* a = ai->range_map;
    EXPECT_EQ(Slope(p[column * kRangeMapSide + playerRow]), c.player ? kSlopeBlocked : 0);
    EXPECT_EQ(Slope(a[column * kRangeMapSide + aiRow]), c.ai ? kSlopeBlocked : 0);
    EXPECT_EQ(Slope(p[column * kRangeMapSide + aiRow]), 0);
    EXPECT_EQ(Slope(a[column * kRangeMapSide + playerRow]), 0);
    // The footprint row spans 9 units across x: cells 59 to 61, no further.
    EXPECT_EQ(Slope(p[(column - 2) * kRangeMapSide + playerRow]), 0);
    grid->remove_object(e);
  }
}

TEST_F(RangeMapTest, TheAisFillForgetsWhatDiedAndRestartsWithoutState) {
  Entity* e = Make<UnitBase>(3, Blocker(26, 1, UNIT_HEAVY_GROUND));
  e->SetPosition(270, 270, 0, false, false);
  e->props.seen_mask = ~0u;
  grid->set_object_mode(e, GRID_MODE_MOVING);
  EXPECT_EQ(ai->RTFindRangeFillStart(), kRtStateFillTerrain);
  EXPECT_EQ(ai->RTFindRangeFillTerrain(), kRtStateFillTerrain);
  EXPECT_EQ(ai->RTFindRangeFillTerrain(), kRtStateFillUnits);
  e->props.is_dead = 1.0f;  // gone between the frames: its id no longer resolves
  EXPECT_EQ(ai->RTFindRangeFillUnits(), kRtStateRun1);
  EXPECT_EQ(Slope(ai->range_map[CellOf(270) * kRangeMapSide + CellOf(266)]), 0);
  grid->remove_object(e);
  // A state machine that lost its fill starts it again.
  EXPECT_EQ(ai->RTFindRangeFillTerrain(), kRtStateFillStart);
  EXPECT_EQ(ai->RTFindRangeFillUnits(), kRtStateFillStart);
}

TEST_F(RangeMapTest, ExitMaskBlocksWhatRisesMoreThan20AboveTheReference) {
  // Ridges below y 256: 50 at x 296-344, 51 at x 160-208; a lake of level 60 in the cell at
  // (256-319, 256-319). The reference height is 30.
  GridCluster* cl = grid->get_cluster_at(128, 128);
  for (int gy = 0; gy < 32; ++gy) {
    for (int gx = 37; gx <= 43; ++gx) cl->heights[gx * 64 + gy] = 50;
    for (int gx = 20; gx <= 26; ++gx) cl->heights[gx * 64 + gy] = 51;
  }
  cl->cell(4, 4)->water_level = 60;
  theGameStateStruct().currentWeather.type = 3;
  SetTile(grid.get(), 239, 239, TK_LevelGround, 2);
  // An enemy that nobody has seen still takes its place.
  Entity* e = Make<UnitBase>(3, Blocker(26, 1, UNIT_HEAVY_GROUND));
  e->SetPosition(234, 300, 0, false, false);  // its footprint row lies at y 304, x 230-238
  grid->set_object_mode(e, GRID_MODE_MOVING);

  ExitMaskRows m = AttackInterface::ExitMask();
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) m[i][j] = kExitBits;
  player->FillExitMaskTerrain(240, 240, 30.0f);  // corner at (134, 134)
  struct Case {
    const char* what;
    int i, j;
    uint32_t kind, slope;
  } cases[] = {
      {"flat ground", 30, 50, TK_Road, 0},
      {"reference + 20", 62, 30, TK_Road, 0},
      {"reference + 21", 12, 30, TK_Road, 4},
      {"water over the reference + 20", 42, 45, TK_Road, 4},
      {"the tile kind without weather", 35, 35, TK_LevelGround, 2},
      {"unseen unit", 33, 56, TK_Road, 4},
      {"beside the unit", 33, 55, TK_Road, 0},
      {"beyond its row", 33, 57, TK_Road, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m[c.i][c.j], kExitBits | c.kind << kExitTerrainShift | c.slope << kExitSlopeShift);
  }
  grid->remove_object(e);
}

TEST_F(RangeMapTest, SlopeClassFromFiveSamples) {
  GridCluster* cl = grid->get_cluster_at(128, 128);
  // The point (240, 240) is grid point 30, 30 of the cluster.
  struct Case {
    int gx, gy, height, expected;
  } cases[] = {{30, 30, 0, 0}, {31, 30, 13, 3}, {30, 29, 17, 4}, {29, 30, 200, 4}, {32, 30, 200, 0}};
  for (const Case& c : cases) {
    cl->heights[c.gx * 64 + c.gy] = static_cast<uint8_t>(c.height);
    EXPECT_EQ(RangeSlopeClassAt(240, 240), c.expected) << c.gx << " " << c.gy;
    cl->heights[c.gx * 64 + c.gy] = 0;
  }
}

}  // namespace
