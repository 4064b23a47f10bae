#pragma once
// Pixels between a surface's format and 32-bit ARGB (the u32 layout of the render layer: alpha in
// bits 24..31, red 16..23, green 8..15, blue 0..7; B, G, R, A in memory).
#include <cstdint>

#include "platform/d3d7/D3d7Types.h"

namespace d3d7 {

// Channels are widened by repeating their top bits; a format without alpha reads as opaque.
uint32_t UnpackArgb(const PixelFormat& format, uint32_t raw);
uint32_t PackArgb(const PixelFormat& format, uint32_t argb);
uint32_t ReadRaw(const uint8_t* p, uint32_t bytes);
void WriteRaw(uint8_t* p, uint32_t bytes, uint32_t value);

}  // namespace d3d7
