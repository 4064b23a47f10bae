#pragma once
// One 8 x 8 grid-unit square of a land cluster: its water, height summary, terrain codes, atile
// placements, point lights and static objects.
#include <cstdint>
#include <vector>

#include "terrain/GridTypes.h"

class Entity;
class GridCluster;
struct Particle;

// Cell flag bits.
constexpr uint32_t kCellWaterBits = 0xFu << 2;  // bits 2-3 the water kind; 3 in bits 2-5: shallow
constexpr uint32_t kCellWaterShallow = 3u << 2;
constexpr uint32_t kCellColorsDirty = 1u << 18;
constexpr uint32_t kCellHeightsDirty = 1u << 19;
constexpr uint32_t kCellNormalsDirty = 1u << 20;
constexpr uint32_t kCellUvDirty = 1u << 21;
constexpr uint32_t kCellCodesValid = 1u << 22;
constexpr int kCellColumnShift = 23;
constexpr int kCellRowShift = 26;
constexpr uint32_t kCellNoTerrain = 1u << 29;

// Atile placement: bits 0-1 column, 2-3 row, 4-5 rotation, 6 mirror, 7-18 atile index.
struct AtileNode {
  AtileNode* next;
  uint32_t value;
};

class GridCell {
 public:
  GridCell() = default;
  ~GridCell();
  GridCell(const GridCell&) = delete;
  GridCell& operator=(const GridCell&) = delete;

  // Height bounds, tile classes and vertex positions from the samples.
  void update_heights();
  // Brings the cell's part of its cluster's geometry cache up to date.
  void refresh();
  void build_normals();
  void build_colors();
  void build_uv_codes();
  // Bilinear height at (a, b) inside the cell, both 0..1.
  float interpolate_height(float a, float b) const;
  void invalidate_colors() { flags |= kCellColorsDirty; }
  void invalidate_normals() { flags |= kCellNormalsDirty | kCellColorsDirty; }
  void invalidate_heights() {
    flags |= kCellHeightsDirty | kCellNormalsDirty | kCellColorsDirty;
    flags &= ~kCellCodesValid;
  }
  void invalidate_uv() { flags |= kCellUvDirty; }
  void invalidate() {
    invalidate_heights();
    invalidate_uv();
  }

  // Terrain code 0-3 of tile (column, row): 0 shallow water, 1 deep water, 2 land, 3 steep land.
  int get_terrain_code(int column, int row);
  uint32_t get_terrain_codes();
  // The GridTile word of tile (column, row) of the cell; false when the cluster has no tiles.
  bool get_tile_word(GridTile* word, int column, int row) const;

  void add_atile_node(AtileNode* node);
  AtileNode* find_atile(int column, int row) const;
  // The removed node's atile index, -1 when there is none.
  int remove_atile(int column, int row);

  void add_static_object(Entity* e);
  // 1 removed, 0 absent.
  int remove_static_object(Entity* e);

  int water_kind_bits() const { return static_cast<int>((flags & kCellWaterBits) >> 2); }
  int column() const { return static_cast<int>((flags >> kCellColumnShift) & 7); }
  int row() const { return static_cast<int>((flags >> kCellRowShift) & 7); }

  uint32_t terrain_codes = 0;
  GridCluster* cluster = nullptr;
  std::vector<Particle*> lights;  // grows by 16
  AtileNode* atiles = nullptr;
  uint8_t lowest = 0;
  uint8_t top = 255;  // highest of the highest sample, the water level and the object top
  uint8_t water_level = 0;
  uint8_t object_top = 0;
  uint8_t highest = 0;
  uint32_t origin_x = 0, origin_y = 0;
  int next_relight = 0;
  uint32_t flags = 0;
  int camera_dist2 = 0;
  GridCell* next_visible = nullptr;
  std::vector<Entity*> objects;  // static objects, grows by 16

 private:
  void compute_terrain_codes();
  void compute_object_top();
  void update_top();
  void build_positions();
};
