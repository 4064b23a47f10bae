#pragma once
// STUB: the footprint map of a template, reduced to what the terrain grid reads; the units
// subsystem replaces it.
#include <cstdint>
#include <vector>

class UnitProjection {
 public:
  UnitProjection(int size, int height, int radius)
      : size_(size), height_(height), radius_(radius), values_(static_cast<size_t>(8 * size * size), 0) {}

  // Side length of the map, 0 for none.
  static int get_size(const UnitProjection* p) { return p ? p->size_ : 0; }
  // Footprint byte at (column, row) for rotation 0-7; 0 outside the map.
  static int get_value(const UnitProjection* p, int rotation, int column, int row) {
    if (!p || rotation < 0 || rotation > 7 || column < 0 || row < 0 || column >= p->size_ || row >= p->size_)
      return 0;
    return p->values_[static_cast<size_t>((rotation * p->size_ + row) * p->size_ + column)];
  }
  void set_value(int rotation, int column, int row, uint8_t v) {
    values_[static_cast<size_t>((rotation * size_ + row) * size_ + column)] = v;
  }
  // Fills every rotation with v.
  void fill(uint8_t v) { values_.assign(values_.size(), v); }
  int height() const { return height_; }  // the top above the ground level
  int radius() const { return radius_; }  // bounding-sphere radius of the picks

 private:
  int size_;
  int height_;
  int radius_;
  std::vector<uint8_t> values_;
};
