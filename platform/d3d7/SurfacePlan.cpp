/*
 * Turns a surface request into a checked plan and supplies the states a fresh device begins with.
 * PlanSurface settles the kind from the caps bits first, because the kind decides which size,
 * format and mip rules apply, then runs the size and colour format checks shared between kinds. It
 * fills a local plan and copies it out at the end, so a refused request leaves the caller's plan
 * untouched. The two default tables are cleared before the entries that are not zero are set.
 */
#include "platform/d3d7/SurfacePlan.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d7/D3d7Standard.h"

namespace d3d7 {

// The z flag is tested first, so a 24-bit z format takes 4 bytes where a 24-bit colour format
// takes 3.
uint32_t BytesPerPixel(const PixelFormat& format) {
  if (format.flags & pf::ZBuffer) return format.bitCount <= 16 ? 2 : 4;
  switch (format.bitCount) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// Halves the smaller side until it reaches 1: 256x64 goes 64, 32, 16, 8, 4, 2, 1 and gives 7
// levels. A side of 0 still gives 1.
uint32_t FullMipCount(uint32_t width, uint32_t height) {
  uint32_t side = std::min(width, height), n = 1;
  while (side > 1) {
    side >>= 1;
    ++n;
  }
  return n;
}

HResult PlanSurface(const SurfaceDesc& desc, uint32_t screenWidth, uint32_t screenHeight,
                    uint32_t screenBpp, SurfacePlan* out) {
  SurfacePlan p;
  p.caps = desc.caps;
  const uint32_t c = desc.caps.caps;
  const bool hasSize = (desc.flags & sd::Width) && (desc.flags & sd::Height);
  PixelFormat screenFormat = screenBpp == 16 ? standard::R5G6B5() : standard::X8R8G8B8();
  p.format = (desc.flags & sd::PixelFormat) ? desc.pixelFormat : screenFormat;

  // The order of these tests is the priority when several caps bits are set: primary, then
  // z-buffer, then texture.
  if (c & caps::PrimarySurface) {
    p.kind = SurfaceKind::Primary;
    p.width = screenWidth;
    p.height = screenHeight;
    p.format = screenFormat;
    if (c & caps::Flip) {
      if (!(desc.flags & sd::BackBufferCount) || desc.backBufferCount != 1) return kErrInvalidParams;
      p.backBuffers = 1;
    }
  } else if (c & caps::ZBuffer) {
    p.kind = SurfaceKind::ZBuffer;
    if (!hasSize || !(desc.flags & sd::PixelFormat) || !(p.format.flags & pf::ZBuffer))
      return kErrInvalidParams;
    if (p.format.bitCount != 16 && p.format.bitCount != 24 && p.format.bitCount != 32)
      return kErrInvalidParams;
  } else if (c & caps::Texture) {
    p.kind = SurfaceKind::Texture;
    if (!hasSize) return kErrInvalidParams;
    if (desc.caps.caps2 & caps2::CubeMap) return kErrInvalidCaps;  // the device has no cube maps
    if (desc.width > standard::kMaxTextureSize || desc.height > standard::kMaxTextureSize)
      return kErrInvalidParams;
    p.renderTarget = (c & caps::Device3D) != 0;
    uint32_t full = FullMipCount(desc.width, desc.height);
    // Without a count, or with a count of 0, the whole chain is planned. A 128x32 texture has 6
    // levels, so asking for 8 is refused below.
    if (c & caps::MipMap)
      p.mipCount = (desc.flags & sd::MipMapCount) && desc.mipMapCount ? desc.mipMapCount : full;
    if (p.mipCount > full) return kErrInvalidParams;
  } else {
    p.kind = (c & caps::Device3D) ? SurfaceKind::BackBuffer : SurfaceKind::Plain;
    if (!hasSize) return kErrInvalidParams;
  }
  // A primary surface keeps the screen size set above, whatever size the description gives.
  if (p.kind != SurfaceKind::Primary) {
    p.width = desc.width;
    p.height = desc.height;
  }
  if (p.width == 0 || p.height == 0 || p.width > kMaxSurfaceSide || p.height > kMaxSurfaceSide)
    return kErrInvalidParams;
  if (p.kind != SurfaceKind::ZBuffer) {
    // 24-bit colour passes only for plain surfaces; the other colour kinds need 16 or 32 bits.
    if (!(p.format.flags & pf::Rgb) || (p.format.bitCount != 16 && p.format.bitCount != 32 &&
                                        !(p.kind == SurfaceKind::Plain && p.format.bitCount == 24)))
      return kErrInvalidParams;  // no palettes, FourCC or bump formats here
  }
  *out = p;
  return kOk;
}

void DefaultRenderStates(uint32_t s[256]) {
  std::memset(s, 0, 256 * sizeof(uint32_t));
  // Float states travel in the integer table as their raw bits, so 1.0f is stored as 0x3F800000
  // and not as 1.
  auto f = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  s[rs::ZEnable] = zbuf::True;
  s[rs::FillMode] = fill::Solid;
  s[rs::ShadeMode] = shade::Gouraud;
  s[rs::ZWriteEnable] = 1;
  s[rs::LastPixel] = 1;
  s[rs::SrcBlend] = blend::One;
  s[rs::DestBlend] = blend::Zero;
  s[rs::CullMode] = cull::CCW;
  s[rs::ZFunc] = cmp::LessEqual;
  s[rs::AlphaFunc] = cmp::Always;
  s[rs::FogStart] = f(0.0f);
  s[rs::FogEnd] = f(1.0f);
  s[rs::FogDensity] = f(1.0f);
  s[rs::StencilFail] = s[rs::StencilZFail] = s[rs::StencilPass] = stencilop::Keep;
  s[rs::StencilFunc] = cmp::Always;
  s[rs::StencilMask] = s[rs::StencilWriteMask] = 0xFFFFFFFFu;
  s[rs::TextureFactor] = 0xFFFFFFFFu;
  s[rs::Clipping] = 1;
  s[rs::Lighting] = 1;
  s[rs::ColorVertex] = 1;
  s[rs::LocalViewer] = 1;
}

void DefaultStageStates(uint32_t s[8][32]) {
  std::memset(s, 0, 8 * 32 * sizeof(uint32_t));
  for (uint32_t i = 0; i < 8; ++i) {
    // Only stage 0 starts active; the others are disabled but still get valid arguments and
    // filters.
    s[i][tss::ColorOp] = i == 0 ? top::Modulate : top::Disable;
    s[i][tss::ColorArg1] = ta::Texture;
    s[i][tss::ColorArg2] = ta::Current;
    s[i][tss::AlphaOp] = i == 0 ? top::SelectArg1 : top::Disable;
    s[i][tss::AlphaArg1] = ta::Texture;
    s[i][tss::AlphaArg2] = ta::Current;
    s[i][tss::TexCoordIndex] = i;
    s[i][tss::AddressU] = s[i][tss::AddressV] = address::Wrap;
    s[i][tss::MagFilter] = texfilter::Point;
    s[i][tss::MinFilter] = texfilter::Point;
    s[i][tss::MipFilter] = mipfilter::None;
    s[i][tss::MaxAnisotropy] = 1;
  }
}

}  // namespace d3d7
