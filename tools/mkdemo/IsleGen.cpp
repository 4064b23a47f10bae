#include "tools/mkdemo/IsleGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "terrain/Grid.h"

namespace {

float Dist(float u, float v, float cu, float cv) { return std::sqrt((u - cu) * (u - cu) + (v - cv) * (v - cv)); }

// The isle: a land body with a sandy coast falling into shallow and deep sea, hills in the east
// with a snowy peak, a plateau with a frozen pond in the west and a lake in the south. The
// campaign's isle runs on east through the hills, which go on there, for the computer's base
// (its buildings stand where the placement of their kind takes them among the hills), far enough
// from the player's that what stands there does not reach it (its units come over the hills), and
// has the peak at its eastern tip; the first shape, which the duel keeps, ends at the peak. The skirmish's shape is
// the first one with a lobe of flat land at its south-west corner and one south of the peak, so
// that the places there have room to build beside their bases; each lobe's coast ends within the
// clusters of its place (kMultiIsles), the second one's at their western edge.
enum class Shape { First, Skirmish, Campaign };

// Land at 60 within 0.78 of a body's radius, a sandy coast down to 32 at its edge and a shelf into
// deep water beyond; d is the distance from the body's centre in radii.
float CoastProfile(float d) {
  if (d < 0.78f) return 60;
  if (d < 1.0f) return 60 - (d - 0.78f) / 0.22f * 28;
  return std::max(4.0f, 32 - (d - 1.0f) * 160);
}

// A round lobe of flat land with the isle's own coast.
float LobeHeight(float u, float v, float cu, float cv, float radius) { return CoastProfile(Dist(u, v, cu, cv) / radius); }

float Height(float u, float v, Shape shape) {
  const bool campaign = shape == Shape::Campaign;
  // The campaign's east half is stretched from u = 130 on, so that its coast lies near u = 232,
  // within its four clusters.
  const float across = !campaign || u <= 130 ? (u - 96) / 84 : (130 - 96) / 84.0f + (u - 130) / 171;
  float d = std::sqrt(across * across + ((v - 64) / 54) * ((v - 64) / 54));
  float h = CoastProfile(d);
  if (u > 108 && d < 0.78f) h += 10 * std::sin(u / 5.0f) * std::sin(v / 4.0f) + 6;  // hills
  if (shape == Shape::Skirmish) h = std::max({h, LobeHeight(u, v, 30, 98, 24), LobeHeight(u, v, 150, 104, 22)});
  float peak = campaign ? Dist(u, v, 200, 60) : Dist(u, v, 150, 58);
  h = std::max(h, 210 - 7.5f * peak);  // the peak, steep on every side
  float plateau = Dist(u, v, 50, 42);
  if (plateau < 13)
    h = 110;
  else if (plateau < 17)
    h = std::max(h, 110 - (plateau - 13) * 12.5f);  // cliffs
  float lake = Dist(u, v, 88, 86);
  if (lake < 9)
    h = std::min(h, 22 + lake);
  else if (lake < 13)
    h = std::min(h, 31 + (lake - 9) * 7);
  return std::clamp(h, 0.0f, 255.0f);
}

const char* TileName(int tu, int tv, float h, int slope) {
  float u = tu * 2 + 1.0f, v = tv * 2 + 1.0f;
  if (Dist(u, v, 50, 42) < 6) return "ice";
  if (h > 140) return "snow";
  if (slope >= 3) return "rock";
  if (tv == 32 && tu > 16 && tu < 70) return "road";
  if (tu == 48 && tv > 12 && tv < 32) return "path";
  float lake = Dist(u, v, 88, 86);
  if (lake >= 13 && lake < 18) return "mud";
  if (Dist(u, v, 122, 96) < 7) return "swamp";
  if (h < 62) return "sand";
  return "grass";
}

// Detail textures of the tile kinds that have one; TerrainExtrasGen writes them.
const char* DetailName(const char* tileName) {
  if (std::strcmp(tileName, "grass") == 0) return "0grass";
  if (std::strcmp(tileName, "rock") == 0) return "2rock";
  return nullptr;
}

// No device here: the grid only needs to accept the detail names it writes into the clusters.
int DetailStandIn(const char* directory, const char*, int) {
  return std::strcmp(directory, "data\\tiles\\detail") == 0 ? 0 : -1;
}

// The isle's clusters in the shape asked for, made on the grid and saved into dir (which must
// exist): their count, -1 on failure. The grid keeps them.
int WriteIsle(Grid& grid, const char* dir, int width, Shape shape) {
  const bool campaign = shape == Shape::Campaign;
  PlayerTable& players = thePlayerTable();
  const std::string saved = players.records[0].isle_directory;
  players.records[0].isle_directory = dir;
  auto height = [shape](float u, float v) { return Height(u, v, shape); };
  for (int cy = 0; cy < kDemoIsleH; ++cy)
    for (int cx = 0; cx < width; ++cx) {
      grid.ensure_cluster(kDemoIsleX + cx, kDemoIsleY + cy);
      GridCluster* c = grid.get_cluster_at(kDemoIsleX + cx, kDemoIsleY + cy);
      c->create_cells();
      c->isle_id = 0;
      for (int lx = 0; lx < 64; ++lx)
        for (int ly = 0; ly < 64; ++ly)
          c->heights[lx * 64 + ly] = static_cast<uint8_t>(height(cx * 64 + lx + 0.5f, cy * 64 + ly + 0.5f));
    }
  int written = 0;
  for (int cy = 0; cy < kDemoIsleH; ++cy)
    for (int cx = 0; cx < width; ++cx) {
      GridCluster* c = grid.get_cluster_at(kDemoIsleX + cx, kDemoIsleY + cy);
      // Water: every cell reaching below the sea is ocean at level 40; the lake's cells hold a
      // lake at 45; the south-west bay is shallow.
      for (int i = 0; i < 64; ++i) {
        GridCell& cell = c->cells[i];
        int u0 = cx * 64 + (i % 8) * 8, v0 = cy * 64 + (i / 8) * 8;
        float lo = 255;
        for (int k = 0; k < 64; ++k) lo = std::min(lo, height(u0 + k % 8 + 0.5f, v0 + k / 8 + 0.5f));
        if (Dist(u0 + 4.0f, v0 + 4.0f, 88, 86) < 12) {
          cell.water_level = 45;
          cell.flags |= 2u << 2;
        } else if (lo < 48) {
          cell.water_level = 40;
          if (u0 < 56 && v0 >= 88) cell.flags |= kCellWaterShallow;
        }
      }
      c->update_bounds(true);
      // Tiles from the heights; slopes read from the fresh tile classes.
      int names[9];
      const char* const kNames[9] = {"grass", "sand", "rock", "snow", "road", "path", "mud", "swamp", "ice"};
      for (int n = 0; n < 9; ++n) names[n] = c->add_tile_texture(kNames[n]);
      for (int lx = 0; lx < 32; ++lx)
        for (int ly = 0; ly < 32; ++ly) {
          int tu = cx * 32 + lx, tv = cy * 32 + ly;
          unsigned tx = static_cast<unsigned>(kDemoIsleX * 32 + tu), ty = static_cast<unsigned>(kDemoIsleY * 32 + tv);
          float h = height(tu * 2 + 1.0f, tv * 2 + 1.0f);
          const char* name = TileName(tu, tv, h, grid.get_tile_slope(tx, ty));
          int index = names[std::find_if(kNames, kNames + 9, [name](const char* n) { return n == name; }) - kNames];
          c->tiles[lx * 32 + ly] = static_cast<GridTile>(index << 2 | ((tu * 7 + tv * 3) & 3) | ((tu + tv) & 1 ? kTileDiagonal : 0));
          grid.set_tile_detail(tx, ty, DetailName(name));
          uint8_t* rgb = &c->colors[(ly * 32 + lx) * 3];
          rgb[0] = static_cast<uint8_t>(235 + (tu * 13 + tv * 7) % 21);
          rgb[1] = static_cast<uint8_t>(235 + (tu * 5 + tv * 11) % 21);
          rgb[2] = 240;
        }
      // Shore overlays along the coast, iron under the hills, aldinium under the plateau; and one
      // cell of each for the eastern base, so that the player there has ore of its own (the hills'
      // iron lies within the western base): beside it, north and south, on the campaign's isle,
      // on the flat land north of it on the first shape. The campaign's iron lies north of the
      // base's factory and power plant, not under them: a mine fits on it with the room a building
      // keeps around it, nearer the headquarters than any iron of the hills.
      int shore = c->add_atile("shore");
      for (int i = 0; i < 64; ++i)
        if (c->cells[i].water_level == 40 && c->cells[i].highest > 40)
          c->cells[i].add_atile_node(new AtileNode{nullptr, static_cast<uint32_t>((i & 3) | (i & 1) << 4) | static_cast<uint32_t>(shore) << 7});
      const float ironU = campaign ? 164 : 124, ironV = campaign ? 36 : 28;
      const float aldiniumU = campaign ? 172 : 100, aldiniumV = campaign ? 84 : 20;
      for (int i = 0; i < 64; ++i) {
        int u0 = cx * 64 + (i % 8) * 8 + 4, v0 = cy * 64 + (i / 8) * 8 + 4;
        if (Dist(u0, v0, 130, 70) < 14) c->set_initial_deposits(i % 8, i / 8, 12, 0);
        if (Dist(u0, v0, 50, 42) < 14) c->set_initial_deposits(i % 8, i / 8, 0, 8);
        if (Dist(u0, v0, ironU, ironV) < 4) c->set_initial_deposits(i % 8, i / 8, 12, 0);
        if (Dist(u0, v0, aldiniumU, aldiniumV) < 4) c->set_initial_deposits(i % 8, i / 8, 0, 8);
      }
      c->update_bounds(true);
      if (grid.save_cluster(kDemoIsleX + cx, kDemoIsleY + cy) != 0) {
        std::fprintf(stderr, "mkdemo: cannot write cluster %d, %d of %s\n", kDemoIsleX + cx, kDemoIsleY + cy, dir);
        written = -1;
        break;
      }
      ++written;
    }
  players.records[0].isle_directory = saved;
  return written;
}

}  // namespace

int GenerateDemoIsle() {
  for (const char* d : {"data\\isles", kDemoIsleDir, kFirstDemoIsleDir, kSkirmishIsleDir})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", d);
      return -1;
    }
  PlayerTable& players = thePlayerTable();
  int written = 0;
  SetGridTextureLoader(&DetailStandIn);
  {
    // An empty isle directory: the grid starts as sea and the clusters are made here.
    auto first = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    first->set_detail_mode(1);
    written = WriteIsle(*first, kFirstDemoIsleDir, kFirstDemoIsleW, Shape::First);
  }
  if (written >= 0) {
    auto skirmish = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    skirmish->set_detail_mode(1);
    const int n = WriteIsle(*skirmish, kSkirmishIsleDir, kFirstDemoIsleW, Shape::Skirmish);
    written = n < 0 ? -1 : written + n;
  }
  auto owned = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  Grid& grid = *owned;
  grid.set_detail_mode(1);
  const int campaign = written < 0 ? -1 : WriteIsle(grid, kDemoIsleDir, kDemoIsleW, Shape::Campaign);
  if (campaign < 0) {
    SetGridTextureLoader(nullptr);
    return -1;
  }
  written += campaign;
  // The terrain_change of m1's events: the second northern cluster with its land sunk by 8,
  // written into the mission's "quake" sub-directory.
  for (const char* d : {"data\\scenarios", "data\\scenarios\\demo", "data\\scenarios\\demo\\m1", kDemoQuakeDir})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", d);
      SetGridTextureLoader(nullptr);
      return -1;
    }
  GridCluster* sunk = grid.get_cluster_at(kDemoQuakeX, kDemoQuakeY);
  for (int i = 0; i < 64 * 64; ++i)
    if (sunk->heights[i] > 48) sunk->heights[i] = static_cast<uint8_t>(sunk->heights[i] - kDemoQuakeDrop);
  sunk->update_bounds(true);
  const std::string saved = players.records[0].isle_directory;
  players.records[0].isle_directory = kDemoQuakeDir;
  const bool quake = grid.save_cluster(kDemoQuakeX, kDemoQuakeY) == 0;
  players.records[0].isle_directory = saved;
  SetGridTextureLoader(nullptr);
  if (!quake) {
    std::fprintf(stderr, "mkdemo: cannot write the quake cluster\n");
    return -1;
  }
  return written + 1;
}
