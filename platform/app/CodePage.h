#pragma once
// The game's 8-bit code page (Windows-1252) against Unicode code points, for text that files keep
// as UTF-16. No SDL here: game code may include it.
#include <cstdint>

namespace papp {

// The code page's byte for a code point, or -1 when the code page cannot hold it (control
// characters included: they come from the keys, never from a text).
int ToCodePage(uint32_t codePoint);
// The code point of a byte; 0 for the five bytes the code page leaves empty and for 0.
uint32_t FromCodePage(uint8_t ch);

// Typed UTF-8 to the code page: characters it lacks and malformed sequences are skipped.
void ForEachCodePageChar(const char* utf8, void (*emit)(uint8_t));

}  // namespace papp
