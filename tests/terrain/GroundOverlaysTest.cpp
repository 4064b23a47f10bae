// Ground decals, the placement footprint, the move marker, the direction rose's pick, the tube
// cost, detail slots and the land-shadow cache.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "TerrainDrawFixture.h"
#include "ai/EAIController.h"
#include "buildings/TubesNet.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/MapEnvironment.h"
#include "scenario/UnitTemplate.h"
#include "support/EntityLists.h"
#include "screens/GameView.h"
#include "screens/PlacementState.h"
#include "units/AircraftUnit.h"

namespace {

// World x of grid x.
float WX(int gx) { return static_cast<float>(gx * 8 - 65536); }

class GroundQuad : public TerrainDrawFixture {
 protected:
  void SetUp() override {
    TerrainDrawFixture::SetUp();
    MakeGrid();
    land = Land(100, 100, 30);
  }
  const d3d7::Call* DrawOne(float x, float z, float size, float minHeight = 0, int onWater = 0) {
    Begin();
    grid->draw_ground_quad(x, z, size, size, 0xFF112233u, onWater, 0, minHeight);
    End();
    auto d = Draws();
    return d.empty() ? nullptr : d[0];
  }
  GridCluster* land = nullptr;
};

TEST_F(GroundQuad, RangesFollowTheSixteenUnitLattice) {
  const float x0 = WX(100 * 64);  // a multiple of 16
  struct Case {
    float x, size;
    size_t vertices;  // 0: nothing drawn
  } cases[] = {
      {x0 + 8, 0, 4},     // size 0 inside a cell: that one cell
      {x0, 0, 0},         // size 0 exactly on the lattice: no cell
      {x0 + 8, 16, 4},    // exactly the one cell
      {x0 + 16, 16, 6},   // two cells in x, one in z
      {x0 + 32, 40, 20},  // x from 12 to 67.9999: 4 cells; z from -12 to 43.9999: 3 cells
  };
  for (const Case& c : cases) {
    const d3d7::Call* d = DrawOne(c.x, x0 + 8, c.size);
    if (c.vertices == 0) {
      EXPECT_EQ(d, nullptr) << c.x << " " << c.size;
      continue;
    }
    ASSERT_NE(d, nullptr);
    auto v = Vertices(d);
    EXPECT_EQ(v.size(), c.vertices) << c.x << " " << c.size;
    for (const StdVertex& p : v) EXPECT_EQ(std::fmod(p.x, 16.0f), 0.0f);
  }
  // The texture spans the square exactly.
  auto v = Vertices(DrawOne(x0 + 8, x0 + 8, 16));
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(v[0].v, 1.0f);
  EXPECT_FLOAT_EQ(v[3].u, 1.0f);
  EXPECT_FLOAT_EQ(v[3].v, 0.0f);
}

// Decal particles pass their file-made numbers here: sizes and places off the world draw nothing,
// any angle turns the quad.
TEST_F(GroundQuad, NumbersFromParticlesOffTheWorld) {
  const float x0 = WX(100 * 64) + 8, inf = HUGE_VALF, nan = std::nanf("");
  const struct { float x, size, angle; bool drawn; } cases[] = {
      {x0, 16, 3e38f, true}, {x0, 16, -inf, true}, {x0, 16, nan, true}, {x0, inf, 0, false},
      {x0, 1e30f, 0, false}, {nan, 16, 0, false},  {1e30f, 16, 0, false}, {x0, -inf, 0, false}};
  for (const auto& c : cases) {
    Begin();
    grid->draw_ground_quad(c.x, x0, c.size, c.size, 0xFF112233u, 1, c.angle, 0);
    End();
    EXPECT_EQ(Draws().size(), c.drawn ? 1u : 0u) << c.x << " " << c.size << " " << c.angle;
  }
}

TEST_F(GroundQuad, DiagonalsFollowTheTileAndHeightsHaveFloors) {
  const float x0 = WX(100 * 64);
  GridTile* t = grid->get_tile(100 * 32, 100 * 32);
  ASSERT_NE(t, nullptr);
  *t &= static_cast<GridTile>(~kTileDiagonal);
  const d3d7::Call* d = DrawOne(x0 + 8, x0 + 8, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
  *t |= kTileDiagonal;
  d = DrawOne(x0 + 8, x0 + 8, 0);
  EXPECT_EQ(d->indices, (std::vector<uint16_t>{0, 1, 3, 0, 3, 2}));
  // Land at 30: the ground, or a floor above it.
  EXPECT_FLOAT_EQ(Vertices(DrawOne(x0 + 40, x0 + 40, 0))[0].y, 30.0f);
  EXPECT_FLOAT_EQ(Vertices(DrawOne(x0 + 40, x0 + 40, 0, 55.0f))[0].y, 55.0f);
  // Over the open sea (floor 0) the decal lies on the sea surface only with on_water.
  const float sea = WX(90 * 64) + 8;
  EXPECT_FLOAT_EQ(Vertices(DrawOne(sea, sea, 0))[0].y, 0.0f);
  float* w = grid->get_wave_params();
  w[0] = 3, w[2] = 0.02f, w[4] = 1;
  SetFrameTime(2.0f);
  for (const StdVertex& p : Vertices(DrawOne(sea, sea, 0, 0, 1)))
    EXPECT_FLOAT_EQ(p.y, grid->sea_height_at(p.x, p.z, 2.0f));
}

TEST_F(GroundQuad, FootprintTilesWithRotation) {
  static UnitTemplate house;
  house.name = "demo_house";
  PlacementState& ps = thePlacementState();
  ps.kind = 1;
  ps.tmpl = &house;
  ps.width = 20;
  ps.depth = 36;
  ps.cursor[0] = WX(100 * 64 + 20) + 3;
  ps.cursor[2] = WX(100 * 64 + 20) + 3;
  ps.on_terrain = 1;
  struct Case {
    uint8_t rotation;
    size_t columns, rows;
  } cases[] = {{0, 2, 3}, {2, 3, 2}, {1, 2, 3}, {6, 3, 2}};
  for (const Case& c : cases) {
    ps.rotation = c.rotation;
    Begin();
    grid->render_overlays();
    End();
    std::set<float> xs, zs;
    size_t fans = 0;
    for (const d3d7::Call* d : Draws()) {
      if (d->args[0] != d3d7::prim::TriangleFan) continue;
      ++fans;
      auto v = Vertices(d);
      ASSERT_EQ(v.size(), 5u);
      xs.insert(v[2].x);
      zs.insert(v[2].z);
      EXPECT_TRUE(v[0].diffuse == 0x4000FF00u || v[0].diffuse == 0x40FF0000u);  // allowed or not
    }
    EXPECT_EQ(fans, c.columns * c.rows) << int(c.rotation);
    EXPECT_EQ(xs.size(), c.columns) << int(c.rotation);
    EXPECT_EQ(zs.size(), c.rows) << int(c.rotation);
  }
  ps = PlacementState();
}

// The marker asks the aircraft; the landing rules themselves are tested with the aircraft.
struct ScriptedLanding : AircraftUnit {
  bool CheckLandingPlace(int, int, int) override { return landingAllowed; }
  bool landingAllowed = true;
};

TEST_F(GroundQuad, MoveMarkerShowsWithBothBitsAndColoursTheOrder) {
  UnitTemplate t;
  t.unit_type = 2;
  t.footprint.size = 12;  // twice 12 is 24 units
  ScriptedLanding plane;
  plane.tmpl = &t;
  theViewInput().SelectedEntity = &plane;
  theGuiManager().cursorIndex = 3;
  grid->marker_x = static_cast<int>(WX(100 * 64)) + 8;
  grid->marker_z = grid->marker_x;
  struct Case {
    uint32_t markerFlags, overlayFlags;
    bool landing;
    uint32_t colour;  // 0: not drawn
  } cases[] = {
      {kGridMarkerRange, 0, true, 0},
      {kGridMarkerPreview, 0, true, 0},
      {kGridMarkerShown, 0, true, 0xFF00FF00u},
      {kGridMarkerShown, kGridOverlayBlocked, false, 0xFFFF0000u},
      {kGridMarkerShown, 0, false, 0xFFFFFF00u},  // the aircraft cannot land here
  };
  for (const Case& c : cases) {
    grid->marker_flags = c.markerFlags;
    grid->overlay_flags = c.overlayFlags;
    plane.landingAllowed = c.landing;
    Begin();
    grid->draw_move_marker();
    End();
    auto d = Draws();
    if (c.colour == 0) {
      EXPECT_TRUE(d.empty()) << c.markerFlags;
      continue;
    }
    ASSERT_FALSE(d.empty());
    auto v = Vertices(d[0]);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].diffuse, c.colour);
    float x0 = v[0].x, x1 = v[0].x;
    for (const StdVertex& p : v) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    EXPECT_GE(x1 - x0, 24.0f);
  }
  theViewInput().SelectedEntity = nullptr;
  theGuiManager().cursorIndex = 0;
}

// The demo rose ("data\\layout\\dirrose\\ruza.ani"): arrows 0-7 from radius 0.55 to 1 at heading
// k x 45 degrees, a centre disc of radius 0.3 as node 8, drawn 20 times its model size.
class RosePick : public TerrainDrawFixture {
 protected:
  void SetUp() override {
    TerrainDrawFixture::SetUp();
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    MakeGrid();
    ASSERT_NE(grid->rose, nullptr);
  }
  void TearDown() override {
    theGameView() = GameView();
    TerrainDrawFixture::TearDown();
    ConstAnim::release_mission();
    ConstMesh::release_mission();
    theFileLibrary().UnmountAll();
  }
  // A ray straight down through the point (dx, dz) from the rose's centre.
  void PointAt(float dx, float dz) {
    theGameView().PlaceCamera({grid->rose_pos.x + dx, grid->rose_pos.y + 50.0f, grid->rose_pos.z + dz});
    thePickResults().rayDir = {0.0f, -100.0f, 0.0f};
  }
  uint32_t Part() const { return (grid->rose_flags >> 8) & 31; }
};

TEST_F(RosePick, DirectionTogglesAndMisses) {
  EXPECT_EQ(Part(), 16u);
  grid->show_rose(WX(100 * 64), WX(100 * 64));
  const float kPi = 3.14159265f;
  auto arrow = [&](int k, float* dx, float* dz) {
    *dx = 14.0f * std::sin(float(k) * kPi / 4);  // radius 0.7 of the model, along the arrow
    *dz = 14.0f * std::cos(float(k) * kPi / 4);
  };
  struct Case {
    int arrow;  // -1: at (dx, dz)
    float dx, dz;
    uint32_t part;
  } cases[] = {
      {2, 0, 0, 2},        // a direction
      {7, 0, 0, 7},
      {-1, 0, 0, 8},       // the centre disc, a toggle part
      {-1, 30, 30, 16},    // beside the rose: none
      {5, 0, 0, 5},
      {-1, 0, 40, 16},     // beyond the tip of arrow 0
  };
  for (const Case& c : cases) {
    float dx = c.dx, dz = c.dz;
    if (c.arrow >= 0) arrow(c.arrow, &dx, &dz);
    PointAt(dx, dz);
    grid->pick_rose();
    EXPECT_EQ(Part(), c.part) << c.arrow << " " << dx << " " << dz;
    EXPECT_TRUE(grid->rose_flags & Grid::kRoseShown);
  }
  // A hidden rose keeps its part under the mouse.
  PointAt(0, 0);
  grid->pick_rose();
  grid->hide_rose();
  PointAt(30, 30);
  grid->pick_rose();
  EXPECT_EQ(Part(), 8u);
}

TEST(TubeCost, DiagonalAndStraightSegments) {
  testsupport::ResetPlayers();
  EAIController* eai = thePlayerTable().get(0)->economy;
  eai->tubesNet = std::make_unique<TubesNet>(thePlayerTable().get(0));
  TubesNet& net = *eai->tubesNet;
  // An area over (4..6, 0..5): the line (5, 9) -> (5, 2) has 7 steps, of which 3 lie inside.
  BuildingArea area;
  area.left = 4, area.right = 6, area.top = 0, area.bottom = 5;
  net.areas = &area;
  struct Case {
    TubeDrawSegment s;
    bool withArea;
    int energy, steel;
  } cases[] = {
      {{0, 0, 3, 3, 0}, false, 134, 6},  // 1.4 x 48 = 67.2
      {{0, 0, 3, 0, 1}, false, 96, 4},   // 48
      {{5, 9, 5, 2, 0}, true, 128, 6},   // 112 x 4 / 7 (the border tile (5, 5) is free)
      {{0, 0, 3, 3, 2}, false, 0, 0},    // state 2 is not costed
  };
  for (const Case& c : cases) {
    TubeDrawSegment seg = c.s;
    net.draw_segments = &seg;
    net.areas = c.withArea ? &area : nullptr;
    int e = -1, s = -1;
    TubePlanCost(&e, &s);
    EXPECT_EQ(e, c.energy) << c.s.x0 << "," << c.s.y0;
    EXPECT_EQ(s, c.steel);
  }
  net.draw_segments = nullptr;
  net.areas = nullptr;
  eai->tubesNet.reset();
}

int DetailLoader(const char*, const char* name, int) { return 100 + (name[1] & 31); }

class DetailSlots : public TerrainDrawFixture {
 protected:
  void SetUp() override {
    TerrainDrawFixture::SetUp();
    SetGridTextureLoader(&DetailLoader);
    MakeGrid();
    Land(100, 100, 10);
    grid->set_detail_mode(1);
  }
  static constexpr unsigned kTx = 100 * 32, kTy = 100 * 32;
};

TEST_F(DetailSlots, CountsAcrossLetterCaseAndAFullTable) {
  EXPECT_FLOAT_EQ(grid->get_detail_distance(), 140.0f);
  grid->set_tile_detail(kTx, kTy, "3Grass");
  grid->set_tile_detail(kTx + 1, kTy, "3GRASS");
  const int slot = grid->get_tile_detail_index(kTx, kTy);
  ASSERT_LT(slot, 64);
  EXPECT_EQ(grid->get_tile_detail_index(kTx + 1, kTy), slot);
  EXPECT_EQ(grid->detail_slot(slot).count, 2);
  grid->set_tile_detail(kTx, kTy, nullptr);
  EXPECT_EQ(grid->detail_slot(slot).count, 1);
  EXPECT_STREQ(grid->get_tile_detail(kTx + 1, kTy), "3Grass");
  grid->set_tile_detail(kTx + 1, kTy, nullptr);
  EXPECT_EQ(grid->detail_slot(slot).name, nullptr);
  EXPECT_EQ(grid->detail_slot(slot).count, -1);

  // 64 names fill the table; the 65th leaves its tile without detail.
  for (unsigned i = 0; i < 64; ++i) grid->set_tile_detail(kTx + i % 32, kTy + i / 32, ("0d" + std::to_string(i)).c_str());
  grid->set_tile_detail(kTx, kTy + 5, "0late");
  EXPECT_EQ(grid->get_tile_detail_index(kTx, kTy + 5), 255);
  EXPECT_EQ(grid->get_tile_detail(kTx, kTy + 5), nullptr);
  // Reassigning a tile frees its old slot first, so the new name fits.
  grid->set_tile_detail(kTx, kTy, "0late");
  EXPECT_STREQ(grid->get_tile_detail(kTx, kTy), "0late");

  // Mode 0 assigns nothing.
  grid->set_detail_mode(0);
  EXPECT_FLOAT_EQ(grid->get_detail_distance(), 0.0f);
  grid->set_tile_detail(kTx + 3, kTy + 3, "0x");
  EXPECT_EQ(grid->get_tile_detail_index(kTx + 3, kTy + 3), 255);
}

TEST(DetailTiling, FromTheFirstCharacter) {
  struct Case {
    const char* name;
    int repeats;
  } cases[] = {{"0sand", 1}, {"1sand", 2}, {"9rock", 10}, {"rock", 10}, {"Rock", 10}, {" x", 1}, {"/x", 1}, {"", 1}};
  for (const Case& c : cases) EXPECT_EQ(DetailTiling(c.name), c.repeats) << c.name;
}

TEST(LandShadowTexel, SampleWeightsPerTexel) {
  const uint8_t s[16] = {128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 128, 128, 128, 128};
  EXPECT_EQ(LandShadowTexel(s, 4, 1), 128);
  EXPECT_EQ(LandShadowTexel(s, 4, 2), 64);
  EXPECT_EQ(LandShadowTexel(s, 4, 3), (128 + 4 * 128) / 16);
  EXPECT_EQ(LandShadowTexel(s, 4, 4), 6 * 128 / 16);  // the plain average
}

class LandShadows : public TerrainDrawFixture {};

TEST_F(LandShadows, OffByDefaultAndFlatGroundUnderAHighSunIsLit) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  Land(99, 100, 50), Land(100, 99, 50), Land(99, 99, 50);  // no sea drop at the cluster edges
  EXPECT_EQ(grid->get_land_shadow_size(), 0);
  EXPECT_EQ(grid->get_land_shadow(c, 2, 3), -1);
  grid->step_land_shadows();

  MapEnvironment& env = theMapEnvironment();
  env.sun_dir = {0.2f, 0.95f, 0.1f};
  grid->setup_land_shadows(64, 2, 2, 64);
  EXPECT_EQ(grid->get_land_shadow(c, 2, 3), -1);  // taken this frame, built later
  grid->step_land_shadows();
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) EXPECT_EQ(grid->get_land_shadow(c, x, y), -1) << x << " " << y;

  // A wall east of a cell under a low sun from the east shadows that cell.
  for (int gx = 40; gx < 64; ++gx)
    for (int gy = 0; gy < 64; ++gy) c->heights[gx * 64 + gy] = 200;
  env.sun_dir = {0.9f, 0.3f, 0.0f};
  grid->setup_land_shadows(64, 2, 2, 64);
  grid->get_land_shadow(c, 0, 0);
  grid->step_land_shadows();
  EXPECT_GE(grid->get_land_shadow(c, 4, 2), 0);
  EXPECT_EQ(grid->get_land_shadow(c, 0, 2), -1);  // far from the wall: lit
  EXPECT_GT(grid->point_shadow(WX(100 * 64 + 36), WX(100 * 64 + 20)), -1);
  // A sun direction that is no direction (a damaged map's angles) and points off the world.
  env.sun_dir = {std::nanf(""), HUGE_VALF, -1e30f};
  grid->setup_land_shadows(64, 2, 2, 64);
  grid->get_land_shadow(c, 0, 0);
  grid->step_land_shadows();
  EXPECT_GT(grid->point_shadow(WX(100 * 64 + 36), WX(100 * 64 + 20)), -1);
  EXPECT_GT(grid->point_shadow(1e30f, -HUGE_VALF), -1);
  env.sun_dir = {0, 1, 0};
  grid->free_land_shadows();
}

}  // namespace
