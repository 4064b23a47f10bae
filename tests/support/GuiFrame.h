#pragma once
// The GUI manager's windows alone drawn over a clear colour on the demo device and read back, and
// the pixels of a rectangle counted: what the HUD picture tests check; and what they load first.
#include <cstdint>
#include <vector>

#include "gui/GuiWidget.h"

namespace testsupport {

// Over a started demo mission: the demo texts, the keswin skin and the fonts the HUD draws with in
// the slots start-up fills (0 "normal1", 1 "normal", 3 "normal", 4 "normal_b"). False, with a
// test failure, when one is missing.
bool LoadHudTextsAndFonts();

// One frame of the GUI over clearRgb, read back as width x height ARGB values, rows top-down.
std::vector<uint32_t> DrawGuiFrame(int width, int height, uint32_t clearRgb);
// Pixels of r, clipped to the picture, whose colour is not rgb.
int CountNotRgb(const std::vector<uint32_t>& px, int width, int height, const GuiRect& r, uint32_t rgb);

}  // namespace testsupport
