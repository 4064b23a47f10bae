#pragma once
// What a surface description asks for, checked once for both systems: the kind of surface, its
// size, pixel format and mip count. Also the states a new device starts with.
#include "platform/d3d7/D3d7Types.h"

namespace d3d7 {

enum class SurfaceKind {
  Primary,       // the screen (window or full-screen front buffer)
  BackBuffer,    // render target of the device (flip chain back buffer or 3D off-screen)
  ZBuffer,
  Texture,       // one level of a texture; level 0 holds the chain
  Plain,         // an off-screen image in memory
};

struct SurfacePlan {
  SurfaceKind kind = SurfaceKind::Plain;
  uint32_t width = 0, height = 0;
  uint32_t mipCount = 1;
  uint32_t backBuffers = 0;  // primary of a flip chain
  bool renderTarget = false;  // texture usable as render target
  PixelFormat format;
  SurfaceCaps caps;
};

constexpr uint32_t kMaxSurfaceSide = 8192;

// screen*: the current display (or window) size and depth, used by primary surfaces and by
// surfaces that give no pixel format.
HResult PlanSurface(const SurfaceDesc& desc, uint32_t screenWidth, uint32_t screenHeight,
                    uint32_t screenBpp, SurfacePlan* out);

// Bytes per pixel of a colour or z format (z: 2 for 16 bits, else 4); 0 when unusable.
uint32_t BytesPerPixel(const PixelFormat& format);
// Number of levels of a full mip chain: floor(log2(smaller side)) + 1, down to a side of 1.
uint32_t FullMipCount(uint32_t width, uint32_t height);

// Initial device states.
void DefaultRenderStates(uint32_t states[256]);
void DefaultStageStates(uint32_t states[8][32]);

}  // namespace d3d7
