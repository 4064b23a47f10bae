#pragma once
// What every system of the layer reports: one primary driver with one hardware device, its
// capabilities, z-buffer and texture formats and the base display modes. The OpenGL system and
// the recording fake report the same, so tests of the render layer see what the game sees.
#include <vector>

#include "platform/d3d7/D3d7Types.h"

namespace d3d7::standard {

extern const char kDriverName[];         // "display"
extern const char kDriverDescription[];  // contains "Primary"
extern const char kDeviceName[];         // "Direct3D HAL"
extern const char kDeviceDescription[];
constexpr uint32_t kMaxTextureSize = 2048;

Guid HalDeviceGuid();
// Hardware rasterisation, no transform and lighting, no cube maps, no bump-map operations.
DeviceDesc7 HalDeviceDesc(uint16_t simultaneousTextures);

// In enumeration order: (16,0), (24,0), (24,8), (32,0) as (z bits, stencil bits).
std::vector<PixelFormat> ZBufferFormats();
// The render layer prepends what it enumerates, so these come in reverse: its list then reads
// X8R8G8B8, A8R8G8B8, R5G6B5, A4R4G4B4, A1R5G5B5 and a 32-bit alpha texture gets A8R8G8B8.
// There is no alpha-only and no bump (DUDV) format.
std::vector<PixelFormat> TextureFormats();
PixelFormat RgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
PixelFormat X8R8G8B8();
PixelFormat A8R8G8B8();
PixelFormat R5G6B5();
PixelFormat A4R4G4B4();
PixelFormat A1R5G5B5();
PixelFormat ZFormat(uint32_t zBits, uint32_t stencilBits);

struct DisplayMode {
  uint32_t width, height, bpp, refresh;
};
// 640x480, 800x600, 1024x768 and 1280x1024 at 16 and 32 bits, 60 Hz.
std::vector<DisplayMode> BaseDisplayModes();
// Adds m to the list unless present; keeps the list sorted by width, height, bpp, refresh.
void AddDisplayMode(std::vector<DisplayMode>* modes, const DisplayMode& m);
SurfaceDesc ModeDesc(const DisplayMode& m);

}  // namespace d3d7::standard
