#pragma once
// The start-up logos in data\textures\startup: the maker's "harwick", the studio's "ormlight" and
// the product logo's halves "kv4_1" and "kv4_2" (German "kv4_1g" and "kv4_2g"). Each is a frame
// around a flat area of its own colour, which the picture checks look for.
#include <cstdint>

struct StartupLogo {
  const char* name;
  uint32_t flat;  // 0xAARRGGBB of the middle
};
extern const StartupLogo kStartupLogos[6];
// The number of files written, -1 on failure.
int GenerateStartupLogos();
