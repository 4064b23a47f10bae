/*
 * Manages the storage of one terrain cluster and the summaries derived from it. create_cells()
 * allocates the land arrays together and free_data() drops them together, so a non-null cells
 * pointer stands for all of them. Tiles and atile nodes refer to textures by index into two name
 * lists, whose entries therefore keep their places and can be released only when unreferenced.
 * Height bounds are gathered from the cells into groups, quarters and one total. Deposits are
 * allocated separately, on demand, and survive free_data().
 */
#include "terrain/GridCluster.h"

#include <algorithm>
#include <cstring>

#include "services/StrDup.h"
#include "terrain/Grid.h"

GridCluster::GridCluster() {
  for (GridCellPassMask& m : pass_masks) {
    m.bits &= 0xC0000000u;
    m.flags &= static_cast<uint16_t>(~0x3Fu);
  }
}

GridCluster::~GridCluster() {
  release();
  // The sound map outlives a reload of the cluster's data, so only the record's end frees it.
  delete[] sound_map;
  delete[] sound_lists;
}

// The cluster's origin must be set before this call, because each cell copies its own origin from
// it. A second call changes nothing while cells exist.
void GridCluster::create_cells() {
  if (cells) return;
  tile_classes = new uint8_t[1024]();
  colors = new uint8_t[3072];
  std::memset(colors, 255, 3072);
  cells = new GridCell[64];
  for (int cy = 0; cy < 8; ++cy)
    for (int cx = 0; cx < 8; ++cx) {
      GridCell& c = cells[cy * 8 + cx];
      c.cluster = this;
      c.origin_x = origin_x + 8u * static_cast<uint32_t>(cx);
      c.origin_y = origin_y + 8u * static_cast<uint32_t>(cy);
      // Bounds of 0 to 255 are the widest possible, so a cell whose heights have not been computed
      // yet is not taken for lower or flatter than it is.
      c.lowest = 0;
      c.top = 255;
      c.highest = 0;
      // The cell's place is kept in its flags: cell (3, 5), index 43, stores 3 from bit 23 and 5
      // from bit 26. Normal and colour bits are not needed here, as refresh() sets them when it
      // acquires a cache.
      c.flags = kCellHeightsDirty | kCellUvDirty | static_cast<uint32_t>(cx) << kCellColumnShift |
                static_cast<uint32_t>(cy) << kCellRowShift;
    }
  path_marks = new uint8_t[256]();
  heights = new uint8_t[4096]();
  tiles = new GridTile[1024];
  std::fill(tiles, tiles + 1024, static_cast<GridTile>(0xFFFF));
  detail = new uint8_t[1024];
  std::memset(detail, 255, 1024);
  tile_names = new GridNameEntry[kMaxNames];
  atile_names = new GridNameEntry[kMaxNames];
  tile_name_count = atile_name_count = 0;
}

void GridCluster::free_names(GridNameEntry*& list, int& count) {
  if (list) {
    // Walks the full capacity rather than the count. Released and unused entries hold null, which
    // delete[] accepts.
    for (int i = 0; i < kMaxNames; ++i) delete[] list[i].name;
    delete[] list;
  }
  list = nullptr;
  count = 0;
}

void GridCluster::free_data() {
  if (!cells) return;
  delete[] tile_classes;
  delete[] colors;
  delete[] cells;
  delete[] heights;
  delete[] tiles;
  delete[] detail;
  delete[] path_marks;
  tile_classes = colors = heights = detail = path_marks = nullptr;
  cells = nullptr;
  tiles = nullptr;
  free_names(tile_names, tile_name_count);
  free_names(atile_names, atile_name_count);
}

void GridCluster::free_deposits() {
  delete[] initial_deposits;
  delete[] current_deposits;
  initial_deposits = nullptr;
  current_deposits = nullptr;
}

void GridCluster::release() {
  free_data();
  free_deposits();
}

int GridCluster::get_derived_value() {
  if (!derived_valid) {
    derived_value = 4;
    derived_valid = 1;
  }
  return derived_value;
}

// Builds the bounds bottom up: 64 cells, 16 groups of 2 x 2 cells, 4 quarters of 2 x 2 groups,
// then the total. With refresh set, each cell first recomputes its own bounds from the samples;
// otherwise the values the cells hold now are used.
void GridCluster::update_bounds(bool refresh) {
  if (!cells) return;
  if (refresh)
    for (int i = 0; i < 64; ++i) {
      cells[i].invalidate_heights();
      cells[i].update_heights();
    }
  for (int gx = 0; gx < 4; ++gx)
    for (int gy = 0; gy < 4; ++gy) {
      uint8_t lo = 255, hi = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          // Cells are indexed y major, groups and quarters x major. Group (3, 1) takes cells x 6
          // to 7, y 2 to 3, and is stored at index 13.
          const GridCell* c = cell(gx * 2 + i, gy * 2 + j);
          lo = std::min(lo, c->lowest);
          hi = std::max(hi, c->top);
        }
      min_group[gx * 4 + gy] = lo;
      max_group[gx * 4 + gy] = hi;
    }
  for (int qx = 0; qx < 2; ++qx)
    for (int qy = 0; qy < 2; ++qy) {
      uint8_t lo = 255, hi = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          // Quarter (1, 0) combines groups 8, 9, 12 and 13.
          int g = (qx * 2 + i) * 4 + (qy * 2 + j);
          lo = std::min(lo, min_group[g]);
          hi = std::max(hi, max_group[g]);
        }
      min_quarter[qx * 2 + qy] = lo;
      max_quarter[qx * 2 + qy] = hi;
    }
  min_all = 255;
  max_all = 0;
  for (int q = 0; q < 4; ++q) {
    min_all = std::min(min_all, min_quarter[q]);
    max_all = std::max(max_all, max_quarter[q]);
  }
}

// Only sets dirty bits; the geometry of a cell is rebuilt when its refresh() next runs. A sea
// cluster has nothing to mark, and the result is 0 either way.
int GridCluster::invalidate_cells() {
  if (!cells || !heights) return 0;
  for (int i = 0; i < 64; ++i) {
    cells[i].invalidate();
    cells[i].flags &= ~kCellCodesValid;
  }
  update_bounds(false);
  clear_derived();
  return 0;
}

// ---- Name lists ----

namespace {

// Ignores case and skips released entries. A missing list or name counts as not found.
int FindName(const GridNameEntry* list, int count, const char* name) {
  if (!list || !name) return -1;
  for (int i = 0; i < count; ++i)
    if (list[i].name && StrCmpNoCase(list[i].name, name) == 0) return i;
  return -1;
}

// The first released entry below the count, else a new one at the end; -1 when full.
int FreeNameSlot(const GridNameEntry* list, int* count) {
  // Entries cannot be moved to close gaps, since tile words and atile nodes store their indices.
  // With entries 0 and 2 in use and 1 released, the result is 1 and the count stays 3.
  for (int i = 0; i < *count; ++i)
    if (!list[i].name) return i;
  if (*count >= GridCluster::kMaxNames) return -1;
  return (*count)++;
}

}  // namespace

int GridCluster::find_tile_texture(const char* name) const { return FindName(tile_names, tile_name_count, name); }

// Returns the existing index if the name is already listed, so a texture takes one slot per
// cluster. -1 means no list, no name or a full list. Without a grid the pack and texture pointers
// stay null, and build_uv_codes() then writes 0 for such tiles.
int GridCluster::add_tile_texture(const char* name) {
  if (!tile_names || !name) return -1;
  int i = find_tile_texture(name);
  if (i >= 0) return i;
  i = FreeNameSlot(tile_names, &tile_name_count);
  if (i < 0) return -1;
  GridNameEntry& e = tile_names[i];
  e.name = StrDup(name);
  e.pack = theGrid ? theGrid->find_tile_pack(name) : nullptr;
  e.tile = theGrid ? theGrid->tile_texture_entry(name) : nullptr;
  return i;
}

// Returns 0 when released or when the index lies past the count, -1 for a missing list or invalid
// index, and -2 while a tile still uses the entry. The count does not shrink; the gap is filled by
// a later add.
int GridCluster::release_tile_texture(int index) {
  if (!tile_names || index == kTileNoTexture) return -1;
  if (index < 0 || index >= tile_name_count) return index < 0 ? -1 : 0;
  for (int i = 0; i < 1024; ++i)
    if (TileTextureIndex(tiles[i]) == index) return -2;
  GridNameEntry& e = tile_names[index];
  delete[] e.name;
  e = GridNameEntry();
  return 0;
}

const char* GridCluster::get_tile_texture_name(int index) const {
  // Testing against the capacity is enough, as entries past the count have a null name.
  if (!tile_names || index < 0 || index >= kMaxNames) return nullptr;
  return tile_names[index].name;
}

TileTextureEntry* GridCluster::get_tile_texture_entry(int index) const {
  if (!tile_names || index < 0 || index >= tile_name_count) return nullptr;
  return tile_names[index].tile;
}

int GridCluster::find_atile(const char* name) const { return FindName(atile_names, atile_name_count, name); }

int GridCluster::add_atile(const char* name) {
  if (!atile_names || !name) return -1;
  int i = find_atile(name);
  if (i >= 0) return i;
  i = FreeNameSlot(atile_names, &atile_name_count);
  if (i < 0) return -1;
  GridNameEntry& e = atile_names[i];
  e.name = StrDup(name);
  e.pack = theGrid ? theGrid->find_atile_pack(name) : nullptr;
  e.atile = theGrid ? theGrid->atile_texture_entry(name) : nullptr;
  return i;
}

int GridCluster::release_atile(int index) {
  if (!atile_names || index == kTileNoTexture) return -1;
  if (index < 0 || index >= atile_name_count) return index < 0 ? -1 : 0;
  // Atile references sit in the node lists of the cells rather than in the tile array, so all 64
  // lists are searched. The index occupies bits 7 to 18 of a node's value.
  for (int c = 0; c < 64; ++c)
    for (const AtileNode* n = cells[c].atiles; n; n = n->next)
      if (static_cast<int>((n->value >> 7) & 0xFFF) == index) return -2;
  GridNameEntry& e = atile_names[index];
  delete[] e.name;
  e = GridNameEntry();
  return 0;
}

const char* GridCluster::get_atile_name(int index) const {
  if (!atile_names || index < 0 || index >= kMaxNames) return nullptr;
  return atile_names[index].name;
}

// ---- Deposits ----

void GridCluster::set_initial_deposits(int cx, int cy, uint8_t iron, uint8_t aldinium) {
  if (cx < 0 || cx > 7 || cy < 0 || cy > 7) return;
  // Writing zeros to a cluster without deposits must not allocate anything, because
  // cluster_has_deposits() tests only whether the initial array exists.
  if (!initial_deposits && iron == 0 && aldinium == 0) return;
  if (!initial_deposits) initial_deposits = new uint8_t[128]();
  if (!current_deposits) current_deposits = new float[128]();
  // Each cell has two neighbouring values: cell (2, 1) uses indices 20 and 21. The current amount
  // restarts at 100 times the initial one, so 3 becomes 300.0.
  int i = (cy * 8 + cx) * 2;
  initial_deposits[i] = iron;
  initial_deposits[i + 1] = aldinium;
  current_deposits[i] = 100.0f * iron;
  current_deposits[i + 1] = 100.0f * aldinium;
  if (iron == 0 && aldinium == 0) {
    // Once the last non-zero value is gone, both arrays are freed and the cluster counts as having
    // no deposits again.
    for (int k = 0; k < 128; ++k)
      if (initial_deposits[k]) return;
    free_deposits();
  }
}

void GridCluster::get_initial_deposits(int cx, int cy, uint8_t* iron, uint8_t* aldinium) const {
  *iron = *aldinium = 0;
  if (!initial_deposits || cx < 0 || cx > 7 || cy < 0 || cy > 7) return;
  *iron = initial_deposits[(cy * 8 + cx) * 2];
  *aldinium = initial_deposits[(cy * 8 + cx) * 2 + 1];
}

void GridCluster::get_deposits(int cx, int cy, float* iron, float* aldinium) const {
  *iron = *aldinium = 0.0f;
  if (!current_deposits || cx < 0 || cx > 7 || cy < 0 || cy > 7) return;
  *iron = current_deposits[(cy * 8 + cx) * 2];
  *aldinium = current_deposits[(cy * 8 + cx) * 2 + 1];
}

void GridCluster::set_deposits(int cx, int cy, float iron, float aldinium) {
  if (!current_deposits || cx < 0 || cx > 7 || cy < 0 || cy > 7) return;
  // A negative amount leaves that deposit as it is, so a caller can change one of the two alone.
  // Clusters without current deposits ignore the call.
  if (iron >= 0.0f) current_deposits[(cy * 8 + cx) * 2] = iron;
  if (aldinium >= 0.0f) current_deposits[(cy * 8 + cx) * 2 + 1] = aldinium;
}
