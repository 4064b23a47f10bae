// The ship class on open sea: the water level and the waves, its buttons, and what blocks it in
// its range map and exit mask (water buildings, the ships its side detects, never aircraft).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "buildings/BShipyard.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "render/CrDevice.h"
#include "support/NodeModel.h"
#include "units/ShipWorld.h"
#include "units/UnitPath.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/RangeMap.h"
#include "units/ShipUnit.h"
#include "units/UnitProjection.h"

namespace {

// The height passed to SetPosition is ignored in favour of the water level of 40, and GetPosition
// reports that level even after the field was overwritten. The waves move only the drawn position,
// by half the wave height, and leave the game height alone.
TEST_F(Ships, AShipKeepsItsGameHeightAtTheWaterLevelAndRidesTheWaves) {
  ShipUnit* s = Ship(kSeaX, kSeaY);
  s->SetPosition(kSeaX, kSeaY, 100, true, false);
  EXPECT_EQ(s->props.height, 40);
  s->props.height = 7;  // another path wrote it
  int x = 0, y = 0, h = 0;
  s->GetPosition(&x, &y, &h);
  EXPECT_EQ(h, 40);

  // One full turn over 1024 entries, so entry 256 holds sin(pi/2) = 1. The table is filled before
  // the first wave height is asked for.
  for (int i = 0; i < 1024; ++i) crSinTable[i] = static_cast<float>(std::sin(i * 2.0 * M_PI / 1024.0));
  // Points into the grid itself, so the values written next apply to every later wave height.
  float* w = grid->get_wave_params();
  w[0] = 6.0f, w[1] = 2.0f, w[2] = 0.05f, w[3] = 0.11f, w[4] = 1.3f, w[5] = 0.7f;
  for (float t : {10.0f, 11.7f}) {
    s->Update(t);
    const float wave = theEngineServices().GetWaveHeight(float(kSeaX), float(kSeaY), t);
    EXPECT_FLOAT_EQ(s->props.anim_position.y, 40.0f + 0.5f * wave);
  }
  // Guards the loop above. On flat water a ship that ignored the waves would pass it too.
  EXPECT_NE(theEngineServices().GetWaveHeight(float(kSeaX), float(kSeaY), 10.0f),
            theEngineServices().GetWaveHeight(float(kSeaX), float(kSeaY), 11.7f));
}

// Both ships have a model with the spray nodes and both are moving. They differ only in the table
// of node names, so the names in the model alone must not start the wake.
TEST_F(Ships, TheWakeRunsWhileAShipMovesOnlyFromItsSprayNodes) {
  testsupport::NamedNodeModel model({{"bow", {40, 0, 0}}}, {"_spume01", "_spume_l01"});
  // The null entry ends the table. It is static because the ship keeps a pointer to it and
  // outlives the loop.
  static const char* const kSpray[] = {"_spume01", "_spume_l01", nullptr};
  for (const bool spray : {true, false}) {
    SCOPED_TRACE(spray ? "spray table" : "no spray table");
    // The first ship stays on the grid, so the second one sails 450 units, or 50 cells, to the
    // side, clear of it.
    const int y = kSeaY + (spray ? 0 : 450);
    ShipUnit* s = Ship(kSeaX, y);
    theEngineServices().SetEntityModel(s, model.anim.get());
    if (spray) s->spume_nodes = kSpray;
    s->props.ap_per_move = 3;
    s->props.energy_per_move = 6;
    s->props.speed = 3.5f;
    // The work buffers have to be bound before the range is computed, and MakePath reads its route
    // from that range. The goal is 90 units away, which is 10 cells.
    s->BindSharedWorkBuffers();
    s->ComputeMoveRange();
    UnitPath* path = s->MakePath(kSeaX + 90, y, 0);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(s->StartPathMove(10.0f, path, -1), 0);
    // The path belongs to the caller. Deleting it here is possible because the started move no
    // longer needs it.
    delete path;
    EXPECT_EQ(s->props.height, 40);
    s->Update(10.5f);
    // Makes sure the ship is still under way, since a finished move would make the checks below
    // meaningless.
    ASSERT_FALSE(s->props.keyframes.empty());
    EXPECT_EQ(model.Running(s, "_spume01"), spray);
    EXPECT_EQ(model.Running(s, "_spume_l01"), spray);
  }
}

TEST_F(Ships, AShipHasOnlyTheMoveAndAttackButtons) {
  ShipUnit* s = Ship(kSeaX, kSeaY);
  s->RegisterCommands();
  EXPECT_EQ(s->props.primary_commands, (std::vector<int>{0x2000040, 0x2000041}));
  EXPECT_TRUE(s->props.secondary_commands.empty());
}

// Each case puts one obstacle 10 cells ahead, fills the range map afresh and looks at the
// obstacle's cell.
TEST_F(Ships, WhatBlocksAShipInItsRangeMap) {
  enum Obstacle { kEnemySeen, kEnemyUnseen, kAircraftLanded, kAircraftFlying, kHarbour, kOwnCells };
  const struct {
    const char* what;
    Obstacle obstacle;
    bool blocked;
  } cases[] = {
      {"detected enemy ship", kEnemySeen, true},
      {"undetected enemy ship", kEnemyUnseen, false},
      {"landed aircraft", kAircraftLanded, false},
      {"aircraft in the air", kAircraftFlying, false},
      {"harbour of another player", kHarbour, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShipUnit* s = Ship(kSeaX, kSeaY);
    const int ox = kSeaX + 90, oy = kSeaY;
    if (c.obstacle == kEnemySeen || c.obstacle == kEnemyUnseen) {
      ShipUnit* enemy = Ship(ox, oy, 1);
      // Ship() makes every ship visible to all players, so the unseen enemy needs its mask
      // cleared.
      enemy->props.seen_mask = c.obstacle == kEnemySeen ? ~0u : 0u;
    } else if (c.obstacle == kAircraftLanded || c.obstacle == kAircraftFlying) {
      UnitTemplate* t = ShipType(12, MOVE_AIR);
      t->unit_type = UNIT_AIR;
      auto* a = Make<AircraftUnit>(1, t);
      a->air_status = c.obstacle == kAircraftLanded ? AircraftUnit::kLanded : AircraftUnit::kInTheAir;
      a->SetPosition(ox, oy, 0, true, true);
      // Detected on purpose: the aircraft must be let through for what it is and not because
      // nobody sees it.
      a->props.seen_mask = ~0u;
    } else {
      UnitTemplate* t = ShipType(65);
      t->kind = TEMPLATE_BUILDING;
      Entity* harbour = Make<Entity>(2, t);
      harbour->SetPosition(ox, oy, 0, false, false);
    }
    Fill(s);
    EXPECT_EQ(Blocked(s, ox, oy), c.blocked);
    // Five cells past the obstacle the kind of terrain is still deep water.
    EXPECT_EQ(MapAt(s, ox + 45, oy) & kRangeKindMask, TK_DeepWater);
    // The ship's own cells are open deep water.
    EXPECT_EQ(MapAt(s, kSeaX, kSeaY), TK_DeepWater);
    while (!grid->moving_objects().empty()) grid->remove_object(grid->moving_objects().front());
    // The cases share one world, so the lists are emptied after the grid. This only unlinks the
    // entities and leaves the next case with just its own ship and obstacle.
    for (int p = 0; p < 3; ++p) thePlayerTable().records[p].first_entity = nullptr;
  }
}

// The far cell is closed only when something is queued and the dock is occupied as well. The first
// case has a ship in the dock and no queue, and the cell stays open, so it is the second footprint
// and not the ship that closes it later.
TEST_F(Ships, AShipyardCoversItsSecondFootprintWhileItsQueueRunsAndItsDockIsOccupied) {
  ShipUnit* s = Ship(kSeaX, kSeaY);
  UnitTemplate* t = ShipType(53);
  t->kind = TEMPLATE_BUILDING;
  // The extents of a shipyard: its dock reaches 50 units behind the middle.
  t->projection->width = 101;
  t->projection->depth = 61;
  auto* yard = Make<BShipyard>(0, t);
  const int yx = kSeaX + 180, yy = kSeaY;
  yard->SetPosition(yx, yy, 0, false, false);
  // The second footprint reaches 30 units further in x.
  std::vector<uint8_t> pixels(static_cast<size_t>(81 * 81 * 2), 0);
  // Rows 36 to 44 lie around row 40, the middle of 81, which makes a strip 9 wide over the full
  // length, reaching 40 units to either side. Only the first of the two facings in the image is
  // filled.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 81; ++c) pixels[static_cast<size_t>((36 + r) * 81 + c)] = 40;
  auto second = std::make_unique<UnitProjection>();
  second->load_pixels("yard", pixels.data(), 81, 162);
  yard->UseSecondFootprint(std::move(second));

  // A ship lies in the dock, or far out at sea.
  ShipUnit* docked = Ship(kSeaX + 450, kSeaY);
  const struct {
    bool queued, dockFree, farBlocked;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "queued " << c.queued << " dock free " << c.dockFree);
    yard->props.creations.clear();
    if (c.queued) yard->props.creations.emplace_back();
    // 15 units behind the yard's middle is inside the dock, and 450 units from the searching ship
    // is well clear of it.
    docked->SetPosition(c.dockFree ? kSeaX + 450 : yx - 15, yy, 0, true, true);
    ASSERT_EQ(yard->IsDockFree(), c.dockFree);
    Fill(s);
    // 36 units is four cells from the middle, within the 40 that the strip reaches.
    EXPECT_EQ(Blocked(s, yx + 36, yy), c.farBlocked);
    EXPECT_TRUE(Blocked(s, yx, yy));
  }
}

// The first index of the mask runs along x. The other ship is 90 units away, which is index 10
// only if a cell is nine units wide.
TEST_F(Ships, TheExitMaskOfAShipHasCellsOfNine) {
  UnitTemplate* t = ShipType(41);
  ShipUnit* other = Ship(kSeaX + 90, kSeaY, 1);
  other->props.seen_mask = 0;  // placement sees everything
  AttackInterface::ComputeExitMask(kSeaX, kSeaY, t, 40.0f);
  const ExitMaskRows m = AttackInterface::ExitMask();
  EXPECT_EQ(m[kExitMaskCentre][kExitMaskCentre] & kExitBits, kExitBits);
  EXPECT_EQ((m[kExitMaskCentre][kExitMaskCentre] & kExitTerrainMask) >> kExitTerrainShift, uint32_t{TK_DeepWater});
  // The other ship lies 10 cells away: its cell and the hull's margin around it are closed.
  EXPECT_EQ(m[kExitMaskCentre + 10][kExitMaskCentre] & kExitBits, 0u);
  // One cell nearer than the ship itself.
  EXPECT_EQ(m[kExitMaskCentre + 9][kExitMaskCentre] & kExitBits, 0u);
  // 180 units away the sea is open again, so the ship closes just its surroundings and not the
  // whole row behind it.
  EXPECT_EQ(m[kExitMaskCentre + 20][kExitMaskCentre] & kExitBits, kExitBits);
}

}  // namespace
