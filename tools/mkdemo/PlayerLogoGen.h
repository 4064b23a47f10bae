#pragma once
// The players' logos of the game room in data\logos: "player0.tga" .. "player7.tga", the default
// logo of each island, and two custom logos a player may choose ("falcon.tga", "trident.tga").
// Each is a light frame around a field of its own colour with a dark emblem in the middle, which
// the room's picture checks look for.
#include <cstdint>

struct PlayerLogo {
  const char* name;
  uint32_t field;  // 0xAARRGGBB of the field inside the frame
};
constexpr int kPlayerLogoSize = 64;  // pixels wide and high
extern const PlayerLogo kPlayerLogos[10];
// The number of files written, -1 on failure.
int GeneratePlayerLogos();
