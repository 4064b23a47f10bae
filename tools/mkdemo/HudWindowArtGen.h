#pragma once
#include <cstdint>

// The weather forecast's and the compass's skin art: "gamemap" (frame edge and corner),
// "forecast1" (background tile), "forecast2" (the four weather kinds), "compass" (the radar's
// frame with its fold tab) and the roses "compass2_eng" and "compass2_ger". Returns the files
// written, -1 on failure.
int GenerateHudWindowArt();

// Colours a picture test can find again.
constexpr uint32_t kDemoForecastTile = 0xff203848;
constexpr uint32_t kDemoKindColour[4] = {0xffe0c020, 0xff808890, 0xff2050e0, 0xffe8e8f8};
constexpr uint32_t kDemoCompassFrame = 0xff506070;
constexpr uint32_t kDemoCompassTab = 0xffe0a000;
