/*
 * Renders the demo's text fonts with FreeType, draws a sheet of plain icons without it, and saves
 * everything as TGA images. GenerateFonts makes the folders, starts the library and runs the
 * generators one after another; each text generator opens its own Face on that library. For every
 * character Render leaves a bitmap in the face's glyph slot and Blit copies it into a coverage
 * image, so a Blit must directly follow a successful Render on the same Face. SaveCoverage then
 * turns the finished coverage into a file.
 */
#include "FontGen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/CrText.h"
#include "services/TgaImage.h"

namespace {

const char kFontDir[] = "/usr/share/fonts/truetype/dejavu/";

// The Debian package that brings a font file, for the message when it is missing.
const char* PackageOf(const char* file) {
  return std::strstr(file, "Condensed") ? "fonts-dejavu-extra" : "fonts-dejavu-core";
}

// Windows-1252 codes 128..159 as Unicode; 0 where the code page has no character.
const uint16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Only the block 128..159 differs from Unicode, so the other codes pass through unchanged: 150
// reads entry 22 and gives 0x2013, while 233 stays 233. A 0 from the table makes Render return -1.
uint32_t Unicode(int code) {
  if (code >= 128 && code < 160) return kCp1252[code - 128];
  return uint32_t(code);
}

class Face {
 public:
  // On failure face_ stays null and both metrics stay 0, so a caller must check ok() before it
  // renders.
  Face(FT_Library lib, const char* file, int pixels) {
    std::string path = std::string(kFontDir) + file;
    if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) {
      std::fprintf(stderr, "mkdemo: cannot open the font %s (package %s)\n", path.c_str(), PackageOf(file));
      face_ = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
    // FreeType gives these metrics in 1/64 pixel, and the descender as a negative number below the
    // baseline: -192 becomes 3 pixels.
    ascender = int(face_->size->metrics.ascender >> 6);
    descender = int(-(face_->size->metrics.descender >> 6));
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
  }
  bool ok() const { return face_ != nullptr; }

  // Renders a character, stretched horizontally to `width` pixels when width > 0. The advance
  // is returned; the bitmap stays in the face's glyph slot.
  int Render(uint32_t ch, int width) {
    // A stretch set by an earlier call stays in the face, so it is cleared first; otherwise the
    // advance measured below would already be stretched.
    FT_Set_Transform(face_, nullptr, nullptr);
    // A character the font lacks is refused here, as FreeType would otherwise load its replacement
    // glyph.
    if (ch == 0 || FT_Get_Char_Index(face_, ch) == 0) return -1;
    if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) != 0) return -1;
    // Adding 32 rounds 1/64 pixels to the nearest whole one: 480, or 7.5 pixels, gives 8.
    int advance = int((face_->glyph->advance.x + 32) >> 6);
    if (width > 0 && advance > 0 && width != advance) {
      // The matrix is in 16.16 fixed point and scales x only: from 7 pixels to 8 the factor is
      // 74898, and the height stays as it is.
      FT_Matrix m = {FT_Fixed(double(width) / double(advance) * 65536.0), 0, 0, 0x10000};
      FT_Set_Transform(face_, &m, nullptr);
      advance = width;
    }
    // The transform takes effect while a glyph is loaded, so the character is loaded again, this
    // time rendered.
    if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) return -1;
    return advance;
  }
  // Copies the rendered glyph with its pen at (x, baseline) into a coverage image, clipped to
  // the box.
  void Blit(std::vector<uint8_t>* img, int imgWidth, int x, int baseline, int boxLeft, int boxTop,
            int boxRight, int boxBottom) const {
    const FT_GlyphSlot g = face_->glyph;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned r = 0; r < b.rows; ++r) {
      // bitmap_top counts upwards from the baseline to the first row: with the baseline at 9 and a
      // top of 8, row 0 lands on y 1. Clipping tests the box alone, so the box must lie inside the
      // image.
      const int y = baseline - g->bitmap_top + int(r);
      if (y < boxTop || y >= boxBottom) continue;
      for (unsigned c = 0; c < b.width; ++c) {
        const int px = x + g->bitmap_left + int(c);
        if (px < boxLeft || px >= boxRight) continue;
        uint8_t v = b.buffer[size_t(r) * size_t(b.pitch < 0 ? -b.pitch : b.pitch) + c];
        uint8_t& d = (*img)[size_t(y) * size_t(imgWidth) + size_t(px)];
        // The larger coverage wins, so the faint rim of one glyph cannot erase what is already
        // drawn.
        if (v > d) d = v;
      }
    }
  }
  int ascender = 0, descender = 0;

 private:
  FT_Face face_ = nullptr;
};

// Writes the coverage as 8-bit grey (type 3), or as 32-bit colour (type 2) when asAlpha is set.
// The loop writes one pixel per element, so cov must hold w * h values.
bool SaveCoverage(const char* path, int w, int h, const std::vector<uint8_t>& cov, bool asAlpha) {
  TgaHeader hd;
  hd.imageType = asAlpha ? 2 : 3;
  hd.width = uint16_t(w);
  hd.height = uint16_t(h);
  hd.bitsPerPixel = asAlpha ? 32 : 8;
  hd.descriptor = TgaHeader::kTopDown | (asAlpha ? 8 : 0);
  TgaImage img;
  img.Create(hd);
  uint8_t* p = img.Pixels();
  for (uint8_t v : cov) {
    if (asAlpha) {
      // White with the coverage as alpha.
      *p++ = 255;
      *p++ = 255;
      *p++ = 255;
    }
    *p++ = v;
  }
  if (img.Save(path) != TgaImage::kOk) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
    return false;
  }
  return true;
}

// A bitmap font of codes 32..255 in the ".inf" + 8-bit ".tga" layout of "data\\layout\\fonts".
bool BitmapFont(FT_Library lib, const char* name, const char* file, int pixels) {
  Face face(lib, file, pixels);
  if (!face.ok()) return false;
  const int first = 32, count = 224, height = face.ascender + face.descender;
  struct Place {
    int x, line, width;
  };
  // The first pass only measures and places the characters, because the image height depends on
  // how many lines they fill.
  std::vector<Place> places(count);
  int x = 0, line = 0;
  for (int i = 0; i < count; ++i) {
    int w = face.Render(Unicode(first + i), 0);
    // A character that cannot be drawn keeps a record of width 0, so that record i still belongs
    // to code 32 + i.
    if (w < 0) w = 0;
    if (x + w > 1024) {
      x = 0;
      ++line;
    }
    places[size_t(i)] = {x, line, w};
    x += w;
  }
  const int imgHeight = (line + 1) * height;
  std::vector<uint8_t> cov(size_t(1024) * size_t(imgHeight), 0);
  // A header of 5 bytes and 4 bytes per character, 901 in all. Two-byte values go low byte first:
  // an x of 300 is stored as 44, 1.
  std::vector<uint8_t> inf(5 + size_t(count) * 4);
  inf[0] = uint8_t(first);
  inf[1] = uint8_t(first >> 8);
  inf[2] = uint8_t(count);
  inf[3] = uint8_t(count >> 8);
  inf[4] = uint8_t(height);
  for (int i = 0; i < count; ++i) {
    const Place& p = places[size_t(i)];
    uint8_t* r = &inf[5 + size_t(i) * 4];
    r[0] = uint8_t(p.x);
    r[1] = uint8_t(p.x >> 8);
    r[2] = uint8_t(p.line);
    r[3] = uint8_t(p.width);
    // The glyph slot holds just the latest character, so each one is rendered again before it is
    // copied.
    if (p.width == 0 || face.Render(Unicode(first + i), 0) < 0) continue;
    const int top = p.line * height;
    face.Blit(&cov, 1024, p.x, top + face.ascender, p.x, top, p.x + p.width, top + height);
  }
  const std::string base = std::string("data\\layout\\fonts\\") + name;
  if (!pfs::WriteFileAtomic((base + ".inf").c_str(), inf.data(), inf.size())) {
    std::fprintf(stderr, "mkdemo: cannot write %s.inf\n", base.c_str());
    return false;
  }
  return SaveCoverage((base + ".tga").c_str(), 1024, imgHeight, cov, false);
}

// 8 x 8 icons of 16 pixels: discs, frames, arrows and diamonds in eight colours.
bool IconFont() {
  static const uint32_t kColours[8] = {0xFFFFFF, 0xFF4040, 0x40FF40, 0x4080FF,
                                       0xFFFF40, 0xFF40FF, 0x40FFFF, 0xFF9020};
  TgaHeader hd;
  hd.imageType = 2;
  hd.width = 128;
  hd.height = 128;
  hd.bitsPerPixel = 32;
  hd.descriptor = TgaHeader::kTopDown | 8;
  TgaImage img;
  img.Create(hd);
  uint8_t* px = img.Pixels();
  for (int i = 0; i < 64; ++i) {
    const uint32_t rgb = kColours[i / 8];
    // The shape repeats after four columns; columns 4 to 7 show the same four shapes hatched, in
    // the colour of their row.
    const int shape = i % 4;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The centre lies between texels 7 and 8, which keeps the shapes symmetric in a cell of
        // 16.
        const float cx = float(x) - 7.5f, cy = float(y) - 7.5f;
        bool in = false;
        switch (shape) {
          case 0: in = cx * cx + cy * cy <= 42.0f; break;
          case 1: in = (x >= 2 && x <= 13 && y >= 2 && y <= 13) && !(x >= 5 && x <= 10 && y >= 5 && y <= 10); break;
          case 2: in = y >= 3 && y <= 12 && std::fabs(cx) <= float(y - 3) * 0.6f; break;
          default: in = std::fabs(cx) + std::fabs(cy) <= 7.0f; break;
        }
        if ((i / 4) % 2 == 1 && in) in = (x + y) % 3 != 0;  // every other row of icons hatched
        uint8_t* p = px + (size_t((i / 8) * 16 + y) * 128 + size_t((i % 8) * 16 + x)) * 4;
        // TGA stores blue, green, red, alpha: 0xFF4040 becomes 0x40, 0x40, 0xFF.
        p[0] = uint8_t(rgb);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb >> 16);
        p[3] = in ? 255 : 0;
      }
  }
  return img.Save("data\\layout\\fonts\\gfx.tga") == TgaImage::kOk;
}

// Font 0 of the built-in text: a grid of 8 x 12 cells, the i-th character of the order in cell i.
bool GridFont(FT_Library lib) {
  Face face(lib, "DejaVuSansMono.ttf", 11);
  if (!face.ok()) return false;
  std::vector<uint8_t> cov(128 * 128, 0);
  for (int i = 0; i < 94; ++i) {
    // Sixteen cells to a row: character 20 goes to x 32, y 12. The 94 characters fill six rows, 72
    // of the 128 texels.
    const int x = (i % 16) * 8, y = (i / 16) * 12;
    if (face.Render(uint8_t(crTextOrder[i]), 8) < 0) continue;
    face.Blit(&cov, 128, x, y + 9, x, y, x + 8, y + 12);
  }
  return SaveCoverage("data\\layout\\font8x12.tga", 128, 128, cov, true);
}

// Fonts 1 and 2 of the built-in text: proportional rows laid out by the game's width tables.
bool RowFont(FT_Library lib, int font, const char* file, int pixels, const char* path) {
  Face face(lib, file, pixels);
  if (!face.ok()) return false;
  const int size = crTextTextureSize(font), row = crTextRowHeight(font);
  const int* widths = crTextWidthTable(font);
  std::vector<uint8_t> cov(size_t(size) * size_t(size), 0);
  int x = 0, y = 0;
  // Centres the font's height in the row: with a row of 33, ascender 25 and descender 6, the spare
  // 2 pixels split evenly and the baseline is at 26.
  const int baseline = row - (row - face.ascender - face.descender) / 2 - face.descender;
  for (int i = 0; i < CR_TEXT_ORDER_LENGTH; ++i) {
    // A negative width marks the last character of a row: -7 is a character 7 pixels wide, after
    // which x returns to 0 and y moves down a row. A character that cannot be rendered still takes
    // up its width, so those after it keep their places.
    const int w = widths[i] < 0 ? -widths[i] : widths[i];
    if (face.Render(uint8_t(crTextOrder[i]), w) >= 0)
      face.Blit(&cov, size, x, y + baseline, x, y, x + w, y + row);
    x += w;
    if (widths[i] < 0) {
      x = 0;
      y += row;
    }
  }
  return SaveCoverage(path, size, size, cov, true);
}

}  // namespace

int GenerateFonts() {
  FT_Library lib;
  if (!pfs::MakeDir("data\\layout") || !pfs::MakeDir("data\\layout\\fonts") ||
      FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "mkdemo: cannot start the fonts\n");
    std::exit(1);
  }
  struct {
    const char* name;
    const char* file;
    int pixels;
  } fonts[] = {{"menufont", "DejaVuSans-Bold.ttf", 16}, {"normal", "DejaVuSans.ttf", 11},
               {"normal_b", "DejaVuSans-Bold.ttf", 11}, {"normal1", "DejaVuSans.ttf", 13},
               {"normal1_b", "DejaVuSans-Bold.ttf", 13}, {"normal2", "DejaVuSans.ttf", 15},
               {"normal2_b", "DejaVuSans-Bold.ttf", 15}};
  int written = 0;
  bool ok = true;
  for (const auto& f : fonts) {
    // A failure does not stop this loop, so each font that cannot be made is reported in one run;
    // the steps after it are skipped once ok is false.
    if (!BitmapFont(lib, f.name, f.file, f.pixels)) ok = false;
    written += 2;
  }
  ok = ok && IconFont();
  ok = ok && GridFont(lib);
  ok = ok && RowFont(lib, 1, "DejaVuSansCondensed.ttf", 9, "data\\layout\\font10.tga");
  ok = ok && RowFont(lib, 2, "DejaVuSans.ttf", 27, "data\\layout\\font33.tga");
  written += 4;
  // The generators' Face objects are destroyed by now, as they must be before the library closes.
  FT_Done_FreeType(lib);
  if (!ok) {
    std::fprintf(stderr, "mkdemo: the fonts could not be made\n");
    std::exit(1);
  }
  return written;
}
