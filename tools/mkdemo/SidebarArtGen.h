#pragma once
#include <cstdint>

// The building panel's skin file "sidebar.def" and its background "sidebar.tga": wells behind
// the title icon, the grid window and the two lists, so that a picture shows where each sits.
// Returns the files written, -1 on failure.
int GenerateSidebarArt();

// The panel's fill and the wells' fill, for the picture tests.
constexpr uint32_t kDemoSidebarFill = 0xff2c3848;
constexpr uint32_t kDemoSidebarWell = 0xff141c24;
