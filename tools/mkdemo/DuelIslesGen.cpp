#include "tools/mkdemo/DuelIslesGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

namespace {

float Dist(float u, float v, float cu, float cv) { return std::sqrt((u - cu) * (u - cu) + (v - cv) * (v - cv)); }

// The east isle over its 192 x 128 grid units: open sea in the first 64, then a round body of flat
// land at 60 with a sand coast falling to a shallow shelf and deep water, and one steep ridge.
float EastHeight(float u, float v) {
  const float d = Dist(u, v, 128, 64) / 52;
  float h;
  if (d < 0.86f)
    h = 60;
  else if (d < 1.0f)
    h = 60 - (d - 0.86f) / 0.14f * 22;  // the coast, down to 38
  else if (d < 1.12f)
    h = 38 - (d - 1.0f) / 0.12f * 12;  // a shallow shelf down to 26
  else
    h = std::max(4.0f, 26 - (d - 1.12f) * 200);
  if (d < 0.86f && u >= 140 && u <= 172) h = std::max(h, 108 - 16 * std::fabs(v - 34));  // the ridge
  return std::clamp(h, 0.0f, 255.0f);
}

// The neutral rock: one cluster of sea around a small flat isle whose shore rises gently enough
// for a landing party to step ashore.
float RockHeight(float u, float v) {
  const float d = Dist(u, v, kDuelRockU, kDuelRockV);
  if (d < 5) return 60;
  if (d < 11) return 60 - (d - 5) / 6 * 20;
  return std::max(4.0f, 40 - (d - 11) * 4);
}

// A ring isle over its 128 x 128 grid units: flat land at 60, a sand coast falling to a shallow
// shelf and deep water at its edges.
float RingIsleHeight(float u, float v) {
  const float d = Dist(u, v, kRingIsleMiddle, kRingIsleMiddle) / 52;
  float h;
  if (d < 0.86f)
    h = 60;
  else if (d < 1.0f)
    h = 60 - (d - 0.86f) / 0.14f * 22;
  else if (d < 1.12f)
    h = 38 - (d - 1.0f) / 0.12f * 12;
  else
    h = std::max(4.0f, 26 - (d - 1.12f) * 200);
  return std::clamp(h, 0.0f, 255.0f);
}

int DetailStandIn(const char* directory, const char*, int) { return std::strcmp(directory, "data\\tiles\\detail") == 0 ? 0 : -1; }

struct IsleSpec {
  const char* dir;
  int x, y, w, h;  // clusters
  int isle;
  std::function<float(float, float)> height;
  std::function<void(GridCluster*, int cell, float u, float v)> deposits;
};

// Heights, water, tiles, colours and shore overlays of the isle's clusters, each saved into the
// isle's directory.
int WriteIsle(Grid& grid, const IsleSpec& s) {
  PlayerRecord& slot = thePlayerTable().records[s.isle];
  const std::string saved = slot.isle_directory;
  slot.isle_directory = s.dir;
  int written = 0;
  for (int cy = 0; cy < s.h; ++cy)
    for (int cx = 0; cx < s.w; ++cx) {
      grid.ensure_cluster(s.x + cx, s.y + cy);
      GridCluster* c = grid.get_cluster_at(s.x + cx, s.y + cy);
      c->create_cells();
      c->isle_id = s.isle;
      for (int lx = 0; lx < 64; ++lx)
        for (int ly = 0; ly < 64; ++ly)
          c->heights[lx * 64 + ly] = static_cast<uint8_t>(s.height(cx * 64 + lx + 0.5f, cy * 64 + ly + 0.5f));
    }
  for (int cy = 0; cy < s.h && written >= 0; ++cy)
    for (int cx = 0; cx < s.w; ++cx) {
      GridCluster* c = grid.get_cluster_at(s.x + cx, s.y + cy);
      for (int i = 0; i < 64; ++i) {
        GridCell& cell = c->cells[i];
        const int u0 = cx * 64 + (i % 8) * 8, v0 = cy * 64 + (i / 8) * 8;
        float lo = 255;
        for (int k = 0; k < 64; ++k) lo = std::min(lo, s.height(u0 + k % 8 + 0.5f, v0 + k / 8 + 0.5f));
        if (lo < 48) {
          cell.water_level = 40;
          if (lo >= 20) cell.flags |= kCellWaterShallow;
        }
        if (s.deposits) s.deposits(c, i, u0 + 4.0f, v0 + 4.0f);
      }
      c->update_bounds(true);
      const char* const kNames[4] = {"grass", "sand", "rock", "snow"};
      int names[4];
      for (int n = 0; n < 4; ++n) names[n] = c->add_tile_texture(kNames[n]);
      for (int lx = 0; lx < 32; ++lx)
        for (int ly = 0; ly < 32; ++ly) {
          const int tu = cx * 32 + lx, tv = cy * 32 + ly;
          const unsigned tx = unsigned(s.x * 32 + tu), ty = unsigned(s.y * 32 + tv);
          const float h = s.height(tu * 2 + 1.0f, tv * 2 + 1.0f);
          const int kind = grid.get_tile_slope(tx, ty) >= 3 ? 2 : h > 100 ? 3 : h < 62 ? 1 : 0;
          c->tiles[lx * 32 + ly] =
              static_cast<GridTile>(names[kind] << 2 | ((tu * 7 + tv * 3) & 3) | ((tu + tv) & 1 ? kTileDiagonal : 0));
          grid.set_tile_detail(tx, ty, kind == 0 ? "0grass" : kind == 2 ? "2rock" : nullptr);
          uint8_t* rgb = &c->colors[(ly * 32 + lx) * 3];
          rgb[0] = static_cast<uint8_t>(235 + (tu * 13 + tv * 7) % 21);
          rgb[1] = static_cast<uint8_t>(235 + (tu * 5 + tv * 11) % 21);
          rgb[2] = 240;
        }
      const int shore = c->add_atile("shore");
      for (int i = 0; i < 64; ++i)
        if (c->cells[i].water_level == 40 && c->cells[i].highest > 40)
          c->cells[i].add_atile_node(
              new AtileNode{nullptr, static_cast<uint32_t>((i & 3) | (i & 1) << 4) | static_cast<uint32_t>(shore) << 7});
      c->update_bounds(true);
      if (grid.save_cluster(s.x + cx, s.y + cy) != 0) {
        std::fprintf(stderr, "mkdemo: cannot write cluster %d, %d of %s\n", s.x + cx, s.y + cy, s.dir);
        written = -1;
        break;
      }
      ++written;
    }
  slot.isle_directory = saved;
  return written;
}

// The west isle (and the network skirmish's isle) is the demo isle's terrain again.
int CopyDemoClusters(const char* dir) {
  int written = 0;
  for (int cy = 0; cy < kDemoIsleH; ++cy)
    for (int cx = 0; cx < kDemoIsleW; ++cx) {
      char from[64], to[64];
      std::snprintf(from, sizeof from, "%s\\xcl%02x%02x", kDemoIsleDir, kDemoIsleX + cx, kDemoIsleY + cy);
      std::snprintf(to, sizeof to, "%s\\xcl%02x%02x", dir, kDemoIsleX + cx, kDemoIsleY + cy);
      std::vector<uint8_t> data;
      if (!pfs::ReadFile(from, &data) || !pfs::WriteFileAtomic(to, data.data(), data.size())) {
        std::fprintf(stderr, "mkdemo: cannot copy %s to %s\n", from, to);
        return -1;
      }
      ++written;
    }
  return written;
}

// The demo isle's aldinium lies inside its crater, where no tube from the west headquarters
// reaches: the duel's copy gets a second field on open ground south-east of the headquarters.
int AddWestAldinium(Grid& grid) {
  PlayerRecord& slot = thePlayerTable().records[0];
  const std::string saved = slot.isle_directory;
  slot.isle_directory = kDuelWestDir;
  int changed = 0;
  for (int cy = 0; cy < kDemoIsleH && changed >= 0; ++cy)
    for (int cx = 0; cx < kDemoIsleW; ++cx) {
      const int x = kDemoIsleX + cx, y = kDemoIsleY + cy;
      char name[16];
      std::snprintf(name, sizeof name, "xcl%02x%02x", x, y);
      if (grid.load_cluster(x, y, kDuelWestDir, name, 0, false) != 0) {
        std::fprintf(stderr, "mkdemo: cannot load %s\\%s\n", kDuelWestDir, name);
        changed = -1;
        break;
      }
      GridCluster* c = grid.get_cluster_at(x, y);
      bool touched = false;
      for (int i = 0; c && i < 64; ++i) {
        const float u = cx * 64 + (i % 8) * 8 + 4.0f, v = cy * 64 + (i / 8) * 8 + 4.0f;
        if (Dist(u, v, kDuelWestAldiniumU, kDuelWestAldiniumV) >= 10) continue;
        uint8_t iron = 0, aldinium = 0;
        c->get_initial_deposits(i % 8, i / 8, &iron, &aldinium);
        c->set_initial_deposits(i % 8, i / 8, iron, 8);
        touched = true;
      }
      if (touched && grid.save_cluster(x, y) != 0) {
        std::fprintf(stderr, "mkdemo: cannot write %s\\%s\n", kDuelWestDir, name);
        changed = -1;
        break;
      }
    }
  slot.isle_directory = saved;
  return changed;
}

}  // namespace

int GenerateDuelIsles() {
  for (const char* d : {"data\\isles", kDuelWestDir, kDuelEastDir, kDuelRockDir, kMultiIsleDir})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", d);
      return -1;
    }
  int written = CopyDemoClusters(kDuelWestDir);
  if (written < 0) return -1;
  const int multi = CopyDemoClusters(kMultiIsleDir);
  if (multi < 0) return -1;
  written += multi;
  SetGridTextureLoader(&DetailStandIn);
  int result = written;
  {
    auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    grid->set_detail_mode(1);
    if (AddWestAldinium(*grid) < 0) result = -1;
  }
  if (result >= 0) {
    // An empty isle directory: the grid starts as sea and the clusters are made here.
    auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    grid->set_detail_mode(1);
    const IsleSpec east{kDuelEastDir, kDuelEastX, kDuelEastY, kDuelEastW, kDuelEastH, 1, EastHeight,
                        [](GridCluster* c, int i, float u, float v) {
                          if (Dist(u, v, kDuelIronU, kDuelIronV) < 12) c->set_initial_deposits(i % 8, i / 8, 12, 0);
                          if (Dist(u, v, kDuelAldiniumU, kDuelAldiniumV) < 12) c->set_initial_deposits(i % 8, i / 8, 0, 8);
                        }};
    const IsleSpec rock{kDuelRockDir, kDuelRockX, kDuelRockY, 1, 1, 10, RockHeight, nullptr};
    for (const IsleSpec* s : {&east, &rock}) {
      const int n = WriteIsle(*grid, *s);
      if (n < 0) {
        result = -1;
        break;
      }
      result += n;
    }
  }
  SetGridTextureLoader(nullptr);
  return result;
}

int GenerateRingIsles() {
  int result = 0;
  SetGridTextureLoader(&DetailStandIn);
  auto write = [&result](const RingIsle* isles, int count) {
    // Each map's isles on a grid of their own: the ring of the other map overlaps this one.
    auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    grid->set_detail_mode(1);
    for (int k = 0; k < count && result >= 0; ++k) {
      if (!pfs::MakeDir(isles[k].dir)) {
        std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", isles[k].dir);
        result = -1;
        break;
      }
      const IsleSpec spec{isles[k].dir, isles[k].x, isles[k].y, 2, 2, k, RingIsleHeight,
                          [](GridCluster* c, int i, float u, float v) {
                            if (Dist(u, v, kRingIronU, kRingFieldV) < 12) c->set_initial_deposits(i % 8, i / 8, 12, 0);
                            if (Dist(u, v, kRingAldiniumU, kRingFieldV) < 12)
                              c->set_initial_deposits(i % 8, i / 8, 0, 8);
                          }};
      const int n = WriteIsle(*grid, spec);
      result = n < 0 ? -1 : result + n;
    }
  };
  write(kDemoIslesRing, 4);
  if (result >= 0) write(kEightIslesRing, 8);
  SetGridTextureLoader(nullptr);
  return result;
}
