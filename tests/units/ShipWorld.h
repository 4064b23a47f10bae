#pragma once
// Ships on open sea far from the loaded cluster (deep water everywhere), seen by every player
// unless a test says otherwise; the shared exit mask is emptied afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "units/AttackInterface.h"
#include "units/RangeMap.h"
#include "units/ShipUnit.h"
#include "units/UnitProjection.h"


// Far from the loaded cluster: deep water everywhere.
constexpr int kSeaX = -3006, kSeaY = -3006;
constexpr int kMapCorner = 454;

class Ships : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    thePlayerTable().records[0].visibility_mask = 1 << 0;
    thePlayerTable().records[1].visibility_mask = 1 << 1;
    theFrameClock().gameTime = 10.0f;
  }
  void TearDown() override {
    // The exit mask is shared: later placements must not find this test's ships in it.
    ExitMaskRows m = AttackInterface::ExitMask();
    for (int i = 0; i < kExitMaskSize; ++i)
      for (int j = 0; j < kExitMaskSize; ++j) m[i][j] = 0;
    theFrameClock().gameTime = 0.0f;
    EntityWorld::TearDown();
  }
  // A square footprint image of side n for both facings.
  static void Body(UnitTemplate* t, int n) {
    std::vector<uint8_t> pixels(static_cast<size_t>(n * 2 * n), 40);
    t->projection = std::make_unique<UnitProjection>();
    t->projection->load_pixels("test", pixels.data(), n, 2 * n);
  }
  UnitTemplate* ShipType(int type, int moveType = MOVE_WATER) {
    UnitTemplate* t = Template(type, TEMPLATE_UNIT);
    t->move_type = moveType;
    t->unit_type = UNIT_WATER;
    t->footprint.length = t->footprint.width = 9;
    Body(t, 9);
    return t;
  }
  template <typename T = ShipUnit>
  T* Ship(int x, int y, int player = 0, int type = 41, int moveType = MOVE_WATER) {
    auto* s = Make<T>(player, ShipType(type, moveType));
    s->SetPosition(x, y, 0, true, true);
    s->props.seen_mask = ~0u;
    s->props.ap = s->props.energy = 1000;
    return s;
  }
  // The terrain byte of the range map cell holding the world point, for a map around the ship.
  static uint8_t MapAt(const ShipUnit* s, int wx, int wy) {
    const int i = (wx - (s->props.x - kMapCorner)) / 9, j = (wy - (s->props.y - kMapCorner)) / 9;
    return s->range_map[i * kRangeMapSide + j].terrain;
  }
  static bool Blocked(const ShipUnit* s, int wx, int wy) { return (MapAt(s, wx, wy) & kRangeSlopeMask) >> kRangeSlopeShift == kSlopeBlocked; }
  void Fill(ShipUnit* s) {
    s->BindSharedWorkBuffers();
    SetRangeMapOwner(s);
    s->FillRangeMapTerrain();
  }

  std::unique_ptr<Grid> grid;
};

