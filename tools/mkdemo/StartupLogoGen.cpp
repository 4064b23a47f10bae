/*
 * Writes one 256 x 128 TGA per table entry, each pixel computed from its distance to the border;
 * the first failure ends the run with -1.
 */
#include "StartupLogoGen.h"

#include "TgaWriter.h"
#include "platform/fs/Fs.h"

const StartupLogo kStartupLogos[6] = {{"harwick", 0xFFC03020}, {"ormlight", 0xFF20A040}, {"kv4_1", 0xFF2050C0},
                                      {"kv4_2", 0xFFC0A020},   {"kv4_1g", 0xFF8020C0},   {"kv4_2g", 0xFF20C0C0}};

int GenerateStartupLogos() {
  if (!pfs::MakeDir("data\\textures") || !pfs::MakeDir("data\\textures\\startup")) return -1;
  constexpr int kW = 256, kH = 128;
  for (const StartupLogo& logo : kStartupLogos) {
    const uint32_t flat = logo.flat;
    // A light frame, a dark band inside it, then the flat colour.
    auto pixel = [flat](int x, int y) -> uint32_t {
      const int edge = x < y ? x : y;
      const int edge2 = (kW - 1 - x) < (kH - 1 - y) ? kW - 1 - x : kH - 1 - y;
      // Distance to the nearest edge, 0 on the outermost pixels: x 250, y 60 gives edge 60, edge2
      // 5, so d is 5, still frame.
      const int d = edge < edge2 ? edge : edge2;
      if (d < 6) return 0xFFE0E0E0;
      if (d < 14) return 0xFF202020;
      return flat;
    };
    const std::string path = std::string("data\\textures\\startup\\") + logo.name + ".tga";
    if (!mkdemo::WriteTga(path, kW, kH, 24, pixel)) return -1;
  }
  // Must match the length of kStartupLogos, which the loop walks in full.
  return 6;
}
