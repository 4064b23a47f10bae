#pragma once
// One bitmap font: the glyph metrics of its ".inf" file, the open 8-bit glyph image, and the
// square page textures that glyphs are copied into on first use. The icon font ("gfx" in the
// name) is one texture of 8 x 8 icons instead.
#include <cstdint>
#include <vector>

#include "render/CrTexture.h"

class CharCache {
 public:
  enum { kMaxPages = 16, kImageWidth = 1024 };

  CharCache(const char* dir, const char* name, int pageLimit, int pageSize);
  ~CharCache();
  CharCache(const CharCache&) = delete;
  CharCache& operator=(const CharCache&) = delete;

  // 16 for the icon font; the glyph width for a code in range; 0 otherwise.
  int char_width(int code) const;
  // 0 with the page texture and coordinates; -1 the image file is not open (or the glyph could
  // not be placed); -2 a code out of range.
  int get_glyph(int code, TextureSlot* page, float* left, float* right, float* top,
                float* bottom);
  // Copies glyph `index` (not code) into a cell; false when no cell could be had.
  bool load_glyph(int index);
  // Loads the glyphs of a code range not loaded yet, each page locked once for all its glyphs
  // (every unlock sends the whole page to the device).
  void preload(int firstCode, int count);
  // A free cell, a new page or the first cell taken back; false when none.
  bool alloc_cell(int* page, int* row, int* column);

  bool is_icon_font() const { return iconFont_; }
  int height() const { return height_; }
  int glyph_count() const { return int(glyphs_.size()); }
  int first_code() const { return first_; }
  int widest() const { return widest_; }
  int page_count() const { return int(pages_.size()); }
  TextureSlot page_slot(int page) const;
  bool image_open() const { return file_ != -1; }
  // False for a font whose files were missing or unreadable: it draws nothing.
  bool loaded() const { return iconFont_ ? ownsIcon_ : !glyphs_.empty() && file_ != -1; }

 private:
  struct Glyph {
    int x;      // in the image, 14 bits
    int line;   // image row of its top = line x height
    int width;
    bool loaded;
    int page, row, column;
    float left, right, top, bottom;
  };
  struct Page {
    TextureSlot slot;
    std::vector<int> cells;  // glyph index per cell, -1 free
  };

  void ReadMetrics(const char* dir, const char* name);
  void OpenImage(const char* dir, const char* name);
  bool NewPage();
  // load_glyph with the page locked by the caller when it is lockedPage (else it locks its own);
  // *lockedPage is the page left locked, -1 none.
  bool load_glyph_into(int index, int* lockedPage);
  bool LockPage(int page);
  void UnlockPage(int page);

  std::vector<Glyph> glyphs_;
  int first_ = 0;
  int height_ = 0;
  int widest_ = 0;
  int file_ = -1;
  // The whole font file while a preload runs: a glyph's rows lie a line of the image apart, so
  // read one by one they unpack the same archive blocks again for every glyph of a line.
  std::vector<uint8_t> image_;
  int pixelStart_ = 0;
  uint8_t header_[18] = {};
  int imageWidth_ = kImageWidth;
  int imageHeight_ = 0;
  bool topDown_ = true;
  int rowsPerPage_ = 0;
  int cellsPerRow_ = 0;
  std::vector<Page> pages_;
  int pageSize_ = 0;
  int pageLimit_ = 1;
  TextureSlot icon_ = -1;
  bool iconFont_ = false;
  bool ownsIcon_ = false;
};
