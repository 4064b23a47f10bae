#pragma once
// The footprint map of an object type: a square byte image of the ground squares around the
// object's centre that it covers, and how high. The first square of the file serves the straight
// facings, a second square under it the diagonal ones.
#include <cstdint>

// One square byte image, row r, column c at r x size + c.
struct ProjectionMap {
  explicit ProjectionMap(uint32_t n);
  ~ProjectionMap();
  ProjectionMap(const ProjectionMap&) = delete;
  ProjectionMap& operator=(const ProjectionMap&) = delete;

  uint8_t* data;
  uint32_t size;
};

class UnitProjection {
 public:
  UnitProjection() = default;
  ~UnitProjection() { release(); }
  UnitProjection(const UnitProjection&) = delete;
  UnitProjection& operator=(const UnitProjection&) = delete;

  // Reads "<directory>\proj.tga" ("\proj2.tga" when second): 0, or -1 when the image cannot be
  // used (the maps stay null).
  int load(const char* directory, bool second);
  // The same from grey pixels in memory, rows top-down; directory names the object in log lines
  // and decides the shipyard's fixed extents.
  int load_pixels(const char* directory, const uint8_t* pixels, int width, int height);
  void release();

  // The side of the maps, 0 without a map.
  int get_size() const { return map ? static_cast<int>(map->size) : 0; }
  // The value at column x, row y for a facing 0-7; 0 outside the map or without one.
  uint8_t get_value(int direction, int x, int y) const;

  ProjectionMap* map = nullptr;   // straight facings
  ProjectionMap* map2 = nullptr;  // diagonal facings; null when the file holds one square
  uint32_t width = 1;   // extent across the columns of map
  uint32_t depth = 1;   // extent across its rows
  uint32_t height = 1;
  uint32_t extent = 1;  // the largest of the three
};
