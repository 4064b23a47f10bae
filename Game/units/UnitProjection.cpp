/*
 * Turns a grey image into the footprint maps of an object type, measures the object's extents from
 * the first map and answers lookups for eight facings. Loading from a file ends in the same
 * routine as loading from memory, which drops the old maps before it builds new ones. Two stored
 * maps are enough because a lookup rotates its coordinates by quarter turns instead of keeping a
 * picture per facing.
 */
#include "units/UnitProjection.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "services/CLogManager.h"
#include "services/StrDup.h"
#include "services/TgaImage.h"

// The trailing parentheses zero the bytes, so a new map covers nothing.
ProjectionMap::ProjectionMap(uint32_t n) : data(new uint8_t[static_cast<size_t>(n) * n]()), size(n) {}

ProjectionMap::~ProjectionMap() { delete[] data; }

namespace {

// The caller owns the result and must have checked that n rows follow firstRow.
ProjectionMap* CopyRows(const uint8_t* pixels, uint32_t n, uint32_t firstRow) {
  auto* m = new ProjectionMap(n);
  std::memcpy(m->data, pixels + static_cast<size_t>(firstRow) * n, static_cast<size_t>(n) * n);
  return m;
}

bool ContainsNoCase(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = text; *p; ++p)
    if (StrNCmpNoCase(p, word, n) == 0) return true;
  return false;
}

}  // namespace

int UnitProjection::load(const char* directory, bool second) {
  const char* dir = directory ? directory : "";
  std::string path = std::string(dir) + (second ? "\\proj2.tga" : "\\proj.tga");
  release();
  width = depth = height = 1;
  TgaImage image;
  // One grey byte per square; a colour picture would be read as garbage.
  if (image.Load(path.c_str()) != TgaImage::kOk || image.Header().bitsPerPixel != 8) {
    LogGeneral("UnitProjection::load: cannot load projection: %s\n", dir);
    return -1;
  }
  return load_pixels(dir, image.Pixels(), image.Header().width, image.Header().height);
}

// The old maps are freed before pixels is read, so it must not point into them. After a failure
// the maps are null and width, depth and height are 1.
int UnitProjection::load_pixels(const char* directory, const uint8_t* pixels, int imageWidth, int imageHeight) {
  const char* dir = directory ? directory : "";
  release();
  width = depth = height = 1;
  // The first map takes N whole rows: a shorter image has nothing to give it.
  if (!pixels || imageWidth <= 0 || imageHeight < imageWidth) {
    LogGeneral("UnitProjection::load: cannot load projection: %s\n", dir);
    return -1;
  }
  const auto n = static_cast<uint32_t>(imageWidth);
  map = CopyRows(pixels, n, 0);

  // The minima start at n and the maxima at 0, so the first covered square sets all four; a blank
  // image keeps the extents of 1.
  uint32_t cmin = n, cmax = 0, rmin = n, rmax = 0, vmax = 0;
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) {
      const uint8_t v = map->data[r * n + c];
      if (!v) continue;
      cmin = std::min(cmin, c), cmax = std::max(cmax, c);
      rmin = std::min(rmin, r), rmax = std::max(rmax, r);
      vmax = std::max<uint32_t>(vmax, v);
    }
  if (vmax > 0) {
    height = std::max(1u, vmax);
    width = std::max(1u, cmax - cmin);
    depth = std::max(1u, rmax - rmin);
  }
  // Fixed extents replace the measured ones; the height still goes through the division below,
  // (223 + 3) / 4 = 56.
  if (ContainsNoCase(dir, "shipyard")) {
    width = 101;
    depth = 175;
    height = 223;
  }
  // Without a full second square the load still succeeds, and diagonal facings then read 0.
  if (static_cast<uint32_t>(imageHeight) >= 2 * n) {
    map2 = CopyRows(pixels, n, n);
  } else if (static_cast<uint32_t>(imageHeight) > n) {
    LogGeneral("UnitProjection::load: %s has %d rows, %u needed for the diagonal map\n", dir, imageHeight, 2 * n);
  }
  // Quartered, rounding up: 10 becomes 3, while 255 is kept as it is. This has to come before
  // extent, which compares the final height.
  if (height != 255) height = (height + 3) / 4;
  extent = std::max({width, depth, height});
  LogGeneral("UnitProjection::load: %s (%dx%dx%d)\n", dir, static_cast<int>(width), static_cast<int>(depth),
             static_cast<int>(height));
  return 0;
}

void UnitProjection::release() {
  delete map;
  delete map2;
  map = map2 = nullptr;
}

// The low bit of the direction picks the map, the other two the quarter turns. With a side of 64,
// direction 2 at x 10, y 5 reads row 10, column 63 - 5 = 58; direction 3 reads the same place in
// the diagonal map.
uint8_t UnitProjection::get_value(int direction, int x, int y) const {
  if (direction < 0 || direction >= 8) return 0;
  const ProjectionMap* m = (direction & 1) ? map2 : map;
  if (!m) return 0;
  const int n = static_cast<int>(m->size);
  int r = y, c = x;
  switch (direction >> 1) {
    case 1: r = x, c = n - 1 - y; break;
    case 2: r = n - 1 - y, c = n - 1 - x; break;
    case 3: r = n - 1 - x, c = y; break;
    default: break;
  }
  // Checked after the rotation, which keeps outside coordinates outside.
  if (r < 0 || r >= n || c < 0 || c >= n) return 0;
  return m->data[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)];
}
