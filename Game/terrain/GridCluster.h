#pragma once
// One 64 x 64 grid-unit square of terrain. A land cluster has cells, heights, tiles and their
// texture names; a sea cluster has none of them.
#include <cstdint>

#include "terrain/GridCell.h"
#include "terrain/GridTypes.h"

struct GridCgd;
struct PackTile;
struct TileTextureEntry;
struct AtileTextureEntry;

// Movement bits of a cell, written by the tactical AI's terrain survey: the bit of movement type
// m in weather w is m + offset(w); bits 30 and 31 belong to other users.
struct GridCellPassMask {
  static constexpr uint16_t kSearchMark = 0x20;  // flags: visited by the running path search
  uint32_t bits = 0;
  uint16_t flags = 0;
  static int weather_offset(int w) { return w == 0 || w == 1 ? 0 : w == 2 ? 10 : w == 3 ? 20 : w; }
  void set_bit(int m, int value, int w) {
    int n = m + weather_offset(w);
    if (n < 0 || n > 29) return;
    bits &= ~(1u << n);
    if (value == 1) bits |= 1u << n;
  }
  int get_bit(int m, int w) const {
    int n = m + weather_offset(w);
    return n >= 0 && n < 32 ? static_cast<int>((bits >> n) & 1u) : 0;
  }
};

struct GridNameEntry {
  char* name = nullptr;  // null: a released entry
  PackTile* pack = nullptr;
  TileTextureEntry* tile = nullptr;
  AtileTextureEntry* atile = nullptr;
};

class GridCluster {
 public:
  static constexpr int kMaxNames = 384;

  GridCluster();
  ~GridCluster();
  GridCluster(const GridCluster&) = delete;
  GridCluster& operator=(const GridCluster&) = delete;

  bool has_cells() const { return cells != nullptr; }
  void create_cells();
  // Drops the land data; the cluster becomes a sea cluster (deposits and cache stay).
  void free_data();
  void release();
  int get_derived_value();
  void clear_derived() { derived_valid = 0; }
  void update_bounds(bool refresh);
  int invalidate_cells();

  int find_tile_texture(const char* name) const;
  int add_tile_texture(const char* name);
  int release_tile_texture(int index);
  const char* get_tile_texture_name(int index) const;
  TileTextureEntry* get_tile_texture_entry(int index) const;

  int find_atile(const char* name) const;
  int add_atile(const char* name);
  int release_atile(int index);
  const char* get_atile_name(int index) const;

  void set_initial_deposits(int cx, int cy, uint8_t iron, uint8_t aldinium);
  void get_initial_deposits(int cx, int cy, uint8_t* iron, uint8_t* aldinium) const;
  void get_deposits(int cx, int cy, float* iron, float* aldinium) const;
  void set_deposits(int cx, int cy, float iron, float aldinium);

  GridCell* cell(int cx, int cy) const { return cells ? &cells[cy * 8 + cx] : nullptr; }
  // Tile (local x, local y): tiles and detail x major, colours and classes y major.
  GridTile* tile(int lx, int ly) const { return tiles ? &tiles[lx * 32 + ly] : nullptr; }
  uint8_t* tile_class(int lx, int ly) const { return tile_classes ? &tile_classes[ly * 32 + lx] : nullptr; }

  int land_mass = -2;
  int derived_value = 0;
  int derived_valid = 0;
  GridCell* cells = nullptr;          // 64, index cell y * 8 + cell x
  uint8_t* heights = nullptr;         // 64 x 64, x major
  GridTile* tiles = nullptr;          // 32 x 32, x major
  uint8_t* detail = nullptr;          // 32 x 32, x major, 255 none
  uint8_t* colors = nullptr;          // 32 x 32 x RGB, y major
  GridCgd* cgd = nullptr;
  uint8_t* tile_classes = nullptr;    // 32 x 32, y major: bits 1-3 slope, 4-7 kind
  uint8_t* path_marks = nullptr;      // 256
  GridCellPassMask pass_masks[64];
  // The cluster's flight map, one flight-obstacle bit per cell (bit cell x * 8 + cell y). The
  // cluster file has no chunk for it and nothing in the game writes it: aircraft in the air pass
  // over terrain and buildings alike, so every cell stays open.
  uint64_t flight_obstacles = 0;
  bool is_flight_obstacle(int cx, int cy) const { return (flight_obstacles >> ((cx & 7) * 8 + (cy & 7))) & 1u; }
  int isle_id = kNoIsle;
  // Read from a saved game: its tiles are as play left them, building sites included.
  bool from_save = false;
  GridNameEntry* tile_names = nullptr;
  int tile_name_count = 0;
  GridNameEntry* atile_names = nullptr;
  int atile_name_count = 0;
  uint32_t origin_x = 0, origin_y = 0;
  uint8_t min_all = 0, max_all = 0;
  uint8_t min_quarter[4] = {}, max_quarter[4] = {};  // index qx * 2 + qy
  uint8_t min_group[16] = {}, max_group[16] = {};    // index gx * 4 + gy
  // Environment-sound map: list index per tile (32 x 32, 255 none) and up to 127 lists of 8.
  static constexpr int kMaxSoundLists = 127;
  uint8_t* sound_map = nullptr;
  int16_t* sound_lists = nullptr;  // kMaxSoundLists x 8
  int sound_list_count = 0;
  uint8_t* initial_deposits = nullptr;  // 64 x (iron, aldinium), units of 100
  float* current_deposits = nullptr;    // 64 x (iron, aldinium)

 private:
  static void free_names(GridNameEntry*& list, int& count);
  void free_deposits();
};
