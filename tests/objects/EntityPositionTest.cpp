// Game and drawing positions, the footprint cells, footprint distances and tilting to the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "terrain/GridFixture.h"
#include "units/AircraftUnit.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(DirectionTables, AnglesFacingsAndUnitVectors) {
  Entity::InitDirectionTables();
  const float* angle = theDirectionAngles();
  const SinCos* f = FacingSinCos();
  const DirVector* v = theDirectionVectors();
  for (int d = 0; d < 8; ++d) {
    EXPECT_FLOAT_EQ(angle[d], float(d) * kPi / 4.0f) << d;
    EXPECT_FLOAT_EQ(f[d].sin, v[d].y) << d;
    EXPECT_FLOAT_EQ(f[d].cos, v[d].x) << d;
  }
  EXPECT_EQ(angle[0], 0.0f);
  // Exact values: no rounding residue where sin or cos is 0 or on the diagonals.
  EXPECT_EQ(f[2].cos, 0.0f);
  EXPECT_EQ(f[4].sin, 0.0f);
  EXPECT_EQ(f[1].sin, 0.70710677f);
  EXPECT_EQ(f[5].cos, -0.70710677f);
}

TEST(EntityPosition, FootprintCellsUseArithmeticShifts) {
  UnitTemplate t;
  t.footprint.length = 3;
  t.footprint.width = 5;
  Entity e;
  e.tmpl = &t;
  e.props.x = -65536;
  e.props.y = 100;
  EXPECT_EQ(e.UpdateFootprintCells(), 2);
  EXPECT_EQ(e.props.cell_x0, -1);
  EXPECT_EQ(e.props.cell_x1, 0);
  EXPECT_EQ(e.props.cell_y0, (100 + 65536 - 2) >> 6);
  EXPECT_EQ(e.props.cell_y1, (100 + 65536 + 2) >> 6);
  // The square ignores the facing.
  e.props.direction = 2;
  e.props.x = 65535;
  e.UpdateFootprintCells();
  EXPECT_EQ(e.props.cell_x0, (65535 + 65536 - 2) >> 6);
  EXPECT_EQ(e.props.cell_x1, (65535 + 65536 + 2) >> 6);
}

TEST(EntityPosition, SetPositionCarriesTheCargoAndSparesTheDronesFlight) {
  UnitTemplate carrierType, droneType;
  droneType.type_id = 10;
  Entity carrier, a, b;
  carrier.tmpl = &carrierType;
  carrier.props.cargo = {&a, &b};
  carrier.SetPosition(160, -320, 48, true, false);
  for (const Entity* e : {&carrier, &a, &b}) {
    EXPECT_EQ(e->props.x, 160);
    EXPECT_EQ(e->props.y, -320);
    EXPECT_EQ(e->props.height, 48);
    EXPECT_FLOAT_EQ(e->props.anim_position.x, 160.0f);
    EXPECT_FLOAT_EQ(e->props.anim_position.y, 48.0f);
    EXPECT_FLOAT_EQ(e->props.anim_position.z, -320.0f);
  }
  EXPECT_EQ(carrier.props.cell_x0, (160 + 65536) >> 6);
  int x, y, h;
  a.GetPosition(&x, &y, &h);
  EXPECT_EQ(x * 10000 + y * 10 + h, 160 * 10000 - 3200 + 48);

  Entity drone;
  drone.tmpl = &droneType;
  drone.props.anim_position = {1, 2, 3};
  drone.SetPosition(64, 64, 200, true, false);
  EXPECT_EQ(drone.props.x, 64);
  EXPECT_FLOAT_EQ(drone.props.anim_position.y, 2.0f);

  // Facing: the model turns only when asked.
  drone.SetDirection(10, false);
  EXPECT_EQ(drone.props.direction, 2);
  EXPECT_FLOAT_EQ(drone.props.orientation.w, 1.0f);
  drone.SetDirection(2, true);
  EXPECT_NEAR(drone.props.orientation.y, std::sin(kPi / 4.0f), 1e-6f);
}

// W 20 along the facing, D 10 across, model height 8.
struct Footprint {
  int kind, unitType;
  bool airborne;
  int d;
  float centreHeight;
  Vec3 point;
  bool withHeights;
  float expected;
};

TEST(EntityPosition, FootprintDistance) {
  const float corner = std::sqrt(25.0f + 16.0f);
  const Footprint cases[] = {
      // Even facings: the footprint itself.
      {1, 0, false, 0, 0, {5, 0, 3}, false, 0.0f},
      {1, 0, false, 0, 0, {15, 0, 0}, false, 15.0f},           // beside a unit: its centre
      {0, 5, false, 0, 0, {15, 0, 0}, false, 5.0f},            // beside a building: its edge
      {0, 5, false, 0, 0, {15, 0, 9}, false, corner},          // past a corner
      {1, 3, false, 0, 0, {0, 0, 8}, false, 3.0f},             // ships measure from the edge
      {1, 4, false, 4, 0, {-3, 0, -8}, false, 3.0f},           // submarines too, facing turned
      {0, 5, false, 2, 0, {8, 0, 0}, false, 3.0f},             // turned: 10 across x now
      {1, 0, false, 6, 0, {0, 0, 9}, false, 0.0f},
      {0, 5, false, 0, 0, {15, 99, 0}, true, 5.0f},            // edges ignore heights
      // Odd facings: two bands.
      {1, 0, false, 1, 0, {1, 0, 1}, false, 0.0f},
      {1, 0, false, 3, 0, {6, 0, 6}, false, 0.0f},
      {1, 0, false, 3, 0, {-6, 0, 6}, false, std::sqrt(72.0f)},  // across the short side
      {1, 0, false, 1, 0, {10, 0, 10}, false, std::sqrt(200.0f)},
      // Facings 1 and 5 lay the length along the other diagonal.
      {1, 0, false, 1, 0, {6, 0, -6}, false, 0.0f},
      {1, 0, false, 1, 0, {6, 0, 6}, false, std::sqrt(72.0f)},
      {1, 0, false, 5, 0, {-6, 0, 6}, false, 0.0f},
      {1, 0, false, 7, 0, {-6, 0, -6}, false, 0.0f},
      {0, 5, false, 7, 0, {10, 0, 10}, false, std::sqrt(200.0f)},  // no edges on diagonals
      // With heights: inside only between the lowest corner and the highest corner plus H.
      {1, 0, false, 0, 0, {5, 4, 3}, true, 0.0f},
      {1, 0, false, 0, 0, {5, 20, 3}, true, std::sqrt(25.0f + 9.0f + 18.5f * 18.5f)},
      {1, 0, false, 1, 0, {1, -1, 1}, true, std::sqrt(2.0f + 2.5f * 2.5f)},
      // Ground units take the ground under their corners (0 here), aircraft in the air their centre.
      {1, 0, false, 0, 100, {5, 105, 3}, true, std::sqrt(25.0f + 9.0f + 3.5f * 3.5f)},
      {1, 2, true, 0, 100, {5, 105, 3}, true, 0.0f},
      {1, 2, false, 0, 100, {5, 105, 3}, true, std::sqrt(25.0f + 9.0f + 3.5f * 3.5f)},
  };
  for (const Footprint& k : cases) {
    UnitTemplate t;
    t.kind = k.kind;
    t.unit_type = k.unitType;
    t.footprint.length = 20;
    t.footprint.width = 10;
    t.footprint.height = 8;
    AircraftUnit e;
    e.tmpl = &t;
    e.air_status = k.airborne ? 2 : 0;
    const Vec3 centre = {0, k.centreHeight, 0};
    EXPECT_NEAR(e.FootprintDistance(&centre, k.d, &k.point, k.withHeights), k.expected, 1e-4f)
        << "kind " << k.kind << " type " << k.unitType << " d " << k.d << " at " << k.point.x << ","
        << k.point.y << "," << k.point.z;
  }
}

TEST(EntityPosition, DistancesFromTheEntitysOwnPlace) {
  UnitTemplate t;
  t.kind = 0;
  t.unit_type = 5;
  t.footprint.length = t.footprint.width = 32;
  Entity hq, unit;
  hq.tmpl = &t;
  hq.props.x = 1000;
  hq.props.y = 2000;
  unit.props.x = 1000 + 16 + 40;
  unit.props.y = 2000;
  EXPECT_FLOAT_EQ(hq.DistanceToEntity(&unit), 40.0f);
  const Vec3 inside = {1010, 0, 2010};
  EXPECT_FLOAT_EQ(hq.DistanceToPoint(&inside, false), 0.0f);
}

class AlignToTerrain : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MakeGrid();
    cluster = Land(128, 128, 50);
    theGrid = grid.get();
    t.footprint.length = t.footprint.width = 40;
    e.tmpl = &t;
  }
  void TearDown() override {
    theGrid = nullptr;
    GridFixture::TearDown();
  }
  // The middle of the cluster, on a tile corner.
  static constexpr float kX = 128 * 512 - 65536 + 256, kY = 128 * 512 - 65536 + 256;
  static void ExpectQuat(const Quat& q, const Vec3& axis, float angle) {
    Quat want;
    want.FromAxisAngle(&axis, angle);
    EXPECT_NEAR(q.x, want.x, 1e-5f);
    EXPECT_NEAR(q.y, want.y, 1e-5f);
    EXPECT_NEAR(q.z, want.z, 1e-5f);
    EXPECT_NEAR(q.w, want.w, 1e-5f);
  }
  GridCluster* cluster = nullptr;
  UnitTemplate t;
  Entity e;
};

TEST_F(AlignToTerrain, FlatGroundGivesNoTiltAndTheGroundHeight) {
  e.AlignToTerrain(kX, kY, 0.0f, false);
  ExpectQuat(e.props.orientation, {0, 0, 1}, 0.0f);
  EXPECT_FLOAT_EQ(e.props.anim_position.x, kX);
  EXPECT_FLOAT_EQ(e.props.anim_position.y, 50.0f);
  EXPECT_FLOAT_EQ(e.props.anim_position.z, kY);
  // The yaw comes first when asked for.
  e.AlignToTerrain(kX, kY, kPi / 2, true);
  ExpectQuat(e.props.orientation, {0, 1, 0}, kPi / 2);
}

TEST_F(AlignToTerrain, SlopesRollAlongXAndPitchAlongY) {
  // One height unit per 8 world units, rising toward +x.
  for (int lx = 0; lx < 64; ++lx)
    for (int ly = 0; ly < 64; ++ly) SetHeight(cluster, lx, ly, 50 + lx);
  cluster->update_bounds(true);
  e.AlignToTerrain(kX, kY, 0.0f, false);
  ExpectQuat(e.props.orientation, {0, 0, 1}, std::atan2(-2.5f, 20.0f));
  EXPECT_NEAR(e.props.anim_position.y, grid->ground_height_at(kX, kY), 1e-4f);

  for (int lx = 0; lx < 64; ++lx)
    for (int ly = 0; ly < 64; ++ly) SetHeight(cluster, lx, ly, 50 + ly);
  cluster->update_bounds(true);
  e.AlignToTerrain(kX, kY, 0.0f, false);
  ExpectQuat(e.props.orientation, {1, 0, 0}, std::atan2(2.5f, 20.0f));
}

TEST_F(AlignToTerrain, LargeFootprintsSampleTenUnitsFromTheCentre) {
  // Flat 50 within about 30 units of the centre, a wall of 120 beyond.
  for (int lx = 0; lx < 64; ++lx)
    for (int ly = 0; ly < 64; ++ly) {
      const bool inner = lx >= 28 && lx <= 35 && ly >= 28 && ly <= 35;
      SetHeight(cluster, lx, ly, inner ? 50 : 120);
    }
  cluster->update_bounds(true);
  t.footprint.length = t.footprint.width = 300;
  e.AlignToTerrain(kX, kY, 0.0f, false);
  ExpectQuat(e.props.orientation, {0, 0, 1}, 0.0f);
  EXPECT_FLOAT_EQ(e.props.anim_position.y, 50.0f);
  // A footprint of 60 reaches the wall.
  t.footprint.length = t.footprint.width = 60;
  e.AlignToTerrain(kX, kY, 0.0f, false);
  EXPECT_GT(e.props.anim_position.y, 50.0f);
}

}  // namespace
