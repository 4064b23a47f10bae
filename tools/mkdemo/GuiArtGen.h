#pragma once
#include <cstdint>

// The interface's skin art: the icon sheets "icons0".."icons4" of the default skin, every cell
// outlined and numbered, the message box's "gamemap", the overlay's icon sheet "buildbar" (which
// also holds the message box's close corner) and its bar sheet "unitbar". Returns the files
// written, -1 on failure.
int GenerateGuiArt();

// Each sheet's fill, and the outlines of the 8 x 8 cells (32 texels) and the 5 x 5 cells (48).
constexpr uint32_t kDemoIconHue[5] = {0xff303080, 0xff308030, 0xff803030, 0xff806020, 0xff602080};
constexpr uint32_t kDemoGridOutline = 0xffffff00;
constexpr uint32_t kDemoWideOutline = 0xff00ffff;
