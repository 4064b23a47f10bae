// Cluster files "xcl%02x%02x": the chunk container of one cluster, its reader and writers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "services/CLogManager.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "services/StrDup.h"
#include "terrain/Grid.h"

namespace {

// These ids are stored in the cluster files. Changing one makes load_cluster() miss that chunk in
// existing files and fall back to its defaults.
enum : uint32_t {
  kChunkHeights = 1025,
  kChunkTiles = 1026,
  kChunkAtiles = 1027,
  kChunkColors = 1028,
  kChunkTileNames = 1029,
  kChunkAtileNames = 1030,
  kChunkInitialDeposits = 1031,
  kChunkIsle = 1032,
  kChunkWater = 1033,
  kChunkDetail = 1034,
  kChunkDetailNames = 1035,
  kChunkDeposits = 1036,
};
constexpr uint32_t kClusterFileType = 261;
constexpr uint32_t kClusterFileVersion = 0x10000;

// Missing, empty and unreadable chunks all give false with an empty buffer, so the caller simply
// keeps the default data of the new cluster.
bool ReadChunk(ChunkFileReader& f, uint32_t id, std::vector<uint8_t>* out) {
  uint32_t size = f.GetChunkSize(id);
  out->clear();
  if (size == 0) return false;
  out->resize(size);
  if (f.ReadChunk(out->data(), id) != 0) {
    out->clear();
    return false;
  }
  return true;
}

// Names separated by zero bytes up to the chunk's last byte; an empty name that ends the chunk
// is not counted. At most max names.
std::vector<std::string> SplitNames(const uint8_t* data, uint32_t size, int max) {
  std::vector<std::string> names;
  if (size == 0) return names;
  const char* p = reinterpret_cast<const char*>(data);
  uint32_t pos = 0, last = size - 1;
  // Empty names inside the chunk are kept, since a name's position is its index: "a", "", "b"
  // gives three names. A last name without its zero byte is still taken, bounded by the chunk
  // size.
  while (pos < last && static_cast<int>(names.size()) < max) {
    uint32_t len = 0;
    while (pos + len < size && p[pos + len] != '\0') ++len;
    names.emplace_back(p + pos, len);
    pos += len + 1;
  }
  return names;
}

bool SameDir(const std::string& a, const std::string& b) { return StrCmpNoCase(a.c_str(), b.c_str()) == 0; }

}  // namespace

void Grid::read_names(GridCluster* c, const uint8_t* data, uint32_t size, bool atiles) {
  std::vector<std::string> names = SplitNames(data, size, GridCluster::kMaxNames);
  if (names.size() == GridCluster::kMaxNames && size > 0) {
    // A full list alone does not show that names were dropped. Only bytes left over after the
    // accepted names, each with its zero byte, tell 384 names from more.
    size_t used = 0;
    for (const std::string& n : names) used += n.size() + 1;
    if (used < size - 1) LogGeneral("Grid::load_cluster: more than %d names, the rest ignored\n", GridCluster::kMaxNames);
  }
  GridNameEntry* list = atiles ? c->atile_names : c->tile_names;
  for (size_t i = 0; i < names.size(); ++i) {
    // The entry stays released, but it still counts towards the total, so the names after it keep
    // the indices that the tiles refer to.
    if (names[i].empty()) continue;
    GridNameEntry& e = list[i];
    e.name = StrDup(names[i].c_str());
    if (atiles) {
      e.atile = atile_texture_entry(e.name);
      e.pack = find_atile_pack(e.name);
    } else {
      e.tile = tile_texture_entry(e.name);
      e.pack = find_tile_pack(e.name);
    }
  }
  (atiles ? c->atile_name_count : c->tile_name_count) = static_cast<int>(names.size());
}

// Replaces the cluster at (x, y) with one read from a chunk file. create_cells() first fills in
// defaults, and each chunk found then overwrites its part, so a file may lack chunks. Returns 0,
// or -3 for a bad position or a file that does not open.
int Grid::load_cluster(int x, int y, const char* directory, const char* name, int isleId, bool fromSave) {
  LogGeneral("Grid::load_cluster(%d, %d, \"%s\\%s\"\n", x, y, directory, name);
  if (x < 0 || x > 255 || y < 0 || y > 255) return -3;
  GridCluster*& slot = clusters_[x * 256 + y];
  // The old record gives up its land data at once but is kept in retired_ instead of being deleted
  // here.
  if (slot) {
    slot->free_data();
    retired_.push_back(slot);
  }
  GridCluster* c = new GridCluster();
  slot = c;
  c->from_save = fromSave;
  // Must precede create_cells(), which derives the cell origins from these values.
  c->origin_x = static_cast<uint32_t>(x) * 64;
  c->origin_y = static_cast<uint32_t>(y) * 64;
  c->create_cells();

  ChunkFileReader f(directory, name);
  if (!f.IsOpen()) return -3;

  std::vector<uint8_t> buf;
  if (ReadChunk(f, kChunkTileNames, &buf)) read_names(c, buf.data(), static_cast<uint32_t>(buf.size()), false);
  if (ReadChunk(f, kChunkAtileNames, &buf)) read_names(c, buf.data(), static_cast<uint32_t>(buf.size()), true);
  if (ReadChunk(f, kChunkHeights, &buf)) std::memcpy(c->heights, buf.data(), std::min<size_t>(buf.size(), 4096));
  if (ReadChunk(f, kChunkTiles, &buf)) {
    size_t n = std::min<size_t>(buf.size() / 2, 1024);
    // Tile words are stored low byte first and assembled by hand, so the result does not depend on
    // the machine's byte order.
    for (size_t i = 0; i < n; ++i) c->tiles[i] = static_cast<GridTile>(buf[2 * i] | buf[2 * i + 1] << 8);
  }
  // Tiles the file left out too, so that the cluster is what its saved file reads back as.
  for (int i = 0; i < 1024; ++i)
    if (TileTextureIndex(c->tiles[i]) > GridCluster::kMaxNames - 1) c->tiles[i] &= static_cast<GridTile>(~kTileIndexMask);
  // Unlike heights and tiles, colours are taken only at their exact size; otherwise all tiles stay
  // white.
  if (ReadChunk(f, kChunkColors, &buf) && buf.size() == 3072) std::memcpy(c->colors, buf.data(), 3072);
  if (ReadChunk(f, kChunkInitialDeposits, &buf) && buf.size() == 128) {
    c->initial_deposits = new uint8_t[128];
    std::memcpy(c->initial_deposits, buf.data(), 128);
  }
  if (ReadChunk(f, kChunkDeposits, &buf) && buf.size() == 512) {
    c->current_deposits = new float[128];
    for (int i = 0; i < 128; ++i) {
      uint32_t bits = chunkfile::GetU32(&buf[static_cast<size_t>(i) * 4]);
      std::memcpy(&c->current_deposits[i], &bits, 4);
    }
  }
  // Outside a saved game, or when theRefillMines() says so, deposits start full: an initial 5
  // becomes 500.0 whatever the deposits chunk held. In a saved game without refill the amounts
  // read above stand.
  if ((!fromSave || theRefillMines()) && c->initial_deposits) {
    if (!c->current_deposits) c->current_deposits = new float[128];
    for (int i = 0; i < 128; ++i) c->current_deposits[i] = 100.0f * c->initial_deposits[i];
  }
  if (ReadChunk(f, kChunkIsle, &buf) && buf.size() >= 4) c->isle_id = static_cast<int32_t>(chunkfile::GetU32(buf.data()));
  // An isle id passed by the caller overrides the one in the file; -1 keeps the file's.
  if (isleId != -1) c->isle_id = isleId;
  if (ReadChunk(f, kChunkAtiles, &buf)) {
    for (size_t i = 0; i + 4 <= buf.size(); i += 4) {
      uint32_t v = chunkfile::GetU32(&buf[i]);
      // Bits 0 to 6 are the placement, 7 to 18 the name index and 19 to 24 the cell. An index
      // beyond the list's capacity falls back to 0 so that it cannot reach past the name array.
      uint32_t index = (v >> 7) & 0xFFF;
      if (index > GridCluster::kMaxNames - 1) index = 0;
      AtileNode* node = new AtileNode{nullptr, (v & 0x7F) | index << 7};
      c->cells[(v >> 19) & 63].add_atile_node(node);
    }
  }
  if (ReadChunk(f, kChunkWater, &buf)) {
    // Three bytes per cell: the water level, then flag bits 2 to 9 and 10 to 17. The mask replaces
    // just those 16 bits; the dirty bits and the cell's column and row above them must survive.
    size_t cells = std::min<size_t>(buf.size() / 3, 64);
    for (size_t i = 0; i < cells; ++i) {
      GridCell& cell = c->cells[i];
      cell.water_level = buf[i * 3];
      cell.flags = (cell.flags & ~(0xFFu << 2 | 0xFFu << 10)) | static_cast<uint32_t>(buf[i * 3 + 1]) << 2 |
                   static_cast<uint32_t>(buf[i * 3 + 2]) << 10;
    }
  }
  if (ReadChunk(f, kChunkDetailNames, &buf)) {
    std::vector<std::string> names = SplitNames(buf.data(), static_cast<uint32_t>(buf.size()), 64);
    // Indices start at 255, and at most 64 names are read, so tiles the detail chunk does not
    // cover end up without a detail, as do those whose index has no name.
    uint8_t index[1024];
    std::memset(index, 255, sizeof index);
    std::vector<uint8_t> raw;
    if (ReadChunk(f, kChunkDetail, &raw)) std::memcpy(index, raw.data(), std::min<size_t>(raw.size(), 1024));
    for (unsigned row = 0; row < 32; ++row)
      for (unsigned col = 0; col < 32; ++col) {
        unsigned i = index[row * 32 + col];
        const char* detailName = i < names.size() && !names[i].empty() ? names[i].c_str() : nullptr;
        // set_tile_detail() takes tile coordinates of the whole grid. A tile is two grid units
        // wide, hence the halved origin.
        set_tile_detail(c->origin_x / 2 + col, c->origin_y / 2 + row, detailName);
      }
  }
  // Has to come after the heights and water are in place, because the cells' bounds are computed
  // from both.
  c->update_bounds(true);
  return 0;
}

int Grid::save_cluster(int x, int y) {
  if (x < 0 || x > 255 || y < 0 || y > 255) return -1;
  const GridCluster* c = clusters_[x * 256 + y];
  if (!c) return -1;
  // Named only once it exists: a save walks all 65536 places of the grid.
  char name[16];
  // Two hex digits per coordinate: cluster (10, 3) is saved as "xcl0a03".
  std::snprintf(name, sizeof name, "xcl%02x%02x", x & 255, y & 255);
  if (!output_dir_.empty()) return save_cluster_to(x, y, output_dir_, name);
  std::string dir = mission_dir_;
  // An isle id outside the player slots keeps the mission directory rather than index past them.
  if (SameDir(mission_dir_, effective_dir_) && c->isle_id <= 10 && c->isle_id >= 0) {
    const PlayerRecord* rec = thePlayerTable().get(c->isle_id);
    if (!rec || rec->isle_directory.empty()) return -1;
    dir = rec->isle_directory;
  }
  return save_cluster_to(x, y, dir, name);
}

int Grid::save_cluster_to(int x, int y, const std::string& dir, const char* name) {
  const GridCluster* c = clusters_[x * 256 + y];
  std::string path = dir.empty() ? std::string(name) : dir + "\\" + name;
  // A cluster without heights is sea and is represented by having no file, so one left from an
  // earlier save is removed.
  if (!c->heights) {
    pfs::Delete(path.c_str());
    return 0;
  }
  std::vector<uint8_t> data;
  auto joinNames = [&data](const GridNameEntry* list, int count) {
    data.clear();
    // Empty names at the end would be dropped by the reader: leave them out so that a saved
    // cluster reads back to the same bytes.
    while (count > 0 && (!list[count - 1].name || !*list[count - 1].name)) --count;
    for (int i = 0; i < count; ++i) {
      if (list[i].name) data.insert(data.end(), list[i].name, list[i].name + std::strlen(list[i].name));
      data.push_back(0);
    }
  };
  ChunkFileWriter w(dir.c_str(), name);
  w.SetType(kClusterFileType);
  w.SetVersion(kClusterFileVersion);
  int rc = 0;
  // After the first failure the remaining chunks are skipped and rc keeps that error, so it needs
  // checking only once, at the end.
  auto put = [&w, &rc](uint32_t id, const std::vector<uint8_t>& bytes) {
    if (rc == 0) rc = w.WriteChunk(id, static_cast<uint32_t>(bytes.size()), bytes.data());
  };
  joinNames(c->tile_names, c->tile_name_count);
  put(kChunkTileNames, data);
  joinNames(c->atile_names, c->atile_name_count);
  put(kChunkAtileNames, data);
  put(kChunkHeights, std::vector<uint8_t>(c->heights, c->heights + 4096));
  data.resize(2048);
  for (int i = 0; i < 1024; ++i) {
    data[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(c->tiles[i]);
    data[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(c->tiles[i] >> 8);
  }
  put(kChunkTiles, data);
  put(kChunkColors, std::vector<uint8_t>(c->colors, c->colors + 3072));
  if (c->initial_deposits) put(kChunkInitialDeposits, std::vector<uint8_t>(c->initial_deposits, c->initial_deposits + 128));
  if (c->current_deposits) {
    data.resize(512);
    for (int i = 0; i < 128; ++i) {
      uint32_t bits;
      // The float's bits are stored unchanged, so a deposit reads back exactly as it was.
      std::memcpy(&bits, &c->current_deposits[i], 4);
      chunkfile::PutU32(&data[static_cast<size_t>(i) * 4], bits);
    }
    put(kChunkDeposits, data);
  }
  data.resize(4);
  chunkfile::PutU32(data.data(), static_cast<uint32_t>(c->isle_id));
  put(kChunkIsle, data);
  data.clear();
  for (int i = 0; i < 64; ++i)
    for (const AtileNode* n = c->cells[i].atiles; n; n = n->next) {
      // The node does not know its cell, so the cell index is added above its 19 bits. Cell 19 has
      // column 3 and row 2; load_cluster() reads the six bits back as 2 * 8 + 3 = 19.
      uint32_t v = (n->value & 0x7FFFF) | static_cast<uint32_t>(i & 7) << 19 | static_cast<uint32_t>(i >> 3) << 22;
      uint8_t b[4];
      chunkfile::PutU32(b, v);
      data.insert(data.end(), b, b + 4);
    }
  put(kChunkAtiles, data);
  data.resize(192);
  for (int i = 0; i < 64; ++i) {
    const GridCell& cell = c->cells[i];
    data[static_cast<size_t>(i) * 3] = cell.water_level;
    // Each cast keeps eight bits: flag bits 2 to 9 here and 10 to 17 in the next byte, matching
    // what load_cluster() puts back. Dirty bits are not saved.
    data[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>(cell.flags >> 2);
    data[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>(cell.flags >> 10);
  }
  put(kChunkWater, data);
  std::vector<std::string> detailNames;
  std::vector<uint8_t> detailIndex(1024, 255);
  bool anyDetail = false;
  for (unsigned row = 0; row < 32; ++row)
    for (unsigned col = 0; col < 32; ++col) {
      const char* d = get_tile_detail(c->origin_x / 2 + col, c->origin_y / 2 + row);
      if (!d) continue;
      anyDetail = true;
      // Each detail name is stored once, compared without case, and tiles refer to it by its order
      // of first use. The value 255 marks a tile without detail.
      size_t k = 0;
      while (k < detailNames.size() && StrCmpNoCase(detailNames[k].c_str(), d) != 0) ++k;
      if (k == detailNames.size()) detailNames.emplace_back(d);
      detailIndex[row * 32 + col] = static_cast<uint8_t>(std::min<size_t>(k, 255));
    }
  // With no details at all, both chunks are left out, and loading then sets none.
  if (anyDetail) {
    put(kChunkDetail, detailIndex);
    data.clear();
    for (const std::string& n : detailNames) {
      data.insert(data.end(), n.begin(), n.end());
      data.push_back(0);
    }
    put(kChunkDetailNames, data);
  }
  // Finishing puts the temporary file in place only when every chunk was written.
  if (rc != 0 || w.Finish() != 0) {
    LogGeneral("Grid::save_cluster: cannot write \"%s\"\n", path.c_str());
    return -2;
  }
  return 0;
}

int Grid::save_clusters() {
  // Saves into the isle directories first remove the files of clusters that no longer have land.
  // The loop below cannot do this for empty places, as save_cluster() returns before it reaches
  // any file.
  if (output_dir_.empty() && SameDir(mission_dir_, effective_dir_)) {
    for (int p = 0; p <= 10; ++p) {
      const PlayerRecord* rec = thePlayerTable().get(p);
      if (!rec || rec->isle_directory.empty()) continue;
      std::string pattern = rec->isle_directory + "\\xcl*";
      for (const std::string& file : pfs::Enumerate(pattern.c_str(), false)) {
        int x, y;
        // Only exact cluster file names: anything else beginning with "xcl" is not ours to delete.
        if (!ParseClusterFileName(file.c_str(), &x, &y)) continue;
        const GridCluster* c = clusters_[x * 256 + y];
        if (!c || !c->has_cells()) pfs::Delete((rec->isle_directory + "\\" + file).c_str());
      }
    }
  }
  int result = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (save_cluster(x, y) == -2) result = -2;
  return result;
}

int Grid::get_cluster_isle(int x, int y) const {
  if (x < 0 || x > 255 || y < 0 || y > 255 || !clusters_[x * 256 + y]) return kNoIsle;
  return clusters_[x * 256 + y]->isle_id;
}

bool Grid::cluster_has_deposits(int x, int y) const {
  if (x < 0 || x > 255 || y < 0 || y > 255) return false;
  const GridCluster* c = clusters_[x * 256 + y];
  // Looks at the initial deposits, so a cluster whose deposits are used up still counts.
  return c && c->has_cells() && c->initial_deposits;
}

// Gives a cluster without an isle the id of the nearest one that has it, searching squares of
// growing size. Smaller squares found nothing, so a hit lies at distance d; among equals the
// lowest y wins, then the lowest x. The position must be on the grid, and an existing id is not
// changed.
void Grid::assign_isle_id(int x, int y) {
  GridCluster* c = clusters_[x * 256 + y];
  if (!c || c->isle_id != kNoIsle) return;
  for (int d = 1; d <= 255; ++d)
    for (int j = -d; j <= d; ++j)
      for (int i = -d; i <= d; ++i) {
        int cx = x + i, cy = y + j;
        if (cx < 0 || cx > 255 || cy < 0 || cy > 255) continue;
        const GridCluster* o = clusters_[cx * 256 + cy];
        if (o && o->isle_id != kNoIsle) {
          c->isle_id = o->isle_id;
          return;
        }
      }
}

void Grid::mark_area_dirty(int gx, int gy, int radius) {
  const int xs[2] = {gx - radius, gx + radius}, ys[2] = {gy - radius, gy + radius};
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      // Only the clusters under the four corners are marked, so a radius of at most 32 is needed
      // to be sure that none in between is passed over. Corners off the grid, which ends at 256 *
      // 64 - 1 = 16383, are skipped.
      if (xs[a] < 0 || ys[b] < 0 || xs[a] > 16383 || ys[b] > 16383) continue;
      int cx = xs[a] / 64, cy = ys[b] / 64;
      dirty_[cx * 256 + cy] |= 1;
      assign_isle_id(cx, cy);
    }
}

int Grid::set_tile_set(const char* name) {
  set_directories(name);
  return 0;
}

// Reads lines of two names, a tile pack and a detail, and gives that detail to the tiles using the
// pack, in all land clusters. Returns -1 if the file cannot be read.
int Grid::apply_detail_list(const char* path) {
  std::vector<uint8_t> text;
  if (!pfs::ReadFile(path, &text)) return -1;
  // The added zero byte ends the scan of a file that has no final newline.
  text.push_back(0);
  std::vector<std::pair<std::string, std::string>> pairs;
  const char* p = reinterpret_cast<const char*>(text.data());
  while (*p && pairs.size() < 2048) {
    const char* end = p;
    while (*end && *end != '\n') ++end;
    std::string line(p, static_cast<size_t>(std::min<ptrdiff_t>(end - p, 256)));
    p = *end ? end + 1 : end;
    char a[257], b[257];
    // The field width of 256 leaves room for the terminator in the 257-byte buffers. Lines with
    // fewer than two words are skipped, and anything after the second word is ignored.
    if (std::sscanf(line.c_str(), "%256s %256s", a, b) != 2) continue;
    // Names are cut at the first dot, so the list may give them with a file extension.
    if (char* dot = std::strchr(a, '.')) *dot = 0;
    if (char* dot = std::strchr(b, '.')) *dot = 0;
    pairs.emplace_back(a, b);
  }
  for (int i = 0; i < 65536; ++i) {
    const GridCluster* c = clusters_[i];
    if (!c || !c->has_cells()) continue;
    for (unsigned lx = 0; lx < 32; ++lx)
      for (unsigned ly = 0; ly < 32; ++ly) {
        int index = TileTextureIndex(c->tiles[lx * 32 + ly]);
        if (index >= c->tile_name_count || !c->tile_names[index].pack || !c->tile_names[index].pack->name) continue;
        // The search does not stop at a match: if a pack is listed more than once, the last line
        // wins.
        for (const auto& pr : pairs)
          if (StrCmpNoCase(c->tile_names[index].pack->name, pr.first.c_str()) == 0)
            set_tile_detail(c->origin_x / 2 + lx, c->origin_y / 2 + ly, pr.second.c_str());
      }
  }
  return 0;
}
