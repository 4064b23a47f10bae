/*
 * Builds the device description, pixel formats and display modes from constants on each call, so a
 * caller owns what it gets and may change it. RgbFormat and ZFormat make the entries of the format
 * lists, and ModeDesc takes its format from the same makers. BaseDisplayModes fills its list
 * through AddDisplayMode, so modes added later fall into the same order.
 */
#include "platform/d3d7/D3d7Standard.h"

#include <algorithm>
#include <tuple>

namespace d3d7::standard {

// The header's extern declarations give these constants external linkage; const alone would keep
// them local to this file.
const char kDriverName[] = "display";
const char kDriverDescription[] = "Primary Display Driver";
const char kDeviceName[] = "Direct3D HAL";
const char kDeviceDescription[] = "Hardware rasterisation over OpenGL";

Guid HalDeviceGuid() {
  Guid g;
  g.data1 = 0x4B3D3007u;
  g.data2 = 0x07D7;
  g.data3 = 0x4A1C;
  const uint8_t tail[8] = {0x8A, 0x6E, 0x4B, 0x4F, 0x52, 0x56, 0x48, 0x41};
  std::copy(tail, tail + 8, g.data4);
  return g;
}

DeviceDesc7 HalDeviceDesc(uint16_t simultaneousTextures) {
  DeviceDesc7 d;
  d.devCaps = devcaps::HwRasterization | devcaps::FloatTlVertex | devcaps::DrawPrimitives2 |
              devcaps::TexturesFromVideoMemory | devcaps::TlVertexSystemMemory;
  // Iterates over pointers so that both records inside d are written, not copies.
  for (PrimCaps* p : {&d.lineCaps, &d.triCaps}) {
    p->zCmpCaps = 0xFF;
    p->alphaCmpCaps = 0xFF;
    p->srcBlendCaps = 0x1FFF;
    p->destBlendCaps = 0x1FFF;
    p->textureCaps = texcaps::Perspective | texcaps::Pow2 | texcaps::Alpha;
    p->textureFilterCaps = 0x0303033F;
    p->textureAddressCaps = 0x0F;
    p->shadeCaps = 0x001FFFFF;
  }
  d.renderBitDepth = 0x500;  // 16 and 32 bits
  d.zBufferBitDepth = 0x700;
  d.minTextureWidth = d.minTextureHeight = 1;
  d.maxTextureWidth = d.maxTextureHeight = kMaxTextureSize;
  d.maxTextureRepeat = 8192;
  d.maxTextureAspectRatio = kMaxTextureSize;
  d.maxAnisotropy = 1;
  d.guardBandLeft = d.guardBandTop = -8192.0f;
  d.guardBandRight = d.guardBandBottom = 8192.0f;
  d.stencilCaps = 0xFF;
  d.fvfCaps = 8;  // texture coordinate sets
  // Operation n sets bit n - 1, so 1 to 24 without the two bump-map operations (bits 21 and 22)
  // gives 0x9FFFFF.
  for (uint32_t op = top::Disable; op <= top::DotProduct3; ++op)
    if (op != top::BumpEnvMap && op != top::BumpEnvMapLuminance) d.textureOpCaps |= texopcaps::Bit(op);
  d.maxTextureBlendStages = 8;
  d.maxSimultaneousTextures = simultaneousTextures;
  d.maxActiveLights = 0;
  d.maxVertexW = 1e10f;
  d.deviceGuid = HalDeviceGuid();
  d.maxUserClipPlanes = 6;
  return d;
}

PixelFormat RgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  PixelFormat p;
  // A zero alpha mask also drops the AlphaPixels flag; X8R8G8B8 and A8R8G8B8 differ in just these
  // two fields.
  p.flags = pf::Rgb | (a ? pf::AlphaPixels : 0);
  p.bitCount = bits;
  p.rMask = r;
  p.gMask = g;
  p.bMask = b;
  p.aMask = a;
  return p;
}
PixelFormat X8R8G8B8() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0); }
PixelFormat A8R8G8B8() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }
PixelFormat R5G6B5() { return RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0); }
PixelFormat A4R4G4B4() { return RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
PixelFormat A1R5G5B5() { return RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000); }

PixelFormat ZFormat(uint32_t zBits, uint32_t stencilBits) {
  PixelFormat p;
  p.flags = pf::ZBuffer | (stencilBits ? pf::StencilBuffer : 0);
  p.bitCount = zBits;
  p.rMask = stencilBits;
  // Shifting a 32-bit value by 32 is undefined, so a 32-bit depth gets its full mask directly.
  p.gMask = zBits >= 32 ? 0xFFFFFFFFu : ((1u << zBits) - 1u);
  // The stencil bits sit above the depth bits: (24, 8) gives 0xFF000000 here and 0x00FFFFFF in
  // gMask. A stencil therefore needs zBits below 32.
  p.bMask = stencilBits ? (((1u << stencilBits) - 1u) << zBits) : 0;
  return p;
}

std::vector<PixelFormat> ZBufferFormats() {
  return {ZFormat(16, 0), ZFormat(24, 0), ZFormat(24, 8), ZFormat(32, 0)};
}

std::vector<PixelFormat> TextureFormats() {
  return {A1R5G5B5(), A4R4G4B4(), R5G6B5(), A8R8G8B8(), X8R8G8B8()};
}

std::vector<DisplayMode> BaseDisplayModes() {
  std::vector<DisplayMode> modes;
  const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  for (auto& s : sizes)
    for (uint32_t bpp : {16u, 32u}) AddDisplayMode(&modes, {s[0], s[1], bpp, 60});
  return modes;
}

void AddDisplayMode(std::vector<DisplayMode>* modes, const DisplayMode& m) {
  auto key = [](const DisplayMode& x) { return std::tie(x.width, x.height, x.bpp, x.refresh); };
  // The binary search needs a list that is already sorted by this key. It finds either the equal
  // mode or the place to insert: 800x600x16 at 75 Hz goes between 800x600x16 and 800x600x32 at 60
  // Hz.
  auto it = std::lower_bound(modes->begin(), modes->end(), m,
                             [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
  if (it != modes->end() && key(*it) == key(m)) return;
  modes->insert(it, m);
}

SurfaceDesc ModeDesc(const DisplayMode& m) {
  SurfaceDesc d;
  d.flags = sd::Width | sd::Height | sd::Pitch | sd::PixelFormat | sd::RefreshRate;
  d.width = m.width;
  d.height = m.height;
  d.pitch = int32_t(m.width * (m.bpp / 8));
  d.refreshRate = m.refresh;
  // Any depth other than 16 gets the X8R8G8B8 masks, and the next line then puts the mode's own
  // depth in bitCount.
  d.pixelFormat = m.bpp == 16 ? R5G6B5() : X8R8G8B8();
  d.pixelFormat.bitCount = m.bpp;
  return d;
}

}  // namespace d3d7::standard
