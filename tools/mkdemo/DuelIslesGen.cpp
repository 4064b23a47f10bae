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

// The east isle over its 128 x 128 grid units: a round body of flat land at 60 with a sand coast
// falling to a shallow shelf and deep water, and one steep ridge.
float EastHeight(float u, float v) {
  const float d = Dist(u, v, 64, 64) / 52;
  float h;
  if (d < 0.86f)
    h = 60;
  else if (d < 1.0f)
    h = 60 - (d - 0.86f) / 0.14f * 22;  // the coast, down to 38
  else if (d < 1.12f)
    h = 38 - (d - 1.0f) / 0.12f * 12;  // a shallow shelf down to 26
  else
    h = std::max(4.0f, 26 - (d - 1.12f) * 200);
  if (d < 0.86f && u >= 76 && u <= 108) h = std::max(h, 108 - 16 * std::fabs(v - 34));  // the ridge
  return std::clamp(h, 0.0f, 255.0f);
}

// The neutral rock: a small flat isle in the strait whose shore rises gently enough for a landing
// party to step ashore, and falls off steeply under water, so that a ship lies close to the beach.
float RockHeight(float u, float v) {
  const float d = Dist(u, v, kDuelRockU, kDuelRockV);
  if (d < 8) return 60;
  if (d < 14) return 60 - (d - 8) / 6 * 16;
  return std::max(4.0f, 44 - (d - 14) * 20);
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

// The west isle is the demo isle's first shape again, the network skirmish's isles are parts of
// the skirmish's shape: a cluster of a shape's directory copied.
bool CopyDemoCluster(const char* shape, const char* dir, int x, int y) {
  char from[64], to[64];
  std::snprintf(from, sizeof from, "%s\\xcl%02x%02x", shape, x, y);
  std::snprintf(to, sizeof to, "%s\\xcl%02x%02x", dir, x, y);
  std::vector<uint8_t> data;
  if (pfs::ReadFile(from, &data) && pfs::WriteFileAtomic(to, data.data(), data.size())) return true;
  std::fprintf(stderr, "mkdemo: cannot copy %s to %s\n", from, to);
  return false;
}

int CopyDemoClusters(const char* dir) {
  int written = 0;
  for (int cy = 0; cy < kDemoIsleH; ++cy)
    for (int cx = 0; cx < kFirstDemoIsleW; ++cx) {
      if (!CopyDemoCluster(kFirstDemoIsleDir, dir, kDemoIsleX + cx, kDemoIsleY + cy)) return -1;
      ++written;
    }
  return written;
}

int CopyMultiIsles() {
  int written = 0;
  for (const MultiIslePart& part : kMultiIsles) {
    if (!pfs::MakeDir(part.dir)) {
      std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", part.dir);
      return -1;
    }
    for (int k = 0; k < part.count; ++k) {
      if (!CopyDemoCluster(kSkirmishIsleDir, part.dir, part.x[k], part.y[k])) return -1;
      ++written;
    }
  }
  return written;
}

// Cells of a copied cluster within a radius of a point (grid units from the corner of the demo
// isle's clusters) get the given deposits.
int AddDeposits(Grid& grid, const char* dir, int isle, int x, int y, float u, float v, float radius, uint8_t iron,
                uint8_t aldinium) {
  PlayerRecord& slot = thePlayerTable().records[isle];
  const std::string saved = slot.isle_directory;
  slot.isle_directory = dir;
  char name[16];
  std::snprintf(name, sizeof name, "xcl%02x%02x", x, y);
  int result = 0;
  if (grid.load_cluster(x, y, dir, name, isle, false) != 0) {
    std::fprintf(stderr, "mkdemo: cannot load %s\\%s\n", dir, name);
    result = -1;
  } else if (GridCluster* c = grid.get_cluster_at(x, y)) {
    const int cx = x - kDemoIsleX, cy = y - kDemoIsleY;
    for (int i = 0; i < 64; ++i)
      if (Dist(cx * 64 + (i % 8) * 8 + 4.0f, cy * 64 + (i / 8) * 8 + 4.0f, u, v) < radius)
        c->set_initial_deposits(i % 8, i / 8, iron, aldinium);
    if (grid.save_cluster(x, y) != 0) {
      std::fprintf(stderr, "mkdemo: cannot write %s\\%s\n", dir, name);
      result = -1;
    }
  }
  slot.isle_directory = saved;
  return result;
}

// The demo isle's aldinium lies inside its crater, where no tube from the west headquarters
// reaches: the duel's copy gets a second field on open ground south-east of the headquarters.
int AddWestAldinium(Grid& grid) {
  PlayerRecord& slot = thePlayerTable().records[0];
  const std::string saved = slot.isle_directory;
  slot.isle_directory = kDuelWestDir;
  int changed = 0;
  for (int cy = 0; cy < kDemoIsleH && changed >= 0; ++cy)
    for (int cx = 0; cx < kFirstDemoIsleW; ++cx) {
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

// The mirrored duel's copy of an isle's clusters under another isle id.
int MirrorClusters(Grid& grid, const char* from, const char* to, int x0, int y0, int w, int h, int isle) {
  PlayerRecord& slot = thePlayerTable().records[isle];
  const std::string saved = slot.isle_directory;
  slot.isle_directory = to;
  int written = 0;
  for (int cy = 0; cy < h && written >= 0; ++cy)
    for (int cx = 0; cx < w; ++cx) {
      char name[16];
      std::snprintf(name, sizeof name, "xcl%02x%02x", x0 + cx, y0 + cy);
      if (grid.load_cluster(x0 + cx, y0 + cy, from, name, isle, false) != 0 || grid.save_cluster(x0 + cx, y0 + cy) != 0) {
        std::fprintf(stderr, "mkdemo: cannot mirror %s\\%s\n", from, name);
        written = -1;
        break;
      }
      ++written;
    }
  slot.isle_directory = saved;
  return written;
}

// Player 0 and player 1 exchanged in a player file's text: an entity id's player nibble (in the
// object2 and transp_id lines) and the gathering point's player digit.
std::string SwapPlayers(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    const size_t first = line.find_first_not_of(" \t");
    const std::string body = first == std::string::npos ? std::string() : line.substr(first);
    if (body.rfind("object2 ", 0) == 0 || body.rfind("transp_id ", 0) == 0) {
      const size_t hex = line.find("0x");
      if (hex != std::string::npos && hex + 2 < line.size() && (line[hex + 2] == '0' || line[hex + 2] == '1'))
        line[hex + 2] = line[hex + 2] == '0' ? '1' : '0';
    } else if (body.rfind("ai_script \"x", 0) == 0) {
      const size_t digit = line.find("\"x") + 2;
      if (digit < line.size() && (line[digit] == '0' || line[digit] == '1')) line[digit] = line[digit] == '0' ? '1' : '0';
    }
    out += line;
    if (end < text.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

// The player files of an isle for the mirrored duel: player0 becomes player1 and the other way
// round, the others stay; each gets a first line that says where it comes from.
int MirrorPlayerFiles(const char* from, const char* to) {
  int written = 0;
  for (int p = 0; p <= 12; ++p) {
    const std::string src = std::string(from) + "\\player" + std::to_string(p);
    std::vector<uint8_t> bytes;
    if (!pfs::ReadFile(src.c_str(), &bytes)) continue;
    const int q = p == 0 ? 1 : p == 1 ? 0 : p;
    std::string text = "# Written by mkdemo from " + src + ", players 0 and 1 exchanged.\n" +
                       SwapPlayers(std::string(bytes.begin(), bytes.end()));
    const std::string dst = std::string(to) + "\\player" + std::to_string(q);
    if (!pfs::WriteFileAtomic(dst.c_str(), text.data(), text.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", dst.c_str());
      return -1;
    }
    ++written;
  }
  return written;
}

// The mirrored duel's isles: the west isle as isle 1, the east isle as isle 0, the rock as it is,
// each with its player files exchanged.
int MirrorDuelIsles() {
  auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  grid->set_detail_mode(1);
  const struct {
    const char *from, *to;
    int x, y, w, h, isle;
  } isles[] = {{kDuelWestDir, kDuelWestMirrorDir, kDemoIsleX, kDemoIsleY, kFirstDemoIsleW, kDemoIsleH, 1},
               {kDuelEastDir, kDuelEastMirrorDir, kDuelEastX, kDuelEastY, kDuelEastW, kDuelEastH, 0},
               {kDuelRockDir, kDuelRockMirrorDir, kDuelRockX, kDuelRockY, 1, 1, 10}};
  int written = 0;
  for (const auto& i : isles) {
    if (!pfs::MakeDir(i.to)) {
      std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", i.to);
      return -1;
    }
    const int clusters = MirrorClusters(*grid, i.from, i.to, i.x, i.y, i.w, i.h, i.isle);
    const int files = clusters < 0 ? -1 : MirrorPlayerFiles(i.from, i.to);
    if (files < 0) return -1;
    written += clusters + files;
  }
  return written;
}

}  // namespace

int GenerateDuelIsles() {
  for (const char* d : {"data\\isles", kDuelWestDir, kDuelEastDir, kDuelRockDir})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create \"%s\"\n", d);
      return -1;
    }
  int written = CopyDemoClusters(kDuelWestDir);
  if (written < 0) return -1;
  const int multi = CopyMultiIsles();
  if (multi < 0) return -1;
  written += multi;
  SetGridTextureLoader(&DetailStandIn);
  int result = written;
  {
    auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    grid->set_detail_mode(1);
    if (AddWestAldinium(*grid) < 0) result = -1;
    const MultiIslePart& southWest = kMultiIsles[1];
    if (AddDeposits(*grid, southWest.dir, 1, southWest.x[0], southWest.y[0], kMultiWestIronU, kMultiWestIronV, 6, 12, 0) < 0)
      result = -1;
    const MultiIslePart& south = kMultiIsles[2];
    if (AddDeposits(*grid, south.dir, 2, south.x[0], south.y[0], kMultiSouthAldiniumU, kMultiSouthAldiniumV, 5, 0, 8) < 0)
      result = -1;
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
  if (result >= 0) {
    const int mirrored = MirrorDuelIsles();
    result = mirrored < 0 ? -1 : result + mirrored;
  }
  SetGridTextureLoader(nullptr);
  // The first shape and the skirmish's were there for the copies only: no mission loads them.
  for (const char* shape : {kFirstDemoIsleDir, kSkirmishIsleDir})
    if (result >= 0 && !pfs::RemoveDirectory(shape)) {
      std::fprintf(stderr, "mkdemo: cannot remove \"%s\"\n", shape);
      result = -1;
    }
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
