// Tile packs, texture lists, isle textures and snow textures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GridDrawFixture.h"
#include "gui/GuiButton.h"
#include "render/CrVertexBuffer.h"
#include "services/LogCapture.h"

namespace {

using GridPacks = GridDrawFixture;

TEST_F(GridPacks, PackIndexGivesPlacementRotationMirrorAndExtra) {
  WriteDemoPacks();
  MakeGrid();
  ASSERT_EQ(grid->get_tile_pack_count(), 5);
  ASSERT_EQ(grid->get_atile_pack_count(), 1);
  ASSERT_EQ(grid->get_pack_count(), 3);  // tile packs first, then the atile pack
  struct Case {
    const char* name;
    int pack;
    uint32_t code, position, rotation, mirror, extra;
  } cases[] = {
      {"grass", 0, 1, 0, 0, 0, 0xff00ff00u}, {"sand", 0, 1, 1, 1, 0, 0xFFFFFFFFu}, {"rock", 0, 1, 2, 2, 0, 0xFFFFFFFFu},
      {"mud", 0, 1, 3, 2, 1, 0xFFFFFFFFu},   {"road", 1, 0, 0, 0, 0, 0xff808080u},
  };
  for (const Case& c : cases) {
    const PackTile* t = grid->find_tile_pack(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->pack, c.pack) << c.name;
    EXPECT_EQ(t->placement & 3, c.code) << c.name;
    EXPECT_EQ((t->placement >> 2) & 0x3FF, c.position) << c.name;
    EXPECT_EQ((t->placement >> 12) & 3, c.rotation) << c.name;
    EXPECT_EQ((t->placement >> 14) & 1, c.mirror) << c.name;
    EXPECT_EQ(t->extra, c.extra) << c.name;
  }
  const PackTile* shore = grid->find_atile_pack("SHORE");
  ASSERT_NE(shore, nullptr);
  EXPECT_EQ(shore->pack, 2);
  EXPECT_GE(grid->get_pack_texture(2), 0);
  EXPECT_EQ(grid->find_tile_pack("shore"), nullptr);
}

TEST_F(GridPacks, MissingIndexAndBadGridLines) {
  WriteText("data\\tiles\\default\\__vorlig_tiles__", "[ok]\n1x1;8x8\n0\nfirst\n[bad]\n3x1;8x8\n0\nx\n0\ny\n0\nz\n");
  LogCapture log;
  MakeGrid();
  EXPECT_EQ(grid->get_tile_pack_count(), 1);  // a grid of three columns ends the file
  EXPECT_EQ(grid->get_pack_count(), 1);
  EXPECT_EQ(grid->get_atile_pack_count(), 0);  // no atile index at all
  EXPECT_NE(log.Text().find("has a grid of 3x1 images, stopped"), std::string::npos);
}

TEST_F(GridPacks, TablesStopAtCapacity) {
  // 300 packs of one image: 256 packs are read, the rest are skipped with a line.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "[p" + std::to_string(i) + "]\n1x1;8x8\n0\nt" + std::to_string(i) + "\n";
  WriteText("data\\tiles\\default\\__vorlig_tiles__", text);
  // 40 packs of 64 images: 2560 images, 2048 are kept.
  std::string atiles;
  for (int i = 0; i < 40; ++i) {
    atiles += "[a" + std::to_string(i) + "]\n8x8;8x8\n";
    for (int k = 0; k < 64; ++k) atiles += "0\na" + std::to_string(i * 64 + k) + "\n";
  }
  WriteText("data\\atiles\\default\\__vorlig_tiles__", atiles);
  SetGridTextureLoader([](const char*, const char*, int) { return -1; });
  LogCapture log;
  MakeGrid();
  EXPECT_EQ(grid->get_pack_count(), 256);
  EXPECT_EQ(grid->get_tile_pack_count(), 256);
  EXPECT_EQ(grid->get_atile_pack_count(), 0);  // no pack room is left for the atiles
  EXPECT_NE(log.Text().find("more than 256 texture packs"), std::string::npos);
  grid.reset();

  WriteText("data\\tiles\\default\\__vorlig_tiles__", "");
  MakeGrid();
  EXPECT_EQ(grid->get_atile_pack_count(), 2048);
  EXPECT_EQ(grid->get_pack_count(), 40);
  EXPECT_NE(grid->find_atile_pack("a2047"), nullptr);
  EXPECT_EQ(grid->find_atile_pack("a2048"), nullptr);
}

TEST(GridPackUv, OrientationTableAndSubdivision) {
  PackTile whole;
  whole.placement = 0;
  struct Case {
    int rotation, mirror, base;  // base: rotation | mirror << 2
    float uv[8];
  } cases[] = {
      {0, 0, 0, {0, 1, 1, 1, 1, 0, 0, 0}},  // set 0
      {1, 0, 0, {0, 0, 0, 1, 1, 1, 1, 0}},  // set 1
      {3, 0, 0, {1, 1, 1, 0, 0, 0, 0, 1}},  // set 3
      {0, 1, 0, {1, 1, 0, 1, 0, 0, 1, 0}},  // mirrored: set 0 + 4
      {0, 0, 1, {1, 1, 1, 0, 0, 0, 0, 1}},  // base rotation 1: index 16 holds set 3
      {0, 1, 4, {0, 1, 1, 1, 1, 0, 0, 0}},  // base mirror and tile mirror: index 9, set 0
      {0, 0, 4, {1, 1, 0, 1, 0, 0, 1, 0}},  // base mirror alone: index 8 set 0, mirrored
  };
  for (const Case& c : cases) {
    whole.placement = static_cast<uint32_t>(c.base & 3) << 12 | static_cast<uint32_t>(c.base >> 2) << 14;
    const float* uv = Grid::get_pack_tile_uv(c.rotation, c.mirror, &whole);
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(uv[k], c.uv[k]) << c.rotation << c.mirror << c.base << " " << k;
  }
  // Image 3 of a 2 x 2 pack is column 1 of row 1; image 6 of a 4 x 4 pack column 2 of row 1.
  PackTile quarter;
  quarter.placement = 1 | 3 << 2;
  const float* uv = Grid::get_pack_tile_uv(0, 0, &quarter);
  const float q[8] = {0.5f, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(uv[k], q[k]) << k;
  PackTile sixteenth;
  sixteenth.placement = 2 | 6 << 2;
  uv = Grid::get_pack_tile_uv(0, 0, &sixteenth);
  EXPECT_FLOAT_EQ(uv[0], 0.5f);
  EXPECT_FLOAT_EQ(uv[1], 0.5f);
  EXPECT_FLOAT_EQ(uv[4], 0.75f);
  EXPECT_FLOAT_EQ(uv[5], 0.25f);
}

TEST_F(GridPacks, TileChooserButtonShowsTheTileUpright) {
  WriteDemoPacks();
  MakeGrid();
  // "mud": image 3 of the 2 x 2 pack, base rotation 2 and mirrored.
  const PackTile* mud = grid->find_tile_pack("mud");
  ASSERT_NE(mud, nullptr);
  float uv[8];
  EXPECT_EQ(grid->GetTileUV(mud, uv), grid->get_pack_texture(0));
  const float* terrain = Grid::get_pack_tile_uv(0, 0, mud);
  for (int k = 0; k < 4; ++k) {  // top-left first: the terrain's corners backwards
    EXPECT_FLOAT_EQ(uv[2 * k], terrain[2 * (3 - k)]) << k;
    EXPECT_FLOAT_EQ(uv[2 * k + 1], terrain[2 * (3 - k) + 1]) << k;
  }
  for (float f : uv) EXPECT_TRUE(f >= 0.5f && f <= 1.0f);  // inside image 3
  PackTile stray = *mud;
  stray.pack = 99;
  EXPECT_EQ(grid->GetTileUV(&stray, uv), -1);

  // An icon button with the record draws the tile's texture and corners instead of its icon.
  Grid* before = theGrid;
  theGrid = grid.get();
  GuiIconButton b(GuiRect{0, 0, 40, 40}, -1);
  b.tile = mud;
  fake.ClearCalls();
  const GuiPoint origin{0, 0};
  ASSERT_EQ(crBeginFrame(), 0);
  b.Draw(&origin);
  theGrid = before;
  const d3d7::Call* icon = nullptr;
  for (const d3d7::Call* c : fake.Find("Device::DrawIndexedPrimitiveVB")) icon = c;
  ASSERT_NE(icon, nullptr);
  const auto* v = reinterpret_cast<const StdVertex*>(icon->vertices.data());
  ASSERT_EQ(icon->vertices.size(), 4 * sizeof(StdVertex));
  grid->GetTileUV(mud, uv);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[k].u, uv[2 * k]) << k;
    EXPECT_FLOAT_EQ(v[k].v, uv[2 * k + 1]) << k;
  }
}

TEST(GridTextureList, TheWholeNameFieldMatches) {
  const char* text = "rock2/Mud/0/0\nrock/Snow/0/0\ngrass/Road/0/0\ngrass2/Mud/0/0\n";
  int kind = -5;
  ASSERT_TRUE(ParseTextureListLine(text, "rock", &kind, nullptr));
  EXPECT_EQ(kind, TK_Snow);
  ASSERT_TRUE(ParseTextureListLine(text, "GRASS", &kind, nullptr));
  EXPECT_EQ(kind, TK_Road);
  ASSERT_TRUE(ParseTextureListLine(text, "grass2", &kind, nullptr));
  EXPECT_EQ(kind, TK_Mud);
  EXPECT_FALSE(ParseTextureListLine(text, "gras", &kind, nullptr));
  uint16_t mask[16];
  ASSERT_TRUE(ParseTextureListLine("shore/ShallowWater/0/0/ffff7fff3fff1fff0fff07ff03ff01ff00ff007f003f001f000f000700030001\n",
                                   "shore", &kind, mask));
  EXPECT_EQ(kind, TK_ShallowWater);
  EXPECT_EQ(mask[0], 0xffff);
  EXPECT_EQ(mask[1], 0x7fff);
  EXPECT_EQ(mask[15], 0x0001);
}

// Alpha of texel (x, y) of a texture on the fake.
int TexelAlpha(int slot, int x, int y) {
  TextureEntry* e = crTGetEntry(slot);
  d3d7::SurfaceDesc d;
  if (e->surface->Lock(nullptr, &d, d3d7::lock::ReadOnly) != d3d7::kOk) return -1;
  uint32_t texel = 0;
  std::memcpy(&texel, static_cast<uint8_t*>(d.surface) + y * d.pitch + x * e->format.bytesPerPixel,
              static_cast<size_t>(e->format.bytesPerPixel));
  e->surface->Unlock(nullptr);
  const int s = e->format.alphaShift;
  return static_cast<int>((s >= 0 ? texel >> s : texel << -s) & 255);
}

TEST_F(GridPacks, IsleTexturesBySizeWithRowsFlippedAndCleared) {
  WriteDemoPacks();
  MakeGrid();
  for (int x = 100; x < 103; ++x)
    for (int y = 100; y < 102; ++y) {
      GridCluster* c = Land(x, y, 60);
      int grass = c->add_tile_texture("grass");
      for (int i = 0; i < 1024; ++i) c->tiles[i] = static_cast<GridTile>(grass << 2);
    }
  for (int x = 20; x < 29; ++x) Land(x, 40, 60), Land(x, 41, 60);
  grid->ensure_cluster(101, 99);  // sea
  LogCapture log;
  grid->init_isles();
  ASSERT_EQ(grid->get_isle_count(), 2);
  EXPECT_EQ(grid->get_isle(2), nullptr);
  const GridIsle* big = grid->get_isle(0);  // rows are scanned first: y 40 comes before y 100
  EXPECT_EQ(big->width, 9);
  EXPECT_EQ(big->texture, -1);
  EXPECT_NE(log.Text().find("isle 0 is too big to fit into 256x256 texture"), std::string::npos);
  const GridIsle* small = grid->get_isle(1);
  EXPECT_EQ(small->min_x, 100);
  EXPECT_EQ(small->min_y, 100);
  EXPECT_EQ(small->width, 3);
  EXPECT_EQ(small->height, 2);
  EXPECT_NE(log.Text().find("isle 1: at [100, 100] size is [3, 2]"), std::string::npos);
  ASSERT_GE(small->texture, 0);
  EXPECT_EQ(crTGetEntry(small->texture)->width, 128);
  EXPECT_EQ(TexelAlpha(small->texture, 0, 63), 255);   // the first tile row, green with alpha ff
  EXPECT_EQ(TexelAlpha(small->texture, 95, 0), 255);   // the last row
  EXPECT_EQ(TexelAlpha(small->texture, 96, 10), 0);    // right of the isle
  EXPECT_EQ(TexelAlpha(small->texture, 10, 64), 0);    // below the isle: cleared
  EXPECT_EQ(TexelAlpha(small->texture, 127, 127), 0);
  EXPECT_EQ(grid->get_cluster_at(101, 101)->land_mass, 1);
  EXPECT_EQ(grid->get_cluster_at(101, 99)->land_mass, -2);
}

TEST_F(GridPacks, SnowTexturesSwitchOnceAndReloadTheVariants) {
  WriteDemoPacks();
  WriteText("data\\tiles\\default\\pa_s.tga", "x");  // only its presence is read
  int loads = 0;
  static int* counter = nullptr;
  counter = &loads;
  SetGridTextureLoader([](const char* dir, const char* name, int group) {
    ++*counter;
    int slot = crTCreate(8, 8, 32, static_cast<uint32_t>(group), CR_TKIND_RGBA, 0, 0, -1);
    crTGetEntry(slot)->directory = dir;
    crTGetEntry(slot)->name = name;
    return slot;
  });
  MakeGrid();
  EXPECT_FALSE(grid->get_snow_textures());
  const int pa = grid->get_pack_texture(0);
  const size_t surfaces = fake.Count("DirectDraw::CreateSurface");
  grid->set_snow_textures(true);
  EXPECT_TRUE(grid->get_snow_textures());
  // "pa" has a snow file: reloaded from "pa_s" into the same slot (the stand-in file fails to
  // load, so the slot reads -1); "pb" and "pc" have none.
  EXPECT_EQ(grid->get_pack_texture(0), crTGetEntry(pa) ? pa : -1);
  EXPECT_GE(grid->get_pack_texture(1), 0);
  const size_t after = fake.Count("DirectDraw::CreateSurface");
  grid->set_snow_textures(true);
  EXPECT_EQ(fake.Count("DirectDraw::CreateSurface"), after);
  EXPECT_GE(after, surfaces);
}

}  // namespace

#include "terrain/GridFileNames.h"
#include "terrain/GridTexManager.h"

namespace {

TEST(GridFileNames, ExtensionNumberStrip) {
  EXPECT_TRUE(HasExtension("a.b\\grass.tga", "tga"));
  EXPECT_TRUE(HasExtension("grass.tgax", "tga"));
  EXPECT_FALSE(HasExtension("grass.TGA", "tga"));
  EXPECT_FALSE(HasExtension("grass", "tga"));
  EXPECT_EQ(TrailingNumber("rock12"), 12);
  EXPECT_EQ(TrailingNumber("rock"), 9999);
  EXPECT_EQ(TrailingNumber(""), 9999);
  char out[32];
  EXPECT_EQ(StripExtension("a.b.c", out), out + 3);
  EXPECT_STREQ(out, "a.b");
  EXPECT_EQ(StripExtension("abc", out), nullptr);
  EXPECT_STREQ(out, "abc");
}

using GridTexPool = GridDrawFixture;

TEST_F(GridTexPool, FreeSlotsThenYoungUnlockedThenGrowth) {
  LogCapture log;
  {
    GridTexManager m(2, 16, 0);
    EXPECT_EQ(m.get_free(7), 0);
    EXPECT_GE(m.get_texture(0), 0);
    EXPECT_EQ(m.get_free(8), 1);
    EXPECT_EQ(m.get_age(1), 20);
    // Both at age 20: no slot is young enough, the pool grows by 32.
    EXPECT_EQ(m.get_free(9), 2);
    EXPECT_EQ(m.count(), 34);
    EXPECT_NE(log.Text().find("GridTexManager::get_free(): realloc 2 -> 34"), std::string::npos);
    for (int i = 3; i < 34; ++i) m.get_free(100 + i);
    for (int k = 0; k < 15; ++k) m.age_all();  // every owned slot at age 5
    m.lock(0);
    m.bump(1);  // 8
    EXPECT_EQ(m.get_free(50), 2);  // the youngest unlocked slot below 10 (ties: the first)
    EXPECT_EQ(m.get_owner(2), 50);
    m.unlock_all();
    EXPECT_EQ(m.get_age(0), 5);
  }
  EXPECT_NE(log.Text().find("~GridTexManager(34, 16): used 34"), std::string::npos);
}

}  // namespace
