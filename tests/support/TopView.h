#pragma once
// A picture of the isles from above, without GL: one square of `scale` pixels per terrain tile,
// coloured by terrain code, with the buildings' footprints and the units as dots in their owners'
// colours; tests draw their own marks over it (classes, sites, routes, chains, groups).
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TopView {
 public:
  // The tile rectangle [left, left + width) x [top, top + height).
  TopView(int left, int top, int width, int height, int scale);
  // The rectangle of the loaded clusters whose isle id is the given one (all loaded clusters for
  // -1); empty when none.
  static TopView OfIsle(int isle, int scale);

  void DrawTerrain();
  void DrawEntities();
  static uint32_t OwnerColour(int player);

  void FillTile(int x, int y, uint32_t argb);
  // A square inset by `inset` pixels on every side.
  void MarkTile(int x, int y, uint32_t argb, int inset);
  // The outline of a tile rectangle (inclusive).
  void Frame(int x0, int y0, int x1, int y1, uint32_t argb);
  // The tiles from one end to the other, the diagonal part first, as tubes are laid.
  void Segment(int x0, int y0, int x1, int y1, uint32_t argb, int inset);

  // The pixel at the centre of a tile; 0 outside.
  uint32_t At(int x, int y) const;
  bool Write(const std::string& path) const;
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool Inside(int x, int y) const { return x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_; }
  int left_, top_, width_, height_, scale_;
  std::vector<uint32_t> px_;
};

}  // namespace testsupport
