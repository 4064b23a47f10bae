// What a building shows on a small land grid with the clock set by hand: its area from the
// footprint, the construction tiles of its site, the damage smoke, the creators' beams, the work
// animation and the collapse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "render/ConstAnim.h"
#include "screens/EntityRendering.h"
#include "terrain/GridCluster.h"
#include "terrain/GridRay.h"
#include "units/UnitProjection.h"

namespace {

class BuildingLook : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    cluster = grid->get_cluster_at(128, 128);
    Clock(10.0f);
  }
  static void Clock(float t) { theFrameClock().gameTime = t; }

  // A building of footprint length x width whose area starts at tile (tx, ty), facing d.
  BuildingBase* At(int tx, int ty, int length, int width, int d = 0, int type = 50) {
    UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
    t->footprint.length = length;
    t->footprint.width = width;
    BuildingBase* b = Make<BuildingBase>(0, t);
    b->is_local = 1;
    b->props.health = b->props.health_max = 100;
    const int l = d & 2 ? width : length, w = d & 2 ? length : width;
    b->SetDirection(d, true);
    b->SetPosition(tx * 16 - kGridWorldHalf + l / 2, ty * 16 - kGridWorldHalf + w / 2, 50, true, false);
    return b;
  }
  // The texture name and rotation of a tile, as "name/rotation".
  std::string Tile(int tx, int ty) const {
    const GridTile word = *grid->get_tile(unsigned(tx), unsigned(ty));
    const char* name = cluster->get_tile_texture_name(TileTextureIndex(word));
    return std::string(name ? name : "-") + "/" + std::to_string(word & 3);
  }
  int Rays() const {
    int n = 0;
    for (GridRay* r = grid->active_rays(); r; r = r->next) ++n;
    return n;
  }

  std::unique_ptr<Grid> grid;
  GridCluster* cluster = nullptr;
  LogCapture log;
};

TEST_F(BuildingLook, TheAreaFollowsFootprintPositionAndDirection) {
  const int T = 4096 + 10;
  struct Case {
    const char* what;
    int length, width, d;
    uint32_t w, h;
  } cases[] = {
      {"2 x 3 tiles facing 0", 32, 48, 0, 2, 3},
      {"part tiles count whole", 33, 47, 0, 3, 3},
      {"direction 2 swaps width and height", 32, 48, 2, 3, 2},
      {"direction 6 too", 32, 48, 6, 3, 2},
      {"direction 4 keeps them", 32, 48, 4, 2, 3},
  };
  for (const Case& c : cases) {
    BuildingBase* b = At(T, T, c.length, c.width, c.d);
    EXPECT_EQ(b->area_x0, uint32_t(T)) << c.what;
    EXPECT_EQ(b->area_y0, uint32_t(T)) << c.what;
    EXPECT_EQ(b->area_w, c.w) << c.what;
    EXPECT_EQ(b->area_h, c.h) << c.what;
    int x0, x1, y0, y1;
    b->GetAreaRect(&x0, &x1, &y0, &y1);
    EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({T - 1, T + int(c.w), T - 1, T + int(c.h)})) << c.what;
  }
}

TEST_F(BuildingLook, SiteTilesFollowTheRuleTable) {
  const int T = 4096 + 8;
  // A 3 x 3 hall: every kind of tile of the table once.
  BuildingBase* b = At(T, T, 48, 48);
  b->BuildSiteParts(1.0f);
  EXPECT_TRUE(b->flags & kBuildingSiteTilesLaid);
  const struct {
    int c, r;
    const char* tile;
  } cases[] = {
      {-1, 3, "build_corner/1"}, {-1, -1, "build_corner/2"}, {-1, 1, "build_side/3"},
      {3, 3, "build_corner/0"},  {3, -1, "build_corner/3"},  {3, 0, "build_side/3"},
      {1, -1, "build_side/0"},   {1, 3, "build_side/0"},     {0, 2, "build_sld/1"},
      {0, 0, "build_sru/1"},     {0, 1, "build_sl/3"},       {2, 2, "build_sru/3"},
      {2, 0, "build_sld/3"},     {2, 1, "build_sl/3"},       {1, 0, "build_su/3"},
      {1, 2, "build_su/3"},      {1, 1, "_1panel_0000/0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tile(T + c.c, T + c.r), c.tile) << c.c << "," << c.r;
  // Bit 12 is cleared, bits 13-15 kept; the colour is white; tiles outside stay as they were.
  EXPECT_EQ(*grid->get_tile(T, T) & 0xF000, 0xE000);
  uint8_t rgb[3] = {};
  grid->get_tile_color(T - 1, T - 1, rgb);
  EXPECT_EQ(std::vector<int>({rgb[0], rgb[1], rgb[2]}), std::vector<int>({255, 255, 255}));
  EXPECT_EQ(*grid->get_tile(T - 2, T), 0xFFFF);
  EXPECT_EQ(*grid->get_tile(T + 4, T), 0xFFFF);
}

TEST_F(BuildingLook, AOneTileWideSiteTakesTheColumnZeroRules) {
  const int T = 4096 + 8;
  BuildingBase* b = At(T, T, 16, 48);
  b->BuildSiteParts(1.0f);
  EXPECT_EQ(Tile(T, T), "build_sru/1");
  EXPECT_EQ(Tile(T, T + 1), "build_sl/3");
  EXPECT_EQ(Tile(T, T + 2), "build_sld/1");
  EXPECT_EQ(Tile(T + 1, T + 1), "build_side/3");
}

TEST_F(BuildingLook, SitesOfTheSkipListKeepTheirGround) {
  const int T = 4096 + 8;
  for (int type : {48, 49, 53, 58, 59, 60, 65, 68, 72, 79}) {
    BuildingBase* b = At(T, T, 48, 48, 0, type);
    b->BuildSiteParts(1.0f);
    EXPECT_FALSE(b->flags & kBuildingSiteTilesLaid) << type;
    EXPECT_EQ(*grid->get_tile(T, T), 0xFFFF) << type;
  }
  // Type 50 beside them does lay its tiles.
  BuildingBase* b = At(T, T, 48, 48, 0, 50);
  b->BuildSiteParts(1.0f);
  EXPECT_TRUE(b->flags & kBuildingSiteTilesLaid);
}

TEST_F(BuildingLook, ATileTextureNoLongerUsedIsReleased) {
  const int T = 4096 + 8;
  // Only the site's middle tile shows grass; another texture is kept by a tile outside.
  const int grass = cluster->add_tile_texture("grass"), rock = cluster->add_tile_texture("rock");
  *grid->get_tile(T + 1, T + 1) = GridTile(grass << 2);
  *grid->get_tile(T + 1, T + 5) = GridTile(rock << 2);
  *grid->get_tile(T + 2, T + 2) = GridTile(rock << 2);
  At(T, T, 48, 48)->BuildSiteParts(1.0f);
  EXPECT_EQ(cluster->get_tile_texture_name(grass), nullptr);
  EXPECT_STREQ(cluster->get_tile_texture_name(rock), "rock");
}

TEST_F(BuildingLook, SmokeGrowsWithDamageOneNodeAtATime) {
  BuildingBase* b = At(4100, 4100, 48, 48);
  b->state = Working;
  // The model lacks the smoke nodes: the calls go to node -1 without effect.
  const struct {
    int health, on;
  } cases[] = {{100, 0}, {80, 0}, {79, 1}, {20, 3}, {0, 4}, {60, 1}, {100, 0}};
  for (const auto& c : cases) {
    b->props.health = c.health;
    b->Update(10.0f);
    int on = 0;
    for (uint8_t s : b->smoke_on) on += s;
    EXPECT_EQ(on, c.on) << c.health;
  }
}

TEST_F(BuildingLook, BeamsComeOnlyFromAWorkingCreatorEveryThirdOfASecond) {
  BuildingBase* b = At(4100, 4100, 48, 48);
  b->RecomputeLevellingRect();
  b->state = UnderConstruction;
  b->build_time = 1000;
  b->last_step_time = b->last_beam_time = 10.0f;
  for (float& stock : thePlayerTable().records[0].resources) stock = 1e6f;
  // No creator: no beam, even when its time has come.
  Clock(10.5f);
  b->Update(10.5f);
  EXPECT_EQ(Rays(), 0);
  // A working creator that exists: four beams, then none until 0.3 s have passed.
  Entity* creator = Make<Entity>(0, Template(1, TEMPLATE_UNIT));
  b->first_creator = int(creator->props.id);
  b->working_creators = 1;
  Clock(10.7f);
  b->Update(10.7f);
  EXPECT_EQ(Rays(), 0);
  Clock(10.85f);
  b->Update(10.85f);
  EXPECT_EQ(Rays(), 4);
  for (GridRay* r = grid->active_rays(); r; r = r->next) {
    EXPECT_EQ(r->type, 7);
    EXPECT_EQ(r->a.object.entity, creator);
  }
  Clock(11.0f);
  b->Update(11.0f);
  EXPECT_EQ(Rays(), 4);
  // A creator id that names nobody draws nothing.
  b->first_creator = int(creator->props.id) + 1000;
  Clock(11.5f);
  b->Update(11.5f);
  EXPECT_EQ(Rays(), 4);
}

TEST_F(BuildingLook, LevellingDrawsABeamPerStepToTheSample) {
  BuildingBase* b = At(4100, 4100, 48, 48);
  b->RecomputeLevellingRect();
  *grid->get_height_ptr(unsigned(b->level_x), unsigned(b->level_y)) = 53;
  b->state = Levelling;
  b->target_level = 50;
  b->levelling_total = 3;
  b->last_step_time = 10.0f;
  Entity* creator = Make<Entity>(0, Template(1, TEMPLATE_UNIT));
  b->first_creator = int(creator->props.id);
  b->working_creators = 1;
  Clock(10.5f);
  b->Update(10.5f);
  EXPECT_EQ(b->state, UnderConstruction);
  ASSERT_EQ(Rays(), 3);
  float x, z;
  grid->grid_to_world_float(unsigned(b->level_x), unsigned(b->level_y), &x, &z);
  EXPECT_FLOAT_EQ(grid->active_rays()->b.point.x, x);
  EXPECT_FLOAT_EQ(grid->active_rays()->b.point.z, z);
  EXPECT_EQ(grid->active_rays()->colour, 0x4000ffffu);
}

TEST_F(BuildingLook, TheWorkAnimationRunsAt25FramesAndStopsAtTheEndOfItsCycle) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(50));
  anim->set_root(anim->add_node("body", 0, nullptr));
  BuildingBase* b = At(4100, 4100, 48, 48);
  b->state = Working;
  theEngineServices().SetEntityModel(b, anim.get());
  b->Update(8.0f);  // not animating: the clock follows
  b->props.flags |= kEntityFlagAnimates;
  b->Update(8.5f);
  EXPECT_EQ(b->props.frame, 12u);
  b->Update(9.875f);
  EXPECT_EQ(b->props.frame, 46u);
  b->Update(10.125f);  // looping
  EXPECT_EQ(b->props.frame, 3u);
  EXPECT_TRUE(b->props.flags & kEntityFlagAnimates);
  // Asked to stop: runs on to the end of the cycle, then shows frame 0 and stops.
  b->props.flags |= kEntityFlagStopAnimAtCycleEnd;
  b->Update(11.25f);
  EXPECT_EQ(b->props.frame, 31u);
  b->Update(12.0f);
  EXPECT_EQ(b->props.frame, 0u);
  EXPECT_FALSE(b->props.flags & kEntityFlagAnimates);
  b->Update(12.5f);
  EXPECT_EQ(b->props.frame, 0u);
  DestroyEntityRenderer(b);
  b->props.mesh = nullptr;
}

TEST_F(BuildingLook, ADestroyedBuildingShakesAndSinks) {
  BuildingBase* b = At(4100, 4100, 48, 48);
  UnitTemplate* t = const_cast<UnitTemplate*>(b->tmpl);
  t->projection = std::make_unique<UnitProjection>();
  std::vector<uint8_t> pixels(64 * 64, 0);
  for (int r = 8; r < 56; ++r)
    for (int c = 8; c < 56; ++c) pixels[size_t(r * 64 + c)] = 40;
  ASSERT_EQ(t->projection->load_pixels("hall", pixels.data(), 64, 64), 0);
  b->state = Working;
  b->props.anim_position.y = 50.0f;
  b->StartDestruction(4.0f);
  b->Update(10.0f);
  EXPECT_FLOAT_EQ(b->base_height, 50.0f);
  EXPECT_GE(b->next_explosion_mark, 0.015f);
  EXPECT_LE(b->next_explosion_mark, 0.030f);
  Clock(12.0f);
  b->Update(12.0f);  // half way: sunk by 64 x 0.25
  EXPECT_FLOAT_EQ(b->props.anim_position.y, 50.0f - 64.0f * 0.25f);
  EXPECT_FLOAT_EQ(b->base_height, 50.0f);
  EXPECT_GE(b->next_explosion_mark, 0.5f);
  // The wobble tilts it: the quaternion is no longer a turn about y alone.
  const Quat& q = b->props.orientation;
  EXPECT_GT(std::fabs(q.x) + std::fabs(q.z), 1e-3f);
}

}  // namespace
