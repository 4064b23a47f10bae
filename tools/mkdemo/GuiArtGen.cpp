// Icon sheets: the cells of units, buildings, commands and technologies show their pictures
// (IconArt), the other cells their numbers, so that a picture shows which cell was drawn; and the
// two textures of the message box.
#include "GuiArtGen.h"
#include "IconArt.h"
#include "TgaWriter.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiWidget.h"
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

constexpr int kSheet = 256;

int PictureOf(int index) { return mkdemo::TableIconHasSubject(index) ? index : -1; }

// A numbered cell that the widgets' icon table points at.
struct SheetCell {
  int x, y, size, number;
  uint32_t outline;
  int index = -1;  // the icon table entry whose picture the cell shows; -1: its number
};

// The cells of one sheet as the icon table uses them: the 8 x 8 cells lie in rows the 5 x 5
// cells leave free, so every entry shows one whole cell (where they do meet, the 8 x 8 cell is
// drawn over the other). A 5 x 5 cell of sheet 0 in rows 0-3 is also a cell of layout 0.
std::vector<SheetCell> CellsOf(int sheet) {
  std::vector<SheetCell> wide, grid;
  for (int i = 0; i < kGuiIconTableSize; ++i) {
    const uint32_t e = kGuiIconTable[i];
    if ((e >> 24) == 0x20) {
      if (static_cast<int>((e >> 6) & 0x3ff) != sheet) continue;
      const int n = static_cast<int>(e & 0x3f);
      grid.push_back({(n & 7) * 32, (n >> 3) * 32, 32, n, kDemoGridOutline, PictureOf(i)});
    } else {
      const int k = static_cast<int>(e & 0xffff);
      if (k / 25 != sheet) continue;
      wide.push_back({(k % 25) % 5 * 48, (k % 25) / 5 * 48, 48, k % 25, kDemoWideOutline, PictureOf(i)});
    }
  }
  // The notification bar draws its default event icon (0x20000A0, cell 48 of "icons1") from
  // "icons2" as well.
  if (sheet == 2) grid.push_back({0, 6 * 32, 32, 48, kDemoGridOutline});
  if (sheet == 0)  // layout 0's 4 x 4 cells, whether the table uses them or not
    for (int n = 0; n < 16; ++n) wide.push_back({(n & 3) * 48, (n >> 2) * 48, 48, (n >> 2) * 5 + (n & 3), kDemoWideOutline});
  grid.insert(grid.end(), wide.begin(), wide.end());
  // Where several entries share a cell, the first with a picture draws it.
  for (SheetCell& c : grid)
    for (const SheetCell& o : grid)
      if (c.index < 0 && o.index >= 0 && o.x == c.x && o.y == c.y && o.size == c.size) c.index = o.index;
  return grid;
}

uint32_t SheetPixel(const std::vector<SheetCell>& cells, int sheet, int x, int y) {
  for (const SheetCell& c : cells) {
    const int cx = x - c.x, cy = y - c.y;
    if (cx < 0 || cy < 0 || cx >= c.size || cy >= c.size) continue;
    if (cx == 0 || cy == 0 || cx == c.size - 1 || cy == c.size - 1) return c.outline;
    if (c.index >= 0) {
      const uint32_t p = mkdemo::TableIconPixel(c.index, c.size, cx, cy);
      return p ? p : kDemoIconHue[sheet];
    }
    const int scale = c.size / 16;
    if (NumberPixel(c.number, cx, cy, 3, 3, scale) || NumberPixel(sheet, cx, cy, c.size - 12, c.size - 10, 1))
      return 0xffffffff;
    return kDemoIconHue[sheet];
  }
  return 0xff101010;  // no icon here
}

// "buildbar": 4 x 4 icons of 16 texels, white on clear so that the overlay's colour shows (the
// cell at u, v is column 4u, row 4v). The close corner of the message box lies in the top-right
// cell (u 0.75, v 0): a red cross on grey. Cells no icon uses stay clear.
constexpr const char* kBuildBarGlyphs[16][8] = {
    // row 0: energy, water, damaged, (close corner)
    {"....##..", "...##...", "..##....", ".######.", "....##..", "...##...", "..##....", ".#......"},
    {"...##...", "...##...", "..####..", ".######.", ".######.", ".######.", "..####..", "........"},
    {"...##...", "..####..", "..####..", "..####..", "...##...", "........", "...##...", "...##..."},
    {},
    // row 1: group order, not working, no connection, target full
    {".##.....", ".####...", ".######.", ".####...", ".##.....", ".#......", ".#......", ".#......"},
    {"........", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "........"},
    {"........", "........", "###..###", "#.#..#.#", "###..###", "........", "........", "........"},
    {"########", "#......#", "#.####.#", "#.####.#", "#.####.#", "#.####.#", "#......#", "########"},
    // row 2: -, -, aldinium, iron
    {},
    {},
    {"...##...", "..####..", ".######.", "########", ".######.", "..####..", "...##...", "........"},
    {"........", ".######.", ".#....#.", ".#.##.#.", ".#.##.#.", ".#....#.", ".######.", "........"},
    // row 3: -, -, steel, high steel
    {},
    {},
    {"........", "........", "..####..", ".######.", "########", "........", "........", "........"},
    {"..####..", ".######.", "########", "........", "..####..", ".######.", "########", "........"},
};

bool BuildBarGlyphLit(int cell, int gx, int gy) {
  if (gx < 0 || gy < 0 || gx >= 8 || gy >= 8 || !kBuildBarGlyphs[cell][gy]) return false;
  return kBuildBarGlyphs[cell][gy][gx] == '#';
}

uint32_t BuildBarPixel(int x, int y) {
  if (x >= 48 && y < 16) {
    const int u = x - 48, v = y;
    if (u == v || u == 15 - v || u + 1 == v || u == 16 - v) return 0xffff2020;
    return 0xff606060;
  }
  const int cell = (y / 16) * 4 + x / 16, cx = x % 16, cy = y % 16;
  if (BuildBarGlyphLit(cell, cx / 2, cy / 2)) return 0xffffffff;
  // A dark rim keeps the icon readable over bright ground.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = cx + dx, ny = cy + dy;
      if (nx >= 0 && ny >= 0 && nx < 16 && ny < 16 && BuildBarGlyphLit(cell, nx / 2, ny / 2)) return 0xc0000000;
    }
  return 0x00000000;
}

// "unitbar": the bar sheet, whose texels lie exactly where the overlay puts its pieces on the
// screen: rows 0-19 the bars of the local alliance's units, 18-31 those of buildings, 33-50 those
// of other units. Bars and brackets are white (the overlay tints them), the upgrade marks a pip
// per 4 rows, the level marks a chevron per 6 rows, the attacks a pip per 5 columns.
struct BarRect {
  int x, y, w, h;
};
constexpr BarRect kBarRects[] = {{8, 3, 31, 3},  {8, 7, 31, 3},  {8, 11, 31, 3},  // health, action points, energy
                                 {8, 21, 53, 4}, {8, 25, 53, 4},                  // building health, status
                                 {8, 39, 31, 3}};                                 // other units' health
constexpr BarRect kBracketRects[] = {{5, 1, 4, 2},   {5, 3, 2, 11},   {5, 14, 4, 2},  {38, 1, 4, 2},
                                     {40, 3, 2, 11}, {38, 14, 4, 2},  {5, 18, 4, 2},  {5, 20, 2, 10},
                                     {5, 30, 4, 2},  {60, 18, 4, 2},  {62, 20, 2, 10}, {60, 30, 4, 2},
                                     {5, 36, 4, 2},  {5, 38, 2, 5},   {5, 43, 4, 2},  {38, 36, 4, 2},
                                     {40, 38, 2, 5}, {38, 43, 4, 2}};
constexpr int kUpgradeTops[] = {1, 18, 35};  // three levels each, 4 rows a level, 4 columns
constexpr int kLevelTops[] = {0, 33};        // three levels each, 6 rows a level, 6 columns
constexpr const char* kChevron[6] = {"..##..", ".####.", "##..##", "#....#", "......", "......"};

bool InRect(const BarRect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

uint32_t UnitBarPixel(int x, int y) {
  for (const BarRect& r : kBarRects)
    if (InRect(r, x, y)) return y == r.y ? 0xffffffff : (y == r.y + r.h - 1 ? 0xffb0b0b0 : 0xffe0e0e0);
  for (const BarRect& r : kBracketRects)
    if (InRect(r, x, y)) return 0xffffffff;
  for (int top : kUpgradeTops)
    if (InRect({0, top, 4, 12}, x, y) && x < 3 && (y - top) % 4 < 3) return 0xffffffff;
  for (int top : kLevelTops)
    if (InRect({43, top, 6, 18}, x, y) && kChevron[(y - top) % 6][x - 43] == '#') return 0xffffffff;
  if (InRect({11, 15, 25, 4}, x, y) && (x - 11) % 5 < 4) return 0xffffffff;
  return 0x00000000;
}

// The turn timer's digits: glyph n (0-9 digits, 11 the separator) in the 8 x 12 cell at x = 8 n.
uint32_t DigitPixel(int x, int y) {
  const int glyph = x / 8, cx = x % 8;
  if (glyph < 10) return NumberPixel(glyph, cx, y, 1, 1, 2) ? 0xffffffff : 0x00000000;
  if (glyph == 11 && cx >= 3 && cx < 5 && ((y >= 3 && y < 5) || (y >= 7 && y < 9))) return 0xffffffff;
  return 0x00000000;
}

// The timer's background: the top half dim (passive), the bottom half bright (the local turn).
uint32_t TimerBackPixel(int x, int y) {
  const bool edge = x == 0 || x == 67 || y % 32 == 0 || y % 32 == 31;
  if (y < 32) return edge ? 0xff506070 : 0xff202830;
  return edge ? 0xfff0e060 : 0xff605010;
}

bool WriteText(const std::string& path, const std::string& text) {
  return pfs::WriteFileAtomic(path.c_str(), text.data(), text.size());
}

int GenerateTimerArt(const std::string& skin) {
  if (!mkdemo::WriteTga(skin + "\\digits.tga", 128, 16, 32, DigitPixel)) return -1;
  if (!mkdemo::WriteTga(skin + "\\t3.tga", 128, 64, 32, TimerBackPixel)) return -1;
  std::string numbers = "# turn timer glyphs: dx 20000 + n\r\n";
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11})
    numbers += "digits.tga " + std::to_string(8 * n) + " 0 8 12 " + std::to_string(20000 + n) + " 0\r\n";
  if (!WriteText(skin + "\\numbers.def", numbers)) return -1;
  if (!WriteText(skin + "\\timer_normal.def", "t3.tga 0 0 68 32 0 0\r\n")) return -1;
  if (!WriteText(skin + "\\timer_highlight.def", "t3.tga 0 32 68 32 0 0\r\n")) return -1;
  return 5;
}

// The bottom bar's pieces, each its own hue, a bright top edge and its number at the right end:
// 1 the left end under the buttons, 2 the middle around the timer, 3 the right end under the
// counters, 4 the filler tiled under them.
uint32_t BarPiecePixel(int piece, int x, int y) {
  static constexpr uint32_t kFill[4] = {0xff204858, 0xff482058, 0xff484810, 0xff282828};
  static constexpr uint32_t kEdge[4] = {0xff60b0c8, 0xffb060d0, 0xffc0c040, 0xff707070};
  if (y <= 1) return kEdge[piece - 1];
  if (NumberPixel(piece, x, y, piece == 2 ? 218 : 242, 20, 2)) return kEdge[piece - 1];
  if (piece == 4 && (x + y) % 16 == 0) return 0xff383838;
  return kFill[piece - 1];
}

// Resource icon colours by icon number: iron, steel, energy, high steel, aldinium, water.
constexpr uint32_t kResourceHue[6] = {0xff909090, 0xff4060d0, 0xffffe020, 0xff40d0d0, 0xffd040d0, 0xff2080ff};

// "buttons": the command-bar icons 0-15 as labelled 48-texel cells in a 4 x 4 grid, and the six
// resource icons as 24-texel cells in the two columns right of it.
uint32_t ButtonsPixel(int x, int y) {
  if (x < 192 && y < 192) {
    const int cx = x % 48, cy = y % 48, n = (y / 48) * 4 + x / 48;
    if (cx == 0 || cy == 0 || cx == 47 || cy == 47) return 0xff80c0ff;
    if (const uint32_t p = mkdemo::BarIconPixel(n, 48, cx, cy)) return p;
    return 0xff305070;
  }
  if (x >= 192 && x < 240 && y < 72) {
    const int cx = (x - 192) % 24, cy = y % 24, n = (y / 24) * 2 + (x - 192) / 24;
    if (cx == 0 || cy == 0 || cx == 23 || cy == 23) return 0xff000000;
    return kResourceHue[n];
  }
  return 0x00000000;
}

// The command bar: "bottombar.def" (dy 10000 centred beside the timer, 10001 the left edge, 10002
// the right edge), its textures, the "buttons" icon sheet and "colors.def".
int GenerateBarArt(const std::string& skin) {
  for (int piece = 1; piece <= 4; ++piece)
    if (!mkdemo::WriteTga(skin + "\\gamemap_bg_" + std::to_string(piece) + ".tga", 256, 32, 32,
                          [piece](int x, int y) { return BarPiecePixel(piece, x, y); }))
      return -1;
  if (!mkdemo::WriteTga(skin + "\\buttons.tga", 256, 256, 32, ButtonsPixel)) return -1;
  std::string bar = "# bottom bar: the filler first, then the three pieces over it\r\n";
  for (int x = 0; x < 2048; x += 256) bar += "gamemap_bg_4 0 0 256 32 " + std::to_string(x) + " 0\r\n";
  bar += "gamemap_bg_1 0 0 256 32 0 10001\r\ngamemap_bg_2 0 0 232 32 0 10000\r\ngamemap_bg_3 0 0 256 32 0 10002\r\n";
  if (!WriteText(skin + "\\bottombar.def", bar)) return -1;
  if (!WriteText(skin + "\\colors.def",
                 "# HUD colours: red green blue\r\n"
                 "EntityTypeColor 204\r\n"
                 "EntityNameColor 198 204 122\r\n"
                 "EntityParamColor 186 188 168\r\n"
                 "EntityIconsColor 204 122 122\r\n"
                 "timercoloractive 240 224 96\r\n"
                 "TimerColorPassive 150 156 74\r\n"))
    return -1;
  return 7;
}

}  // namespace

int GenerateGuiArt() {
  const std::string skin = "data\\layout\\skins\\keswin";
  if (!pfs::MakeDir("data\\layout") || !pfs::MakeDir("data\\layout\\skins") || !pfs::MakeDir(skin.c_str())) return -1;
  int n = 0;
  for (int sheet = 0; sheet < 5; ++sheet) {
    const std::string path = skin + "\\icons" + std::to_string(sheet) + ".tga";
    const std::vector<SheetCell> cells = CellsOf(sheet);
    if (!mkdemo::WriteTga(path, kSheet, kSheet, 32, [&](int x, int y) { return SheetPixel(cells, sheet, x, y); }))
      return -1;
    ++n;
  }
  if (!mkdemo::WriteTga("data\\layout\\buildbar.tga", 64, 64, 32, BuildBarPixel)) return -1;
  if (!mkdemo::WriteTga("data\\layout\\unitbar.tga", 64, 64, 32, UnitBarPixel)) return -1;
  if (!mkdemo::WriteTga("data\\layout\\gamemap.tga", 64, 64, 24, [](int x, int y) {
        return 0xff000000u | static_cast<uint32_t>(40 + x) << 8 | static_cast<uint32_t>(60 + y);
      }))
    return -1;
  // The goals window's goal mark: a white disc the window tints. Its panels and frame are the
  // forecast window's (HudWindowArtGen).
  if (!mkdemo::WriteTga("data\\layout\\GoalCircle.tga", 16, 16, 32, [](int x, int y) {
        const int dx = 2 * x - 15, dy = 2 * y - 15;
        return dx * dx + dy * dy <= 15 * 15 ? 0xffffffffu : 0x00000000u;
      }))
    return -1;
  n += 2;
  const int timer = GenerateTimerArt(skin);
  if (timer < 0) return -1;
  const int bar = GenerateBarArt(skin);
  if (bar < 0) return -1;
  return n + 2 + timer + bar;
}
