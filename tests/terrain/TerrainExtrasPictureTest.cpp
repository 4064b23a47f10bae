// The demo isle on headless OpenGL with water at each quality, rain, snow, a building placement
// preview and the range overlay. The ground itself is a flat-shaded stand-in drawn here; the
// pictures go to build/test-output/terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/CrTexture.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/PlacementState.h"
#include "services/FileLibrary.h"
#include "support/PngWriter.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"
#include "units/UnitBase.h"

using namespace d3d7;

namespace {

void SetFrameTime(float t) {
  theFrameClock().realTime = t;
  theFrameClock().gameTime = t;
}

constexpr int kW = 480, kH = 360;
// World centre of the demo isle.
const float kCx = float((kDemoIsleX * 64 + kDemoIsleW * 32) * 8 - 65536);
// A cluster is 64 cells of 8 units, so H * 32 cells is half the isle's depth; subtracting 65536
// turns grid units into signed world units.
const float kCz = float((kDemoIsleY * 64 + kDemoIsleH * 32) * 8 - 65536);

// The stand-in ground: flat-shaded strips coloured by height, sea floor dark.
void DrawGround(const Grid& g, float x0, float z0, int cells) {
  crTBind(-1, 0);
  crSetRenderMode(0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::AlphaBlendEnable, 0);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::FogEnable, 0);
  // Takes the vertex colour alone, since no texture is bound.
  crSetColorOp(top::SelectArg2, ta::Texture, ta::Diffuse, 0);
  auto colour = [](float h) -> uint32_t {
    if (h < 30) return 0xFF403020u;
    if (h < 44) return 0xFFC8B878u;
    // Height 90 gives red 90, green 142, blue 50. Below 150 red stays under 110 and green under
    // 158, so no channel spills into its neighbour.
    if (h < 150) return 0xFF000000u | uint32_t(60 + h / 3) << 16 | uint32_t(120 + h / 4) << 8 | 50u;
    return 0xFFE8E8E8u;
  };
  for (int j = 0; j < cells; ++j) {
    // Two vertices per column edge: 128 cells need 258 vertices. The inner loop alternates between
    // the near and far edge of row j.
    crBeginPrimitive(2 * (cells + 1), prim::TriangleStrip);
    if (!crVertexPtr) return;
    for (int i = 0; i <= cells; ++i)
      for (int k = 0; k < 2; ++k) {
        float x = x0 + 16.0f * float(i), z = z0 + 16.0f * float(j + k);
        float h = g.sample_height(int(x), int(z));
        // Shades by the height difference towards +x. The sine keeps the factor between 0.5 and 1,
        // so a channel can't overflow; level ground gets 0.75.
        float shade = 0.75f + 0.25f * std::sin(0.05f * (h - g.sample_height(int(x) + 16, int(z))));
        uint32_t c = colour(h);
        uint32_t r = uint32_t(float((c >> 16) & 255) * shade), gg = uint32_t(float((c >> 8) & 255) * shade),
                 b = uint32_t(float(c & 255) * shade);
        StdVertex v = {x, h, z, 0xFF000000u | r << 16 | gg << 8 | b, 0xFF000000u, 0, 0};
        std::memcpy(crVertexPtr, &v, sizeof v);
        crVertexPtr += sizeof v;
      }
    crEndPrimitive(false);
  }
  // Puts back texture times diffuse, which SelectArg2 had replaced, for the draws that follow.
  crSetColorOp(top::Modulate, ta::Texture, ta::Diffuse, 0);
}

// The water lists as the visible-cell selection fills them, for the cells of a square.
void FillWater(Grid& g, float x0, float z0, int cells64) {
  g.sea_list().clear();
  g.water_list().clear();
  // List entries cover 64 units a side. World -256 becomes (65536 - 256) / 64 = column 1020.
  unsigned cx0 = unsigned(x0 + 65536) / 64, cz0 = unsigned(z0 + 65536) / 64;
  for (unsigned r = cz0; r < cz0 + unsigned(cells64); ++r)
    for (unsigned c = cx0; c < cx0 + unsigned(cells64); ++c) {
      // Eight grid cells of 8 units make one entry; its first cell stands for the whole square.
      const GridCell* cell = g.get_cell(c * 8, r * 8);
      // Packs the column in bits 0 to 10 and the row from bit 11; the water kind goes to bits 22
      // and 23, the level to the top byte.
      uint32_t at = c | r << 11;
      if (!cell) {
        // Where the grid has no cell there is open sea, entered at level 40.
        g.sea_list().push_back(at | 40u << 24);
      } else if (cell->water_level > 0) {
        // Cells with water bits keep their own kind and level; other wet cells join the sea at 40.
        // Level 0 enters neither list.
        if (cell->flags & kCellWaterBits)
          g.water_list().push_back(at | uint32_t(cell->water_kind_bits() & 3) << 22 | uint32_t(cell->water_level) << 24);
        else
          g.sea_list().push_back(at | 40u << 24);
      }
    }
}

std::vector<uint32_t> ReadBack() {
  return testsupport::ReadBackBuffer(kW, kH);
}

// Counts pixels whose colour differs, ignoring alpha. Both pictures must have the same size.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  return n;
}

class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    GlInfo info;
    // Leaving here, or at the mount check, keeps `use` null, which tells TearDown that no device
    // was started.
    if (!QueryGlInfo(GlMode::Headless, &info)) GTEST_SKIP() << "no headless OpenGL context";
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    use = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
    buffer = testsupport::StartDevice(kW, kH);
    ASSERT_GE(buffer, 0);
    crBuildFogTable(4.0f);
    crFadeRange = 3000.0f;
    // Scales distance to 0..256 over the fade range: 1500 units give 128. The range equals the far
    // plane set in Frame.
    crFadeScale = 256.0f / 3000.0f;
    MapEnvironment& env = theMapEnvironment();
    env.set_defaults();
    env.times_to_seconds();
    env.update_daytime(3000.0f);
    env.far_rgb = 0x607890;
    PlayerTable& players = thePlayerTable();
    players.records[0].Reset();
    players.records[0].isle_directory = kDemoIsleDir;
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    float* w = grid->get_wave_params();
    w[0] = 2.5f, w[1] = 1.2f, w[2] = 0.013f, w[3] = 0.031f, w[4] = 0.9f, w[5] = 1.7f;
    // The clock stands still for all frames of a test, so pictures differ through what the test
    // switches and not through moving waves.
    SetFrameTime(12.3f);
  }
  void TearDown() override {
    if (!use) return;
    // The grid and the cached animations and meshes are released before the textures and the
    // device go.
    grid.reset();
    thePlayerTable().records[0].Reset();
    theGameOptions() = GameOptions();
    thePlacementState() = PlacementState();
    theViewInput().SelectedEntity = nullptr;
    theGameStateStruct().currentWeather = WeatherRecord();
    theGameStateStruct().CreateKeyTable(0);
    SetFrameTime(0.0f);
    ConstAnim::release_mission();
    ConstMesh::release_mission();
    crTFreeAll();
    crFreeVertexBuffer(buffer);
    crShutdown();
    theFileLibrary().UnmountAll();
  }

  // One frame looking at the south-west shore of the isle; extra draws after the water.
  template <typename F>
  std::vector<uint32_t> Frame(const char* file, F extra) {
    crSetClearColor(0x00405870);
    EXPECT_EQ(crBeginFrame(), 0);
    Vec3 eye = {kCx - 520, 330, kCz - 560}, target = {kCx - 120, 40, kCz - 140}, up = {0, 1, 0};
    crMatrixMode(CR_MATRIX_VIEW);
    crLoadIdentity();
    crLookAt(&eye, &target, &up);
    crMatrixMode(CR_MATRIX_PROJECTION);
    crLoadIdentity();
    crPerspective(float(M_PI) / 3.0f, -1.0f, 4.0f, 3000.0f);
    crUpdateCamera();
    crCameraPos = eye;
    crMatrixMode(CR_MATRIX_WORLD);
    crLoadIdentity();
    // The ground is 128 strips of 16 units and the water 32 squares of 64: both cover the same
    // 2048 units, centred on the isle.
    const float x0 = kCx - 1024, z0 = kCz - 1024;
    DrawGround(*grid, x0, z0, 128);
    FillWater(*grid, x0, z0, 32);
    grid->draw_water();
    // Runs inside the frame after ground and water, so the extra draws land on top of a finished
    // scene.
    extra();
    EXPECT_EQ(crEndFrame(false), 0);
    std::vector<uint32_t> px = ReadBack();
    testsupport::WritePng(testsupport::TestOutputDir("terrain") + "/" + file, kW, kH, px.data());
    return px;
  }

  std::unique_ptr<ScopedSystem> use;
  int buffer = -1;
  std::unique_ptr<Grid> grid;
};

TEST_F(Picture, WaterAtEachQualityRainAndSnow) {
  std::vector<uint32_t> water[3];
  for (int q = 0; q < 3; ++q) {
    theGameOptions().water_quality = q;
    water[q] = Frame(("extras_water_q" + std::to_string(q) + ".png").c_str(), [] {});
  }
  // The sea in the near corner is drawn (not the clear colour) and changes with the layers.
  EXPECT_NE(water[0][size_t(kH - 10) * kW + 10] & 0xFFFFFF, 0x405870u);
  // A twentieth of the picture is 8640 pixels. The step from quality 1 to 2 need only change
  // something.
  EXPECT_GT(Differing(water[0], water[1]), kW * kH / 20);
  EXPECT_GT(Differing(water[1], water[2]), 0);

  GameStateStruct& gs = theGameStateStruct();
  // The loop left the quality at 2, so water[2] is the matching picture without rain.
  gs.currentWeather.type = 2;
  auto rain = Frame("extras_rain.png", [this] { grid->draw_precipitation(); });
  EXPECT_GT(Differing(water[2], rain), 500);
  gs.currentWeather.type = 3;
  // The ground drawn here is untextured, so this switch can't recolour it.
  grid->set_snow_textures(true);
  auto snow = Frame("extras_snow.png", [this] { grid->draw_precipitation(); });
  EXPECT_GT(Differing(rain, snow), 500);
}

TEST_F(Picture, PlacementPreviewAndRangeOverlay) {
  theGameOptions().water_quality = 2;
  // The reference for both overlays, taken at the same water quality and camera.
  auto plain = Frame("extras_plain.png", [] {});

  static UnitTemplate factory;
  factory.name = "demo_factory";
  factory.state_anims = {ConstAnim::get_mission("data\\buildings\\demo_factory", "demo_factory.ani")};
  PlacementState& ps = thePlacementState();
  ps.kind = 1;
  ps.tmpl = &factory;
  ps.width = 40;
  ps.depth = 56;
  ps.rotation = 0;
  ps.cursor[0] = kCx - 150;
  ps.cursor[2] = kCz - 170;
  // The height comes last because it is looked up at the x and z just set.
  ps.cursor[1] = grid->height_at(ps.cursor[0], ps.cursor[2]);
  ps.on_terrain = 1;
  auto preview = Frame("extras_placement.png", [this] {
    grid->render_overlays();
    // Draws what is still queued as deferred before the frame ends.
    crFlushDeferred();
  });
  EXPECT_GT(Differing(plain, preview), 300);
  ps = PlacementState();

  // The move range of a ground unit: a disc in the range texture, as the range display paints it.
  TextureEntry* e = crTGetEntry(grid->range_texture);
  ASSERT_NE(e, nullptr);
  SurfaceDesc desc;
  ASSERT_EQ(e->surface->Lock(nullptr, &desc, lock::Wait), kOk);
  // The surface is locked by hand, so the entry is given the pixel address and pitch before
  // crTPutPixel writes to it.
  e->lockedPixels = static_cast<uint8_t*>(desc.surface);
  e->pitch = desc.pitch;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float dx = float(x) - 51, dy = float(y) - 51, r = std::sqrt(dx * dx + dy * dy);
      // Bright rings lie at the rim and at every eighth pixel of radius: 47 and 40 give alpha 200,
      // 45 gives the fill of 70, and 50 or more is transparent.
      bool ring = r < 50 && (r > 46 || int(r) % 8 == 0);
      crTPutPixel(grid->range_texture, x, y, 40, 255, 80, ring ? 200 : (r < 50 ? 70 : 0));
    }
  e->surface->Unlock(nullptr);
  // The address is no longer valid once the surface is unlocked.
  e->lockedPixels = nullptr;
  static UnitTemplate tank;
  tank.name = "demo_tank";
  tank.kind = 1;
  tank.move_type = 1;
  UnitBase unit;
  unit.tmpl = &tank;
  unit.props.anim_position.x = kCx - 150;
  unit.props.anim_position.z = kCz - 170;
  theViewInput().SelectedEntity = &unit;
  // Placed after the unit has its position and template.
  grid->place_range_overlay(&unit);
  auto range = Frame("extras_range.png", [this] {
    // Without the depth test the ground can't hide the overlay; DrawGround turns it on again in
    // the next frame.
    crSetRenderState(rs::ZEnable, zbuf::False);
    grid->draw_range_overlay();
  });
  EXPECT_GT(Differing(plain, range), 1000);
  // The unit is a local and is gone before TearDown runs, so the global pointer is cleared here.
  theViewInput().SelectedEntity = nullptr;
}

}  // namespace
