// Typed text from UTF-8 to the game's 8-bit code page (Windows-1252), as its character messages
// delivered it.
#include "platform/app/CodePage.h"

#include <cstdint>

namespace papp {

namespace {

// Code points of 0x80..0x9F; 0 where the code page has no character.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

int ToCodePage(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return -1;
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] && kHigh[i] == cp) return 0x80 + i;
  return -1;
}

uint32_t FromCodePage(uint8_t ch) { return ch >= 0x80 && ch < 0xA0 ? kHigh[ch - 0x80] : ch; }

// Malformed sequences (stray continuation bytes, overlong forms, surrogates, truncation) are
// skipped like characters the code page lacks.
void ForEachCodePageChar(const char* utf8, void (*emit)(uint8_t)) {
  if (!utf8) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    const unsigned char lead = *p++;
    uint32_t cp;
    int extra;
    uint32_t min;
    if (lead < 0x80) { cp = lead; extra = 0; min = 0; }
    else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; extra = 1; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; extra = 2; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; extra = 3; min = 0x10000; }
    else continue;
    int got = 0;
    while (got < extra && (*p & 0xC0) == 0x80) {
      cp = (cp << 6) | (*p++ & 0x3F);
      ++got;
    }
    if (got < extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    const int ch = ToCodePage(cp);
    if (ch >= 0) emit(static_cast<uint8_t>(ch));
  }
}

}  // namespace papp
