#pragma once
// A headless OpenGL device on a small back buffer with a z-buffer, opened the way the render
// layer opens it in a window, plus vertex records and read-back helpers for the pixel tests.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d7/D3d7.h"
#include "platform/d3d7/D3d7Standard.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"

namespace d3d7test {

struct StdVertex {  // 0x1C2
  float x, y, z;
  uint32_t diffuse, specular;
  float u, v;
};
struct TerrainVertex {  // 0x242
  float x, y, z;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};
struct ScreenVertex {  // 0x1C4
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(StdVertex) == 28 && sizeof(TerrainVertex) == 32 && sizeof(ScreenVertex) == 32);

class GlTestDevice {
 public:
  GlTestDevice(uint32_t width = 64, uint32_t height = 64);
  ~GlTestDevice();
  bool ok() const { return device != nullptr; }

  // Every table case starts from this: identity transforms, no culling, no lighting, depth test
  // on, cleared to `clearColor` and depth 1.
  void Reset(uint32_t clearColor);
  // Pixels of the back buffer through Lock, ARGB, rows top-down.
  std::vector<uint32_t> ReadBack();
  uint32_t Pixel(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) const {
    return px[size_t(y) * width + x];
  }
  // build/test-output/d3d7/<name>.png
  void Save(const std::string& name, const std::vector<uint32_t>& px) const;

  // A quad in clip space (x right, y up) as a fan of StdVertex through a vertex buffer.
  void ClipQuad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse,
                uint32_t specular = 0xFF000000u, float u0 = 0, float v0 = 0, float u1 = 1,
                float v1 = 1);
  // A quad in screen pixels, pre-transformed.
  void ScreenQuad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1);
  // A texture of the given format (mip levels as given), top level filled with ARGB texels.
  d3d7::Surface* MakeTexture(const d3d7::PixelFormat& format, uint32_t w, uint32_t h,
                             uint32_t mipLevels, const std::vector<uint32_t>& argb);
  bool FillLevel(d3d7::Surface* level, const std::vector<uint32_t>& argb);

  void DefaultStates(uint32_t rs[256], uint32_t tss[8][32]);

  uint32_t width, height;
  d3d7::ScopedSystem use;
  d3d7::DirectDraw* dd = nullptr;
  d3d7::Direct3D* d3d = nullptr;
  d3d7::Surface* back = nullptr;
  d3d7::Surface* z = nullptr;
  d3d7::Device* device = nullptr;
  d3d7::VertexBuffer* vb = nullptr;
};

}  // namespace d3d7test
