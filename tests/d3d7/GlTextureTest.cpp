// Textures, vertex formats, blits and enumeration of the OpenGL system, headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3d7/GlTestDevice.h"
#include "platform/d3d7/PixelConvert.h"

using namespace d3d7;
using d3d7test::GlTestDevice;

namespace {

// This grey matches none of the texel colours used in the tests, so a pixel that was not drawn, or
// was dropped by the alpha test, can be told from a drawn one.
constexpr uint32_t kBackground = 0xFF808080u;

int OnFormat(const PixelFormat* f, void* ctx) {
  // The record is copied into the caller's vector, so nothing depends on the pointer after the
  // callback returns.
  static_cast<std::vector<PixelFormat>*>(ctx)->push_back(*f);
  return kEnumContinue;
}

std::string FormatName(const PixelFormat& f) {
  char s[64];
  // The name goes into the trace and the PNG file name. R5G6B5, for example, gives
  // fmt16_0000f800_00000000.
  std::snprintf(s, sizeof s, "fmt%u_%08x_%08x", f.bitCount, f.rMask, f.aMask);
  return s;
}

// Stage 0 shows the texture's colour; texels with alpha 0 are dropped by the alpha test.
void ShowTexture(GlTestDevice& g, Surface* tex) {
  // Call this after Reset, which unbinds the textures and puts stage 0 back to the diffuse colour.
  g.device->SetTexture(0, tex);
  g.device->SetTextureStageState(0, tss::ColorOp, top::SelectArg1);
  g.device->SetTextureStageState(0, tss::ColorArg1, ta::Texture);
  g.device->SetTextureStageState(0, tss::AlphaOp, top::SelectArg1);
  g.device->SetTextureStageState(0, tss::AlphaArg1, ta::Texture);
  // Clamping keeps samples at the border from wrapping round to the opposite edge.
  g.device->SetTextureStageState(0, tss::AddressU, address::Clamp);
  g.device->SetTextureStageState(0, tss::AddressV, address::Clamp);
  g.device->SetRenderState(rs::AlphaTestEnable, 1);
  g.device->SetRenderState(rs::AlphaFunc, cmp::Greater);
  // With Greater and 128, alpha 255 passes and alpha 0 is rejected, leaving the background in
  // place.
  g.device->SetRenderState(rs::AlphaRef, 128);
}

bool Near(uint32_t a, uint32_t b) {
  // Red, green and blue may each differ by up to 3, so 0xFF matches 0xFC but not 0xFB. Alpha is
  // not compared. The casts to int keep the difference signed.
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
  return true;
}

}  // namespace

// Each format is checked twice: once in memory through a lock, and once on screen through a
// textured quad.
TEST(GlTexture, RoundTripInEveryReportedFormat) {
  GlTestDevice g;
  ASSERT_TRUE(g.ok());
  std::vector<PixelFormat> formats;
  ASSERT_EQ(g.device->EnumTextureFormats(OnFormat, &formats), kOk);
  ASSERT_EQ(formats.size(), 5u);
  // 4 x 4 texels: primaries and white, some transparent
  const uint32_t palette[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                               0x00FF0000u, 0xFF000000u, 0x0000FF00u, 0xFFFFFF00u};
  std::vector<uint32_t> texels(16);
  // Steps of 3 through 8 entries visit every palette colour, so 16 texels use each one twice.
  // Texel 4 is 12 % 8 = 4, transparent red; texel 5 is 15 % 8 = 7, yellow.
  for (uint32_t i = 0; i < 16; ++i) texels[i] = palette[(i * 3) % 8];
  for (const PixelFormat& f : formats) {
    SCOPED_TRACE(FormatName(f));
    Surface* tex = g.MakeTexture(f, 4, 4, 1, texels);
    ASSERT_NE(tex, nullptr);
    // the lock gives back what was written, in the format's own layout
    SurfaceDesc d;
    ASSERT_EQ(tex->Lock(nullptr, &d, lock::ReadOnly), kOk);
    EXPECT_EQ(d.pixelFormat.bitCount, f.bitCount);
    uint32_t bpp = f.bitCount / 8;
    // One pitch plus one texel leads to column 1 of row 1, which is texel 5 of the 4 x 4 image. A
    // mistake in either the pitch or the texel size would show up here.
    EXPECT_EQ(ReadRaw(static_cast<uint8_t*>(d.surface) + d.pitch + bpp, bpp), PackArgb(f, texels[5]));
    tex->Unlock(nullptr);

    // State and picture start afresh for each format, so no pixel of the previous pass can satisfy
    // a check.
    g.Reset(kBackground);
    ShowTexture(g, tex);
    g.ClipQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    std::vector<uint32_t> px = g.ReadBack();
    g.Save("texture_" + FormatName(f), px);
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t want = texels[i];
      // Formats without an alpha mask cannot store transparency, so there the transparent texels
      // are expected in their own colour instead of the background.
      if (f.aMask && (want >> 24) == 0) want = kBackground;
      // Each texel covers 16 x 16 pixels and is probed near its middle, away from the borders.
      // Texel 5 is read at x = 24, y = 24.
      uint32_t got = g.Pixel(px, (i % 4) * 16 + 8, (i / 4) * 16 + 8);
      EXPECT_TRUE(Near(got, want)) << "texel " << i << std::hex << " got " << got << " want " << want;
    }
    g.device->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST(GlTexture, MipChainStopsAtItsLastLevel) {
  GlTestDevice g;
  ASSERT_TRUE(g.ok());
  // 8 x 8 with two levels (a full chain would have four): red, then green
  Surface* tex = g.MakeTexture(standard::X8R8G8B8(), 8, 8, 2, std::vector<uint32_t>(64, 0xFFFF0000u));
  ASSERT_NE(tex, nullptr);
  Surface* level1 = nullptr;
  SurfaceCaps sub;
  sub.caps2 = caps2::MipMapSubLevel;
  ASSERT_EQ(tex->GetAttachedSurface(sub, &level1), kOk);
  // Level 1 of an 8 x 8 texture is 4 x 4, hence 16 texels. Giving it another colour makes the
  // sampled level visible in the picture.
  ASSERT_TRUE(g.FillLevel(level1, std::vector<uint32_t>(16, 0xFF00FF00u)));
  Surface* level2 = nullptr;
  // Asking the last level for a further one must fail, which proves that the chain has two levels
  // and not the full four.
  EXPECT_EQ(level1->GetAttachedSurface(sub, &level2), kErrNotFound);
  level1->Release();

  g.Reset(kBackground);
  ShowTexture(g, tex);
  // Point takes a single mip level instead of blending two, so the expected results are plain red
  // or plain green.
  g.device->SetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  g.ScreenQuad(0, 0, 8, 8, 0.5f, 0xFFFFFFFFu);    // 1:1, level 0
  g.ScreenQuad(16, 0, 18, 2, 0.5f, 0xFFFFFFFFu);  // 4:1 would be level 2; the chain ends at 1
  std::vector<uint32_t> px = g.ReadBack();
  g.device->SetTextureStageState(0, tss::MaxMipLevel, 1);
  // At 1:1 this quad would take the red level 0 like the first one; the limit just set forces the
  // green level 1.
  g.ScreenQuad(32, 0, 40, 8, 0.5f, 0xFFFFFFFFu);  // level 1 is the largest allowed
  px = g.ReadBack();
  g.Save("mip_chain", px);
  EXPECT_TRUE(Near(g.Pixel(px, 4, 4), 0xFFFF0000u));
  EXPECT_TRUE(Near(g.Pixel(px, 16, 0), 0xFF00FF00u));
  EXPECT_TRUE(Near(g.Pixel(px, 36, 4), 0xFF00FF00u));
  g.device->SetTexture(0, nullptr);
  tex->Release();
}

// Three quads, each from a different vertex layout, sample one 2 x 2 texture. Within a quad all
// corners share the same coordinates, so each comes out in one flat colour that tells which
// coordinates were read.
TEST(GlTexture, ThreeVertexFormatsFollowTexCoordIndex) {
  GlTestDevice g;
  ASSERT_TRUE(g.ok());
  // texel (0,0) red, (1,0) green, (0,1) blue, (1,1) white
  Surface* tex = g.MakeTexture(standard::A8R8G8B8(), 2, 2, 1,
                               {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  ASSERT_NE(tex, nullptr);
  g.Reset(kBackground);
  ShowTexture(g, tex);

  // 0x1C2 through a vertex buffer: one set, (0.75, 0.25) is green
  g.ClipQuad(-1, 0, 0, 1, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 0.75f, 0.25f, 0.75f, 0.25f);

  // 0x242, indexed from a vertex buffer: set 0 says red, set 1 says blue
  VertexBufferDesc vd;
  vd.fvf = fvf::TerrainVertex;
  vd.numVertices = 8;
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(g.d3d->CreateVertexBuffer(vd, &vb, 0), kOk);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(lock::WriteOnly, &p, nullptr), kOk);
  auto* v = static_cast<d3d7test::TerrainVertex*>(p);
  // In pixels these two quads cover x 32 to 47 and x 48 to 63, both in the upper half.
  const float quads[2][4] = {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}};  // x0, y0, x1, y1
  for (int q = 0; q < 2; ++q) {
    const float* r = quads[q];
    // Corners run top left, top right, bottom right, bottom left, the order that the index list
    // below splits into two triangles.
    const float xy[4][2] = {{r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}};
    for (int i = 0; i < 4; ++i)
      v[q * 4 + i] = {xy[i][0], xy[i][1], 0.5f, 0xFFFFFFFFu, 0.25f, 0.25f, 0.25f, 0.75f};
  }
  ASSERT_EQ(vb->Unlock(), kOk);
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  g.device->SetTextureStageState(0, tss::TexCoordIndex, 0);
  ASSERT_EQ(g.device->DrawIndexedPrimitiveVB(prim::TriangleList, vb, 0, 4, idx, 6, 0), kOk);
  g.device->SetTextureStageState(0, tss::TexCoordIndex, 1);
  // The indices count from the start vertex 4, so the same six reach vertices 4 to 7. Stage 0 now
  // reads the second set, (0.25, 0.75), which is blue.
  ASSERT_EQ(g.device->DrawIndexedPrimitiveVB(prim::TriangleList, vb, 4, 4, idx, 6, 0), kOk);
  vb->Release();

  // 0x1C4: pre-transformed, (0.75, 0.75) is white
  g.device->SetTextureStageState(0, tss::TexCoordIndex, 0);
  // Stage 0 had to go back to set 0 first, because this record carries only one set.
  g.ScreenQuad(0, 32, 32, 64, 0.5f, 0xFFFFFFFFu, 0.75f, 0.75f, 0.75f, 0.75f);

  std::vector<uint32_t> px = g.ReadBack();
  g.Save("vertex_formats", px);
  EXPECT_TRUE(Near(g.Pixel(px, 16, 16), 0xFF00FF00u));
  EXPECT_TRUE(Near(g.Pixel(px, 40, 16), 0xFFFF0000u));
  EXPECT_TRUE(Near(g.Pixel(px, 56, 16), 0xFF0000FFu));
  EXPECT_TRUE(Near(g.Pixel(px, 16, 48), 0xFFFFFFFFu));
  // No quad touches the lower right quarter, so it must still hold the clear colour.
  EXPECT_TRUE(Near(g.Pixel(px, 48, 48), kBackground));
  g.device->SetTexture(0, nullptr);
  tex->Release();
}

TEST(GlSurface, BlitsAndBackBufferLock) {
  GlTestDevice g;
  ASSERT_TRUE(g.ok());
  g.Reset(0xFF000000u);
  // colour fill in the back buffer's own format
  BltFx fx;
  fx.fillColor = 0x00FF0000u;
  // Right and bottom are exclusive: this fills x 4 to 11 and y 2 to 5. The probes below test the
  // last pixel inside and the first one outside.
  Rect r{4, 2, 12, 6};
  ASSERT_EQ(g.back->Blt(&r, nullptr, nullptr, blt::ColorFill | blt::Wait, &fx), kOk);
  // a 2 x 2 image in memory stretched onto 16 x 16 pixels
  SurfaceDesc d;
  d.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
  d.caps.caps = caps::OffscreenPlain | caps::SystemMemory;
  d.width = 2;
  d.height = 2;
  d.pixelFormat = standard::R5G6B5();
  Surface* plain = nullptr;
  ASSERT_EQ(g.dd->CreateSurface(d, &plain), kOk);
  // Texels go row by row, so blue and green form the upper row, white and red the lower.
  ASSERT_TRUE(g.FillLevel(plain, {0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu, 0xFFFF0000u}));
  Rect to{32, 32, 48, 48};
  // A null source rectangle means the whole image, so each texel becomes an 8 x 8 block, converted
  // from 16-bit colour on the way. The probe at (47, 39) sits in the last row of the green block,
  // where blending with the red below would show.
  ASSERT_EQ(g.back->Blt(&to, plain, nullptr, blt::Wait, nullptr), kOk);
  plain->Release();

  std::vector<uint32_t> px = g.ReadBack();
  g.Save("blits", px);
  EXPECT_TRUE(Near(g.Pixel(px, 4, 2), 0xFFFF0000u));
  EXPECT_TRUE(Near(g.Pixel(px, 11, 5), 0xFFFF0000u));
  EXPECT_TRUE(Near(g.Pixel(px, 12, 5), 0xFF000000u));
  EXPECT_TRUE(Near(g.Pixel(px, 4, 6), 0xFF000000u));
  EXPECT_TRUE(Near(g.Pixel(px, 32, 32), 0xFF0000FFu));
  EXPECT_TRUE(Near(g.Pixel(px, 47, 39), 0xFF00FF00u));
  EXPECT_TRUE(Near(g.Pixel(px, 32, 47), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(g.Pixel(px, 47, 47), 0xFFFF0000u));

  // writing through a lock of the back buffer reaches the picture
  SurfaceDesc locked;
  ASSERT_EQ(g.back->Lock(nullptr, &locked, lock::Wait), kOk);
  // A surface that is already locked refuses a second lock.
  EXPECT_EQ(g.back->Lock(nullptr, &locked, lock::Wait), kErrSurfaceBusy);
  WriteRaw(static_cast<uint8_t*>(locked.surface) + 60 * locked.pitch + 60 * 4, 4, 0x0000FF00u);
  ASSERT_EQ(g.back->Unlock(nullptr), kOk);
  // ReadBack takes its own lock, so the surface has to be unlocked before this.
  EXPECT_TRUE(Near(g.ReadBack()[60 * 64 + 60], 0xFF00FF00u));
  // z-buffers cannot be locked here, and bad rectangles are refused
  EXPECT_EQ(g.z->Lock(nullptr, &locked, 0), kErrUnsupported);
  // The right edge 70 lies beyond the 64 pixel width, and the blit is expected to fail, not to be
  // clipped.
  Rect bad{60, 60, 70, 62};
  EXPECT_EQ(g.back->Blt(&bad, nullptr, nullptr, blt::ColorFill, &fx), kErrInvalidParams);
}

namespace {
// The explicit length keeps zero bytes in the string. Every byte of a record counts in the later
// comparison, padding included.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
int AddDriver(const Guid* g, const char* desc, const char* name, void* ctx) {
  *static_cast<std::string*>(ctx) += std::string(g ? "guid " : "primary ") + name + "|" + desc + ";";
  return kEnumContinue;
}
int AddDevice(const char* desc, const char* name, const DeviceDesc7* d, void* ctx) {
  *static_cast<std::string*>(ctx) += std::string(name) + "|" + desc + "|" + Bytes(d, sizeof *d);
  return kEnumContinue;
}
int AddFormat(const PixelFormat* f, void* ctx) {
  *static_cast<std::string*>(ctx) += Bytes(f, sizeof *f);
  return kEnumContinue;
}
int AddMode(const SurfaceDesc* m, void* ctx) {
  char s[64];
  // A mode is written like 640x480x16@60; with the separator keeping neighbouring entries apart.
  std::snprintf(s, sizeof s, "%ux%ux%u@%u;", m->width, m->height, m->pixelFormat.bitCount, m->refreshRate);
  *static_cast<std::string*>(ctx) += s;
  return kEnumContinue;
}

// Everything a device cache would hold.
std::string EnumerateAll() {
  // All objects are created and released within one call, so two calls compare two independent
  // enumerations. The caller must have selected the system beforehand.
  std::string out;
  DirectDrawEnumerateEx(AddDriver, &out, enumex::NonDisplayDevices);
  DirectDraw* dd = nullptr;
  if (DirectDrawCreateEx(nullptr, &dd) != kOk) return out;
  DeviceIdentifier id;
  dd->GetDeviceIdentifier(&id, 0);
  out += Bytes(&id, sizeof id);
  Direct3D* d3d = nullptr;
  dd->QueryDirect3D(&d3d);
  d3d->EnumDevices(AddDevice, &out);
  d3d->EnumZBufferFormats(standard::HalDeviceGuid(), AddFormat, &out);
  dd->EnumDisplayModes(edm::RefreshRates, nullptr, AddMode, &out);
  // texture formats come from a device on a test surface, as the start-up probe does
  dd->SetCooperativeLevel(nullptr, coop::Normal);
  SurfaceDesc d;
  d.flags = sd::Caps | sd::Width | sd::Height;
  d.caps.caps = caps::Device3D | caps::OffscreenPlain;
  d.width = 640;
  d.height = 480;
  Surface* s = nullptr;
  Device* dev = nullptr;
  // The && stops before CreateDevice when there is no surface. If either step fails, the texture
  // formats are simply absent from the result.
  if (dd->CreateSurface(d, &s) == kOk && d3d->CreateDevice(standard::HalDeviceGuid(), s, &dev) == kOk) {
    dev->EnumTextureFormats(AddFormat, &out);
    dev->Release();
  }
  // The device is already released here, so the surface it drew on can go next, followed by the
  // objects that created them.
  if (s) s->Release();
  d3d->Release();
  dd->Release();
  return out;
}
}  // namespace

TEST(GlSystem, EnumerationIsTheSameEveryTime) {
  // One scope spans both enumerations, so they run against the same system.
  ScopedSystem use(GlSystem(GlMode::Headless));
  std::string first = EnumerateAll(), second = EnumerateAll();
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("primary display|Primary Display Driver"), std::string::npos);
  EXPECT_NE(first.find("Direct3D HAL|"), std::string::npos);
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info));
  // the identifier carries the GL strings, so another driver makes a device cache stale
  EXPECT_NE(first.find(info.renderer), std::string::npos);
  EXPECT_NE(first.find(info.version), std::string::npos);
}

TEST(GlDevice, StateBlocksAndStatistics) {
  GlTestDevice g;
  ASSERT_TRUE(g.ok());
  g.device->SetRenderState(rs::AlphaBlendEnable, 1);
  g.device->SetTextureStageState(1, tss::ColorOp, top::Modulate);
  uint32_t block = 0;
  // The block records the values in force now. Both states are then changed, so finding the old
  // values after ApplyStateBlock proves that they were restored.
  ASSERT_EQ(g.device->CreateStateBlock(sbt::All, &block), kOk);
  g.device->SetRenderState(rs::AlphaBlendEnable, 0);
  g.device->SetTextureStageState(1, tss::ColorOp, top::Disable);
  ASSERT_EQ(g.device->ApplyStateBlock(block), kOk);
  uint32_t v = 0;
  g.device->GetRenderState(rs::AlphaBlendEnable, &v);
  EXPECT_EQ(v, 1u);
  g.device->GetTextureStageState(1, tss::ColorOp, &v);
  EXPECT_EQ(v, top::Modulate);
  EXPECT_EQ(g.device->DeleteStateBlock(block), kOk);
  // A deleted handle must be refused, not silently ignored.
  EXPECT_EQ(g.device->ApplyStateBlock(block), kErrInvalidParams);

  Surface* tex = g.MakeTexture(standard::A8R8G8B8(), 4, 4, 1, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  ASSERT_NE(tex, nullptr);
  TextureManagerInfo manager;
  TexturingInfo texturing;
  ASSERT_EQ(g.device->GetInfo(devinfo::TextureManager, &manager, sizeof manager), kOk);
  ASSERT_EQ(g.device->GetInfo(devinfo::Texturing, &texturing, sizeof texturing), kOk);
  // These are lower bounds, as the counters may include more than this texture. A 4 x 4 texture at
  // 4 bytes per texel needs 64 bytes, and MakeTexture fills it through one lock.
  EXPECT_GE(manager.numTexturesUsed, 1u);
  EXPECT_GE(manager.totalBytes, 64u);
  EXPECT_GE(texturing.numCreates, 1u);
  EXPECT_GE(texturing.numLocks, 1u);
  // The same query succeeded with the full record size, so the refusal here comes from the size
  // argument.
  EXPECT_EQ(g.device->GetInfo(devinfo::TextureManager, &manager, 40), kErrInvalidParams);
  tex->Release();
}
