/*
 * Draws ten square logos in code and writes them as TGA files below data\logos. A table row gives
 * the file name and the field colour, while the row's position picks the emblem, so reordering
 * rows changes the pictures. The first failed directory or file ends the run with -1.
 */
#include "PlayerLogoGen.h"

#include <algorithm>
#include <string>

#include "TgaWriter.h"
#include "platform/fs/Fs.h"

const PlayerLogo kPlayerLogos[10] = {
    {"player0", 0xFFC03030}, {"player1", 0xFF3060C0}, {"player2", 0xFF30A040}, {"player3", 0xFFC0A030},
    {"player4", 0xFF9040B0}, {"player5", 0xFF30A0A0}, {"player6", 0xFFD07020}, {"player7", 0xFF808080},
    {"falcon", 0xFF2A6F97},  {"trident", 0xFF7A2E2E},
};

int GeneratePlayerLogos() {
  if (!pfs::MakeDir("data\\logos")) return -1;
  constexpr int kS = kPlayerLogoSize;
  int index = 0;
  for (const PlayerLogo& logo : kPlayerLogos) {
    const uint32_t field = logo.field;
    const int kind = index++;
    // The default logos carry as many bars as the island's number plus one; the custom ones a
    // diagonal cross (falcon) or three prongs (trident).
    auto pixel = [field, kind](int x, int y) -> uint32_t {
      // Distance to the nearest edge: 0 to 2 is the light frame, 3 and 4 a dark line inside it.
      const int d = std::min(std::min(x, y), std::min(kS - 1 - x, kS - 1 - y));
      if (d < 3) return 0xFFE8E8E8;
      if (d < 5) return 0xFF181818;
      if (x < 16 || x >= 48 || y < 16 || y >= 48) return field;
      const int u = x - 16, v = y - 16;
      bool mark = false;
      if (kind < 8) {
        // Bars are two pixels wide, four apart: kind 2 marks columns 0-1, 4-5 and 8-9.
        mark = v >= 4 && v < 28 && u % 4 < 2 && u / 4 <= kind;
      } else if (kind == 8) {
        mark = u - v < 3 && v - u < 3 ? true : (u + v > 28 && u + v < 34);
      } else {
        mark = (v < 18 && (u % 12 < 3)) || (v >= 14 && v < 18) || (u >= 12 && u < 15);
      }
      return mark ? 0xFF101010 : field;
    };
    const std::string path = std::string("data\\logos\\") + logo.name + ".tga";
    if (!mkdemo::WriteTga(path, kS, kS, 24, pixel)) return -1;
  }
  return index;
}
