#pragma once
// Layouts given in dialog units: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical one an eighth of its height, each rounded as Windows maps them.
// Colours given as Windows colour values (0x00BBGGRR).
#include <cstdint>

namespace wxui {

struct DialogBase {
  int x = 6, y = 13;  // "MS Sans Serif" 8 at 96 dots per inch
};

struct DialogRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const DialogRect&) const = default;
};

// a * b / c rounded half away from zero, in 64 bits.
int MulDivRound(int a, int b, int c);
DialogRect DialogToPixels(const DialogBase& base, const DialogRect& units);
// The average character width from the width of the 52 letters "A".."Z" "a".."z", as Windows takes it.
int AverageCharWidth(int widthOfLetters);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb FromColorRef(uint32_t ref) {
  return Rgb{uint8_t(ref & 0xFF), uint8_t((ref >> 8) & 0xFF), uint8_t((ref >> 16) & 0xFF)};
}
constexpr uint32_t ToColorRef(Rgb c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; }

}  // namespace wxui
