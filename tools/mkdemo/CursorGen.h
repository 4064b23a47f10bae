#pragma once
#include <cstdint>

// The demo cursor set "data\layout\cursors\default": two frames of texture per kind, named after
// the kind and the frame's two digits (the "res" file of data-src lists them), and the hardware
// "color\default.cur". Returns the number of files written, -1 on failure.
int GenerateCursors();

// The default arrow's fill, so that a picture shows where the cursor was drawn.
constexpr uint32_t kDemoCursorFill = 0xffff00ffu;
