// The demo isle drawn by the terrain passes on headless OpenGL from three cameras, and close up
// with its detail textures; the pictures go to build/test-output/terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/PlayerTable.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "support/PngWriter.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tests/terrain/DemoIsleGrid.h"
#include "tests/terrain/TerrainCamera.h"
#include "tools/mkdemo/IsleGen.h"
#include "tools/mkdemo/TileGen.h"

using namespace d3d7;

namespace {

constexpr int kW = 640, kH = 480;
constexpr uint32_t kClear = 0x00203040;

std::vector<uint32_t> DrawTerrain(Grid* grid, Vec3 eye, Vec3 target) {
  crSetClearColor(kClear);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetRenderState(rs::FogColor, kClear);
  crSetRenderState(rs::FogTableMode, fogmode::None);
  terraintest::SetTerrainCamera(eye, target, float(grid->get_view_distance()));
  grid->update_visible_set();
  EXPECT_NE(grid->visible_cells(), nullptr);
  EXPECT_EQ(grid->render_frame(), 0);
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kW, kH);
}

// A grass tile whose neighbours are grass too, as a world point on the ground.
bool FindGrass(const Grid& grid, Vec3* out) {
  const unsigned tx0 = kDemoIsleX * 32, ty0 = kDemoIsleY * 32;
  for (unsigned ty = ty0 + 2; ty < ty0 + kDemoIsleH * 32 - 2; ++ty)
    for (unsigned tx = tx0 + kDemoIsleW * 16; tx < tx0 + kDemoIsleW * 32 - 2; ++tx) {
      bool all = true;
      for (int j = -2; j <= 2 && all; ++j)
        for (int i = -2; i <= 2 && all; ++i) {
          const GridTile* t = grid.get_tile(tx + unsigned(i), ty + unsigned(j));
          const GridCluster* c = grid.get_cluster(2 * (tx + unsigned(i)), 2 * (ty + unsigned(j)));
          const char* name = t && c ? c->get_tile_texture_name(TileTextureIndex(*t)) : nullptr;
          all = name && std::strcmp(name, "grass") == 0;
        }
      if (!all) continue;
      float x = float(int(tx) * 16 - 65536 + 8), z = float(int(ty) * 16 - 65536 + 8);
      out->Set(x, grid.ground_height_at(x, z), z);
      return true;
    }
  return false;
}

// The screen pixel of a world point under the current camera; false when off the screen.
bool ScreenPoint(const Vec3& p, int* sx, int* sy) { return testsupport::ScreenPoint(p, kW, kH, sx, sy); }

int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 255); }

// Headless OpenGL over the mounted demo archive at noon.
class TerrainPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    GlInfo info;
    ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    use = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
    ASSERT_GE(testsupport::StartDevice(kW, kH), 0);
    terraintest::NoonLight();
  }
  void TearDown() override {
    grid.reset();
    thePlayerTable().records[0].Reset();
    if (use) {
      crFreeVertexBuffer(crGetVertexBuffer());
      crShutdown();
    }
    use.reset();
    theFileLibrary().UnmountAll();
  }
  testsupport::TempProgramDir dir;
  std::unique_ptr<ScopedSystem> use;
  std::unique_ptr<Grid> grid;
};

TEST_F(TerrainPicture, DemoIsleFromThreeCameras) {
  grid = terraintest::MakeDemoIsleGrid();
  EXPECT_EQ(grid->get_pack_count(), 5);  // land, ways, snow, construction site; shore
  EXPECT_EQ(grid->get_isle_count(), 1);
  grid->set_view_distance(2500);

  std::string out = testsupport::TestOutputDir("terrain");
  // High overview.
  Vec3 grass;
  ASSERT_TRUE(FindGrass(*grid, &grass));
  std::vector<uint32_t> high = DrawTerrain(grid.get(), {768, 1300, -450}, {768, 40, 560});
  testsupport::WritePng(out + "/terrain_overview.png", kW, kH, high.data());
  int sx = 0, sy = 0;
  ASSERT_TRUE(ScreenPoint(grass, &sx, &sy)) << sx << "," << sy;
  uint32_t p = high[size_t(sy) * kW + size_t(sx)];
  int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
  EXPECT_GT(g, r) << std::hex << p;
  EXPECT_GT(g, b) << std::hex << p;
  EXPECT_GT(g, 60) << std::hex << p;
  // The sky corner shows the sky, bluer than red.
  EXPECT_NE(high[0] & 0xFFFFFFu, kClear) << "the sky corner";
  EXPECT_GT(high[0] & 0xFF, (high[0] >> 16) & 0xFF) << std::hex << high[0];

  // Low along the coast, and the snowy peak.
  std::vector<uint32_t> coast = DrawTerrain(grid.get(), {-120, 95, 160}, {700, 55, 560});
  testsupport::WritePng(out + "/terrain_coast.png", kW, kH, coast.data());
  std::vector<uint32_t> peak = DrawTerrain(grid.get(), {760, 300, 140}, {1200, 180, 464});
  testsupport::WritePng(out + "/terrain_peak.png", kW, kH, peak.data());
  int covered = 0;
  for (uint32_t q : peak) covered += (q & 0xFFFFFFu) != kClear;
  EXPECT_GT(covered, kW * kH / 3);
  // With the snow textures the ground turns white.
  grid->set_snow_textures(true);
  std::vector<uint32_t> snow = DrawTerrain(grid.get(), {768, 1300, -450}, {768, 40, 560});
  testsupport::WritePng(out + "/terrain_overview_snow.png", kW, kH, snow.data());
  uint32_t s = snow[size_t(sy) * kW + size_t(sx)];
  EXPECT_GT(int(s & 255), b + 40) << std::hex << s;
}

// Close over grass with detail mode 1: the detail texture roughens the ground near the camera
// without changing its mean brightness (mid grey is neutral), and leaves the far ground as it was.
TEST_F(TerrainPicture, DetailTexturesNearTheCamera) {
  grid = terraintest::MakeDemoIsleGrid(1);
  ASSERT_EQ(grid->get_detail_mode(), 1);
  grid->set_view_distance(2500);
  Vec3 grass;
  ASSERT_TRUE(FindGrass(*grid, &grass));
  const unsigned gtx = unsigned(int(grass.x) + 65536) / 16, gty = unsigned(int(grass.z) + 65536) / 16;
  ASSERT_STREQ(grid->get_tile_detail(gtx, gty), "0grass");
  ASSERT_GE(grid->detail_slot(grid->get_tile_detail_index(gtx, gty)).texture, 0);

  const Vec3 eye = {grass.x - 50, grass.y + 35, grass.z - 50};
  std::vector<uint32_t> detail = DrawTerrain(grid.get(), eye, grass);
  grid->set_detail_distance(0);  // the pass is skipped, the tiles keep their details
  std::vector<uint32_t> plain = DrawTerrain(grid.get(), eye, grass);
  grid->set_detail_distance(140);
  std::string out = testsupport::TestOutputDir("terrain");
  testsupport::WritePng(out + "/terrain_detail.png", kW, kH, detail.data());
  testsupport::WritePng(out + "/terrain_detail_off.png", kW, kH, plain.data());

  // Around the grass point (about 80 units away): many pixels change, the mean hardly.
  int sx = 0, sy = 0;
  ASSERT_TRUE(ScreenPoint(grass, &sx, &sy));
  int changed = 0, n = 0;
  long sumDetail = 0, sumPlain = 0;
  for (int y = sy - 30; y <= sy + 30; ++y)
    for (int x = sx - 30; x <= sx + 30; ++x) {
      const uint32_t a = detail[size_t(y) * kW + size_t(x)], b = plain[size_t(y) * kW + size_t(x)];
      int most = 0;
      for (int c = 0; c < 3; ++c) {
        most = std::max(most, std::abs(Channel(a, c) - Channel(b, c)));
        sumDetail += Channel(a, c);
        sumPlain += Channel(b, c);
      }
      changed += most > 6;
      ++n;
    }
  EXPECT_GT(changed, n / 5) << "the detail texture shows near the camera";
  EXPECT_NEAR(double(sumDetail) / double(sumPlain), 1.0, 0.05);
  // The top rows show ground well beyond the detail distance: unchanged.
  int farChanged = 0;
  for (size_t i = 0; i < size_t(kW) * 8; ++i) farChanged += detail[i] != plain[i];
  EXPECT_EQ(farChanged, 0);
}

}  // namespace
