// Icon sheets with numbered cells, so that a picture shows which cell was drawn, and the two
// textures of the message box.
#include "GuiArtGen.h"
#include "TgaWriter.h"

#include <cstdint>
#include <string>

#include "platform/fs/Fs.h"

namespace {

// 3 x 5 digits, one row of three bits per entry, top row first.
constexpr uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Whether (x, y) is lit in the number drawn at (ox, oy) with pixels of `scale`.
bool NumberPixel(int number, int x, int y, int ox, int oy, int scale) {
  const std::string text = std::to_string(number);
  const int dx = x - ox, dy = y - oy;
  if (dx < 0 || dy < 0 || dy >= 5 * scale) return false;
  const int glyph = dx / (4 * scale), col = (dx % (4 * scale)) / scale;
  if (glyph >= static_cast<int>(text.size()) || col >= 3) return false;
  return (kDigits[text[static_cast<size_t>(glyph)] - '0'][dy / scale] >> (2 - col)) & 1;
}

constexpr int kSheet = 256, kCell = 32;  // 8 x 8 cells

uint32_t SheetPixel(int sheet, int x, int y) {
  const int cx = x % kCell, cy = y % kCell, cell = (y / kCell) * 8 + x / kCell;
  if (cx == 0 || cy == 0 || cx == kCell - 1 || cy == kCell - 1) return 0xffffff00;  // outline
  if (NumberPixel(cell, cx, cy, 3, 3, 2) || NumberPixel(sheet, cx, cy, 20, 22, 1)) return 0xffffffff;
  const uint32_t hue[5] = {0xff303080, 0xff308030, 0xff803030, 0xff806020, 0xff602080};
  return hue[sheet];
}

// The close corner lies in the top-right quarter (u 0.75-1, v 0-0.25): a red cross on grey.
uint32_t BuildBarPixel(int x, int y) {
  if (x >= 48 && y < 16) {
    const int u = x - 48, v = y;
    if (u == v || u == 15 - v || u + 1 == v || u == 16 - v) return 0xffff2020;
    return 0xff606060;
  }
  return ((x / 8 + y / 8) & 1) ? 0xff204020 : 0xff183018;
}

}  // namespace

int GenerateGuiArt() {
  const std::string skin = "data\\layout\\skins\\keswin";
  if (!pfs::MakeDir("data\\layout") || !pfs::MakeDir("data\\layout\\skins") || !pfs::MakeDir(skin.c_str())) return -1;
  int n = 0;
  for (int sheet = 0; sheet < 5; ++sheet) {
    const std::string path = skin + "\\icons" + std::to_string(sheet) + ".tga";
    if (!mkdemo::WriteTga(path, kSheet, kSheet, 32, [sheet](int x, int y) { return SheetPixel(sheet, x, y); }))
      return -1;
    ++n;
  }
  if (!mkdemo::WriteTga("data\\layout\\buildbar.tga", 64, 64, 32, BuildBarPixel)) return -1;
  if (!mkdemo::WriteTga("data\\layout\\gamemap.tga", 64, 64, 24, [](int x, int y) {
        return 0xff000000u | static_cast<uint32_t>(40 + x) << 8 | static_cast<uint32_t>(60 + y);
      }))
    return -1;
  return n + 2;
}
