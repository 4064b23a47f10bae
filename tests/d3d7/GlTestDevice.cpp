/*
 * Sets up a headless Direct3D 7 style device through a fixed chain of DirectDraw calls, then draws
 * quads into its back buffer and reads the pixels back for comparison. The drawing calls and Reset
 * use the device pointer unchecked, so a test must see ok() succeed first. Reset gives the known
 * starting state; a test then binds a texture, draws, and calls ReadBack. The quad helpers share
 * the stage and render states last set on the device, so the order of state changes and draws
 * decides the picture.
 */
#include "d3d7/GlTestDevice.h"

#include <gtest/gtest.h>

#include "platform/d3d7/PixelConvert.h"
#include "platform/d3d7/SurfacePlan.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

using namespace d3d7;

namespace d3d7test {

// Each step needs the objects of the steps before it, so the first failure returns and leaves the
// later pointers null. The device comes last, which is why a non-null device is enough for ok() to
// report success.
GlTestDevice::GlTestDevice(uint32_t w, uint32_t h)
    : width(w), height(h), use(GlSystem(GlMode::Headless)) {
  if (DirectDrawCreateEx(nullptr, &dd) != kOk) return;
  if (dd->QueryDirect3D(&d3d) != kOk) return;
  if (dd->SetCooperativeLevel(nullptr, coop::Normal | coop::FpuSetup) != kOk) return;
  SurfaceDesc d;
  d.flags = sd::Caps | sd::Width | sd::Height;
  d.caps.caps = caps::Device3D | caps::OffscreenPlain;
  d.width = w;
  d.height = h;
  if (dd->CreateSurface(d, &back) != kOk) return;
  SurfaceDesc zd;
  zd.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
  zd.caps.caps = caps::ZBuffer | caps::VideoMemory;
  zd.width = w;
  zd.height = h;
  zd.pixelFormat = standard::ZFormat(24, 8);
  // The z-buffer is attached to the back buffer before the device is created on it, so the device
  // finds its depth buffer there.
  if (dd->CreateSurface(zd, &z) != kOk || back->AddAttachedSurface(z) != kOk) return;
  VertexBufferDesc vd;
  vd.caps = vbcaps::WriteOnly | vbcaps::SystemMemory;
  vd.fvf = fvf::StdVertex;
  vd.numVertices = 64;
  if (d3d->CreateVertexBuffer(vd, &vb, 0) != kOk) return;
  d3d->CreateDevice(standard::HalDeviceGuid(), back, &device);
}

GlTestDevice::~GlTestDevice() {
  // The device and its buffers go before the surfaces, and the DirectDraw object goes last. Null
  // entries are skipped, which lets a half-built object be destroyed. The member `use` outlives
  // this body, so the system stays selected during the releases.
  for (Object* o : {static_cast<Object*>(vb), static_cast<Object*>(device), static_cast<Object*>(z),
                    static_cast<Object*>(back), static_cast<Object*>(d3d), static_cast<Object*>(dd)})
    if (o) o->Release();
}

void GlTestDevice::Reset(uint32_t clearColor) {
  Matrix identity;
  for (uint32_t t : {ts::World, ts::View, ts::Projection}) device->SetTransform(t, identity);
  Viewport vp;
  vp.width = width;
  vp.height = height;
  device->SetViewport(vp);
  uint32_t rs[256];
  uint32_t tss[8][32];
  DefaultStates(rs, tss);
  // The full default tables go in first because the lines after these loops override some of them;
  // in the other order the defaults would win.
  for (uint32_t s = 0; s < 256; ++s) device->SetRenderState(s, rs[s]);
  for (uint32_t st = 0; st < 8; ++st) {
    for (uint32_t t = 1; t < 25; ++t) device->SetTextureStageState(st, t, tss[st][t]);
    device->SetTexture(st, nullptr);
  }
  device->SetRenderState(rs::Lighting, 0);
  device->SetRenderState(rs::CullMode, cull::None);
  // stage 0 draws the diffuse colour unless a case says otherwise
  device->SetTextureStageState(0, tss::ColorOp, top::SelectArg1);
  device->SetTextureStageState(0, tss::ColorArg1, ta::Diffuse);
  device->SetTextureStageState(0, tss::AlphaOp, top::SelectArg1);
  device->SetTextureStageState(0, tss::AlphaArg1, ta::Diffuse);
  // A rectangle count of 0 clears the whole viewport, so the viewport has to be set before this
  // call.
  device->Clear(0, nullptr, clear::Target | clear::ZBuffer | clear::Stencil, clearColor, 1.0f, 0);
}

void GlTestDevice::DefaultStates(uint32_t rs[256], uint32_t tss[8][32]) {
  DefaultRenderStates(rs);
  DefaultStageStates(tss);
}

std::vector<uint32_t> GlTestDevice::ReadBack() {
  std::vector<uint32_t> px(size_t(width) * height, 0);
  SurfaceDesc d;
  // If the lock fails, the caller gets a full-size image of zeros, so indexing it stays valid and
  // the colour checks fail instead.
  if (back->Lock(nullptr, &d, lock::ReadOnly | lock::Wait) != kOk) return px;
  // Rows are stepped by the pitch in bytes, which may be larger than the row itself; the result is
  // packed with no gaps. Four bytes per pixel are assumed here.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      px[size_t(y) * width + x] =
          UnpackArgb(d.pixelFormat, ReadRaw(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + x * 4, 4));
  back->Unlock(nullptr);
  return px;
}

void GlTestDevice::Save(const std::string& name, const std::vector<uint32_t>& px) const {
  std::string path = testsupport::TestOutputDir("d3d7") + "/" + name + ".png";
  EXPECT_TRUE(testsupport::WritePng(path, width, height, px.data())) << path;
}

void GlTestDevice::ClipQuad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse,
                            uint32_t specular, float u0, float v0, float u1, float v1) {
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(lock::WriteOnly | lock::DiscardContents, &p, nullptr), kOk);
  auto* v = static_cast<StdVertex*>(p);
  // Clip-space y points up while v runs down the image, so the top edge y1 takes v0. With the
  // identity transforms of Reset, x from -1 to 0 and y from 0 to 1 cover the upper left 32 x 32
  // pixels of a 64 x 64 target.
  v[0] = {x0, y1, z, diffuse, specular, u0, v0};
  v[1] = {x1, y1, z, diffuse, specular, u1, v0};
  v[2] = {x1, y0, z, diffuse, specular, u1, v1};
  v[3] = {x0, y0, z, diffuse, specular, u0, v1};
  ASSERT_EQ(vb->Unlock(), kOk);
  ASSERT_EQ(device->DrawPrimitiveVB(prim::TriangleFan, vb, 0, 4, 0), kOk);
}

void GlTestDevice::ScreenQuad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse,
                              float u0, float v0, float u1, float v1) {
  const ScreenVertex v[4] = {{x0, y0, z, 1.0f, diffuse, 0xFF000000u, u0, v0},
                             {x1, y0, z, 1.0f, diffuse, 0xFF000000u, u1, v0},
                             {x1, y1, z, 1.0f, diffuse, 0xFF000000u, u1, v1},
                             {x0, y1, z, 1.0f, diffuse, 0xFF000000u, u0, v1}};
  ASSERT_EQ(device->DrawPrimitive(prim::TriangleFan, fvf::ScreenVertex, v, 4, 0), kOk);
}

bool GlTestDevice::FillLevel(Surface* level, const std::vector<uint32_t>& argb) {
  SurfaceDesc d;
  if (level->Lock(nullptr, &d, lock::WriteOnly | lock::NoSysLock) != kOk) return false;
  // Size and layout come from the locked level itself, so this serves smaller mip levels too.
  // `argb` must hold at least width times height texels, packed without pitch.
  uint32_t bpp = d.pixelFormat.bitCount / 8;
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x)
      WriteRaw(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bpp, bpp,
               PackArgb(d.pixelFormat, argb[size_t(y) * d.width + x]));
  return level->Unlock(nullptr) == kOk;
}

Surface* GlTestDevice::MakeTexture(const PixelFormat& format, uint32_t w, uint32_t h,
                                   uint32_t mipLevels, const std::vector<uint32_t>& argb) {
  SurfaceDesc d;
  d.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat | sd::MipMapCount | sd::TextureStage;
  d.caps.caps = caps::Texture | caps::Complex | caps::MipMap;
  d.caps.caps2 = caps2::TextureManage | caps2::HintStatic;
  d.width = w;
  d.height = h;
  d.mipMapCount = mipLevels;
  d.pixelFormat = format;
  Surface* t = nullptr;
  // The caller owns the returned surface and must release it. Only the top level is filled;
  // further levels are reached through GetAttachedSurface.
  if (dd->CreateSurface(d, &t) != kOk) return nullptr;
  if (!FillLevel(t, argb)) {
    t->Release();
    return nullptr;
  }
  return t;
}

}  // namespace d3d7test
