/*
 * Caches font glyphs in texture pages, loading each from the font's image on demand. The
 * constructor reads the metrics, which fix the cell grid, and keeps the image file open; get_glyph
 * then returns a page and texture coordinates, calling load_glyph on a miss. A load takes a cell,
 * locks its page, copies the glyph's rows and only then records the glyph as the cell's owner.
 * Fonts with "gfx" in their name skip all this and use one ready texture of 8 by 8 icons.
 */
#include "render/CharCache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "render/CrTextureCache.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"

using namespace d3d7;

namespace {
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

CharCache::CharCache(const char* dir, const char* name, int pageLimit, int pageSize) {
  LogGeneral("CharCache: %s\\%s\n", dir, name);
  pageSize_ = pageSize;
  pageLimit_ = pageLimit < 1 ? 1 : pageLimit > kMaxPages ? kMaxPages : pageLimit;
  if (std::strstr(name, "gfx")) {
    iconFont_ = true;
    icon_ = crTGet(dir, name, CR_TGROUP_PERMANENT);
    ownsIcon_ = icon_ >= 0;
    // Slot 0 stands in for a missing icon texture; ownsIcon_ is settled before, so the destructor
    // does not free a slot this object never got.
    if (icon_ < 0) icon_ = 0;
    first_ = 0;
    glyphs_.assign(64, Glyph{});
    height_ = 16;
    widest_ = 16;
    rowsPerPage_ = 8;
    cellsPerRow_ = 8;
    return;
  }
  ReadMetrics(dir, name);
  if (glyphs_.empty()) return;
  OpenImage(dir, name);
  const int rows = rowsPerPage_ * cellsPerRow_;
  LogGeneral("Max. character cache pages: %f\n", double(glyphs_.size()) / double(rows));
}

CharCache::~CharCache() {
  for (Page& p : pages_) crTFree(p.slot);
  if (ownsIcon_) crTFree(icon_);
  if (file_ != -1) theFileLibrary().Close(file_);
}

void CharCache::ReadMetrics(const char* dir, const char* name) {
  std::string path = std::string(dir) + "\\" + name + ".inf";
  std::vector<uint8_t> inf;
  if (!theFileLibrary().ReadWholeFile(path.c_str(), &inf)) return;  // an empty font
  if (inf.size() < 5) {
    LogGeneral("CharCache: %s is too short\n", path.c_str());
    return;
  }
  // Five header bytes give first code, glyph count and height; four bytes per glyph follow: two
  // for x, one for the line, one for the width.
  const int first = U16(&inf[0]), count = U16(&inf[2]), height = inf[4];
  if (inf.size() < 5 + size_t(count) * 4) {
    LogGeneral("CharCache: %s holds fewer than %d glyphs\n", path.c_str(), count);
    return;
  }
  int widest = 0;
  std::vector<Glyph> glyphs(size_t(count), Glyph{});
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = &inf[5 + size_t(i) * 4];
    Glyph& g = glyphs[size_t(i)];
    g.x = U16(r) & 0x3FFF;
    g.line = r[2];
    // The space takes half the font height as its width, whatever the file says: 8 for a height of
    // 16.
    g.width = first + i == 32 ? height / 2 : r[3];
    if (g.width > widest) widest = g.width;
  }
  // A cell larger than a page would leave no cell at all.
  const int rows = pageSize_ / (height + 2), perRow = pageSize_ / (widest + 2);
  // Cells are two pixels larger than the largest glyph: on a page of 256, height 16 and widest 14
  // give 14 rows of 16 cells.
  if (height == 0 || rows == 0 || perRow == 0) {
    LogGeneral("CharCache: %s has glyphs of %d x %d that do not fit a page of %d\n",
               path.c_str(), widest, height, pageSize_);
    return;
  }
  // Members change only after all checks, so a refused file leaves the font empty and get_glyph
  // answers -2.
  glyphs_.swap(glyphs);
  first_ = first;
  height_ = height;
  widest_ = widest;
  rowsPerPage_ = rows;
  cellsPerRow_ = perRow;
}

void CharCache::OpenImage(const char* dir, const char* name) {
  std::string path = std::string(dir) + "\\" + name + ".tga";
  FileLibrary& lib = theFileLibrary();
  int h = lib.Open(path.c_str());
  if (h == -1) return;
  if (lib.Read(h, header_, 18) != 18) {
    LogGeneral("CharCache: %s has no TGA header\n", path.c_str());
    lib.Close(h);
    return;
  }
  file_ = h;
  // Byte 0 of a TGA header is the length of the ID field that sits before the pixels.
  pixelStart_ = 18 + header_[0];
  const int width = U16(&header_[12]);
  imageWidth_ = width > 0 ? width : kImageWidth;
  imageHeight_ = U16(&header_[14]);
  topDown_ = (header_[17] & 0x20) != 0;
}

TextureSlot CharCache::page_slot(int page) const {
  if (page < 0 || page >= page_count()) return -1;
  return pages_[size_t(page)].slot;
}

int CharCache::char_width(int code) const {
  if (iconFont_) return 16;
  const int i = code - first_;
  if (i < 0 || i >= int(glyphs_.size())) return 0;
  return glyphs_[size_t(i)].width;
}

// Returns -2 for a code outside the font and -1 for a glyph that could not be loaded, with the
// outputs left untouched. Coordinates hold only until another glyph takes the cell, so callers
// must not keep them.
int CharCache::get_glyph(int code, TextureSlot* page, float* left, float* right, float* top,
                         float* bottom) {
  const int i = code - first_;
  if (i < 0 || i >= int(glyphs_.size())) return -2;
  if (iconFont_) {
    // Icon 10 lies in column 2 of row 1: left 0.25, top 0.125.
    const float s = 1.0f / 8.0f;
    *page = icon_;
    *left = float(i % 8) * s;
    *right = *left + s;
    *top = float(i / 8) * s;
    *bottom = *top + s;
    return 0;
  }
  if (file_ == -1) return -1;
  Glyph& g = glyphs_[size_t(i)];
  if (!g.loaded && !load_glyph(i)) return -1;
  *page = pages_[size_t(g.page)].slot;
  *left = g.left;
  *right = g.right;
  *top = g.top;
  *bottom = g.bottom;
  return 0;
}

bool CharCache::NewPage() {
  const int savedMips = crTMaxMipLevels;
  crTMaxMipLevels = 1;
  TextureSlot slot = crTCreate(pageSize_, pageSize_, 32, CR_TGROUP_PERMANENT, CR_TKIND_ALPHA, 0,
                               1, -1);
  if (slot < 0)
    slot = crTCreate(pageSize_, pageSize_, 32, CR_TGROUP_PERMANENT, CR_TKIND_RGBA, 0, 1, -1);
  // The global limit is restored before the failure return, so that textures created later are not
  // held to one level.
  crTMaxMipLevels = savedMips;
  if (slot < 0) return false;
  Page p;
  p.slot = slot;
  p.cells.assign(size_t(rowsPerPage_) * size_t(cellsPerRow_), -1);
  pages_.push_back(std::move(p));
  return true;
}

// Picks the first free cell, then a new page, then the first cell of page 0. The cell is not
// marked as taken here, so a load that fails later leaves it free.
bool CharCache::alloc_cell(int* page, int* row, int* column) {
  for (size_t p = 0; p < pages_.size(); ++p) {
    const std::vector<int>& cells = pages_[p].cells;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c] >= 0) continue;
      *page = int(p);
      *row = int(c) / cellsPerRow_;
      *column = int(c) % cellsPerRow_;
      return true;
    }
  }
  if (int(pages_.size()) < pageLimit_ && NewPage()) {
    *page = int(pages_.size()) - 1;
    *row = 0;
    *column = 0;
    return true;
  }
  if (pages_.empty()) return false;
  // Every page is full: the glyph of the first cell loads again when next needed.
  int& owner = pages_[0].cells[0];
  // Without this the old owner would go on returning coordinates that now show another glyph.
  if (owner >= 0) glyphs_[size_t(owner)].loaded = false;
  owner = -1;
  *page = 0;
  *row = 0;
  *column = 0;
  return true;
}

bool CharCache::LockPage(int page) {
  TextureEntry* e = crTGetEntry(pages_[size_t(page)].slot);
  if (!e) return false;
  SurfaceDesc d;
  if (Failed(e->surface->Lock(nullptr, &d, lock::WriteOnly | lock::NoSysLock))) return false;
  e->lockedPixels = static_cast<uint8_t*>(d.surface);
  e->pitch = d.pitch;
  return true;
}

void CharCache::UnlockPage(int page) {
  TextureEntry* e = crTGetEntry(pages_[size_t(page)].slot);
  if (!e) return;
  e->surface->Unlock(nullptr);
  e->lockedPixels = nullptr;
  e->pitch = 0;
}

bool CharCache::load_glyph(int index) {
  int locked = -1;
  const bool ok = load_glyph_into(index, &locked);
  if (locked >= 0) UnlockPage(locked);
  return ok;
}

void CharCache::preload(int firstCode, int count) {
  if (iconFont_ || file_ == -1) return;
  FileLibrary& lib = theFileLibrary();
  const int size = lib.GetSize(file_);
  // With the whole image in memory the loads below need no file access; when the read fails,
  // image_ is empty and they seek row by row.
  if (size > 0 && lib.Seek(file_, 0, 0) == 0) {
    image_.resize(size_t(size));
    const int got = lib.Read(file_, image_.data(), size);
    image_.resize(got > 0 ? size_t(got) : 0);
  }
  int locked = -1;
  for (int code = firstCode; code < firstCode + count; ++code) {
    const int i = code - first_;
    if (i < 0 || i >= int(glyphs_.size()) || glyphs_[size_t(i)].loaded) continue;
    load_glyph_into(i, &locked);
  }
  if (locked >= 0) UnlockPage(locked);
  image_.clear();
  image_.shrink_to_fit();
}

// lockedPage carries the lock between calls: -1 for none, else the page still locked, which the
// caller must unlock in the end even when this fails.
bool CharCache::load_glyph_into(int index, int* lockedPage) {
  if (index < 0 || index >= int(glyphs_.size()) || file_ == -1) return false;
  int page, row, column;
  if (!alloc_cell(&page, &row, &column)) return false;
  Glyph& g = glyphs_[size_t(index)];
  const TextureSlot slot = pages_[size_t(page)].slot;
  if (!crTGetEntry(slot)) return false;
  const int x0 = (widest_ + 2) * column, y0 = (height_ + 2) * row;
  if (*lockedPage != page) {
    if (*lockedPage >= 0) UnlockPage(*lockedPage);
    *lockedPage = -1;
    if (!LockPage(page)) return false;
    *lockedPage = page;
  }

  FileLibrary& lib = theFileLibrary();
  std::vector<uint8_t> line(size_t(widest_) + 2, 0);
  for (int j = 0; j < height_; ++j) {
    std::fill(line.begin(), line.end(), 0);
    const int imageRow = g.line * height_ + j;
    // Image rows count from the top: in a bottom-up image 64 high, row 16 is file row 47.
    const int fileRow = topDown_ ? imageRow : imageHeight_ - 1 - imageRow;
    if (fileRow >= 0 && g.width > 0) {
      const long offset = long(pixelStart_) + long(fileRow) * imageWidth_ + g.x;
      // A glyph beyond the image's end reads as empty.
      if (!image_.empty() && offset >= 0) {
        const size_t at = size_t(offset), got = at < image_.size() ? std::min(size_t(g.width), image_.size() - at) : 0;
        std::copy_n(image_.begin() + long(std::min(at, image_.size())), got, line.begin());
      } else if (offset <= 0x7FFFFFFF && lib.Seek(file_, int(offset), 0) >= 0) {
        int got = lib.Read(file_, line.data(), g.width);
        if (got < 0) got = 0;
        std::fill(line.begin() + got, line.end(), 0);
      }
    }
    // Code 105 is the letter i in ASCII; its last column is blanked before the pixels are written.
    if (first_ + index == 105 && g.width > 0) line[size_t(g.width) - 1] = 0;
    // The colour is white throughout and the shape lies in the alpha. Writing the full cell width
    // also erases a wider glyph that was there before.
    for (int i = 0; i < widest_ + 2; ++i)
      crTPutPixel(slot, x0 + i, y0 + j, 255, 255, 255, i < g.width ? line[size_t(i)] : 0);
  }
  // The empty border keeps texture filtering from pulling in the neighbouring cell.
  for (int j = height_; j < height_ + 2; ++j)
    for (int i = 0; i < widest_ + 2; ++i) crTPutPixel(slot, x0 + i, y0 + j, 255, 255, 255, 0);

  const float s = float(pageSize_);
  g.page = page;
  g.row = row;
  g.column = column;
  // Coordinates span the glyph's own width without the border: x0 48 and width 10 on a page of 256
  // give 48/256 to 58/256.
  g.left = float(x0) / s;
  g.right = float(x0 + g.width) / s;
  g.top = float(y0) / s;
  g.bottom = float(y0 + height_) / s;
  g.loaded = true;
  pages_[size_t(page)].cells[size_t(row) * size_t(cellsPerRow_) + size_t(column)] = index;
  return true;
}
