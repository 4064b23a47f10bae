// The recording fake: what it reports, what it logs, and the failures it injects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3d7/D3d7.h"
#include "platform/d3d7/RecordingSystem.h"

using namespace d3d7;

namespace {

// Checks the recording fake through the same interfaces that drawing code calls. The enumeration
// callbacks copy what they are handed into an Enumerated, which reaches them as the untyped
// context pointer, so the test can look at it after the enumeration has returned. The other tests
// start from a FakeDevice, which installs a fake, opens a small device on it and at the end
// expects the count of live objects to be back at zero. On that device they read back the call
// log, inject failures, and lose and restore the device.
struct Enumerated {
  std::vector<std::string> drivers;
  std::vector<std::string> devices;
  std::vector<DeviceDesc7> descs;
  std::vector<PixelFormat> zFormats;
  std::vector<SurfaceDesc> modes;
};

// The " guid" suffix is added just for a driver with a GUID, so its absence in the stored text
// shows that the pointer was null.
int OnDriver(const Guid* guid, const char* description, const char* name, void* ctx) {
  static_cast<Enumerated*>(ctx)->drivers.push_back(std::string(name) + " (" + description + ")" +
                                                   (guid ? " guid" : ""));
  return kEnumContinue;
}
int OnDevice(const char* description, const char* name, const DeviceDesc7* desc, void* ctx) {
  auto* e = static_cast<Enumerated*>(ctx);
  e->devices.push_back(std::string(name) + "|" + description);
  // Copies the whole record, since the test uses its deviceGuid later to ask for the depth
  // formats.
  e->descs.push_back(*desc);
  return kEnumContinue;
}
int OnZ(const PixelFormat* f, void* ctx) {
  static_cast<Enumerated*>(ctx)->zFormats.push_back(*f);
  return kEnumContinue;
}
int OnMode(const SurfaceDesc* d, void* ctx) {
  static_cast<Enumerated*>(ctx)->modes.push_back(*d);
  return kEnumContinue;
}

// A device on a 64 x 32 back buffer of the fake, as the render layer opens it in a window.
struct FakeDevice {
  // Must stay declared before the ScopedSystem, which takes its address: members are built in this
  // order and destroyed in reverse, so the fake outlives its installation.
  RecordingSystem fake;
  ScopedSystem use{&fake};
  DirectDraw* dd = nullptr;
  Direct3D* d3d = nullptr;
  Surface* back = nullptr;
  Device* device = nullptr;

  // GoogleTest's ASSERT macros cannot be used in a constructor, so a failure here is reported but
  // does not stop the test that follows.
  FakeDevice() {
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &dd), kOk);
    EXPECT_EQ(dd->QueryDirect3D(&d3d), kOk);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, coop::Normal | coop::FpuSetup), kOk);
    SurfaceDesc d;
    d.flags = sd::Caps | sd::Width | sd::Height;
    d.caps.caps = caps::Device3D | caps::OffscreenPlain;
    d.width = 64;
    d.height = 32;
    EXPECT_EQ(dd->CreateSurface(d, &back), kOk);
    EXPECT_EQ(d3d->CreateDevice(standard::HalDeviceGuid(), back, &device), kOk);
  }
  ~FakeDevice() {
    for (Object* o : {static_cast<Object*>(device), static_cast<Object*>(back),
                      static_cast<Object*>(d3d), static_cast<Object*>(dd)})
      if (o) o->Release();
    // Runs before the members are destroyed, so the fake can still count. A test that forgets to
    // release a texture or vertex buffer of its own fails here.
    EXPECT_EQ(fake.liveObjects(), 0);
  }
};

}  // namespace

TEST(RecordingSystem, ReportsTheStandardDriverDeviceFormatsAndModes) {
  RecordingSystem fake;
  ScopedSystem use(&fake);
  Enumerated e;
  ASSERT_EQ(DirectDrawEnumerateEx(OnDriver, &e, enumex::NonDisplayDevices), kOk);
  ASSERT_EQ(e.drivers.size(), 1u);
  EXPECT_NE(e.drivers[0].find("Primary"), std::string::npos);
  EXPECT_EQ(e.drivers[0].find("guid"), std::string::npos);  // primary: null GUID

  DirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd), kOk);
  Direct3D* d3d = nullptr;
  ASSERT_EQ(dd->QueryDirect3D(&d3d), kOk);
  ASSERT_EQ(d3d->EnumDevices(OnDevice, &e), kOk);
  ASSERT_EQ(e.devices.size(), 1u);
  // Thirteen characters are the twelve of "Direct3D HAL" and the bar that OnDevice puts before the
  // description.
  EXPECT_EQ(e.devices[0].substr(0, 13), "Direct3D HAL|");
  const DeviceDesc7& desc = e.descs[0];
  EXPECT_TRUE(desc.devCaps & devcaps::HwRasterization);
  EXPECT_FALSE(desc.triCaps.textureCaps & texcaps::CubeMap);
  EXPECT_FALSE(desc.textureOpCaps & texopcaps::BumpEnvMap);
  EXPECT_FALSE(desc.textureOpCaps & texopcaps::BumpEnvMapLuminance);
  EXPECT_GE(desc.maxSimultaneousTextures, 3);
  EXPECT_EQ(desc.maxTextureWidth, 2048u);

  ASSERT_EQ(d3d->EnumZBufferFormats(desc.deviceGuid, OnZ, &e), kOk);
  ASSERT_EQ(e.zFormats.size(), 4u);
  // Pairs of depth bits and stencil bits, in the order the formats must be enumerated; the third
  // is 24 bits of depth with 8 of stencil.
  const uint32_t want[4][2] = {{16, 0}, {24, 0}, {24, 8}, {32, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ZBufferBits(e.zFormats[i]), want[i][0]);
    EXPECT_EQ(StencilBits(e.zFormats[i]), want[i][1]);
    // the words at offsets 12 and 16 of the record, as the device cache stores them
    uint32_t words[8];
    // Reads the record as raw words, so moving a field of PixelFormat fails the test even when the
    // accessors above still agree: word 3 is at byte 12, word 4 at byte 16.
    std::memcpy(words, &e.zFormats[i], 32);
    EXPECT_EQ(words[3], want[i][0]);
    EXPECT_EQ(words[4], want[i][1]);
  }

  ASSERT_EQ(dd->EnumDisplayModes(edm::RefreshRates, nullptr, OnMode, &e), kOk);
  for (uint32_t w : {640u, 800u, 1024u, 1280u})
    for (uint32_t bpp : {16u, 32u}) {
      // Each of the eight pairs of width and depth needs a 60 Hz mode whose flags mark the rate as
      // valid; further modes in the list do no harm.
      bool found = false;
      for (const SurfaceDesc& m : e.modes)
        found |= m.width == w && m.pixelFormat.bitCount == bpp && m.refreshRate == 60 &&
                 (m.flags & sd::RefreshRate);
      EXPECT_TRUE(found) << w << "x" << bpp;
    }
  d3d->Release();
  dd->Release();
  EXPECT_EQ(fake.liveObjects(), 0);
}

TEST(RecordingSystem, LogsCallsWithTheirArguments) {
  FakeDevice f;
  // Drops the calls made while the device was opened, so that the counts below cover this test's
  // calls alone.
  f.fake.ClearCalls();
  f.device->SetRenderState(rs::AlphaBlendEnable, 1);
  f.device->SetTextureStageState(1, tss::ColorOp, top::Disable);
  f.device->Clear(0, nullptr, clear::Target | clear::ZBuffer, 0xFF0000, 1.0f, 0);
  ASSERT_EQ(f.fake.Count("Device::SetRenderState"), 1u);
  const Call* c = f.fake.Last("Device::SetRenderState");
  EXPECT_EQ(c->args, (std::vector<int64_t>{27, 1}));
  // The text form also carries the result, here 0 for kOk.
  EXPECT_EQ(c->text, "Device::SetRenderState(27, 1) = 0");
  EXPECT_EQ(f.fake.Last("Device::SetTextureStageState")->args, (std::vector<int64_t>{1, 1, 1}));
  const Call* clr = f.fake.Last("Device::Clear");
  // The arguments are the rectangle count, the flags (Target | ZBuffer = 3), the colour and the
  // stencil value. The null rectangle pointer leaves no entry, and the depth goes to the separate
  // list of floats.
  EXPECT_EQ(clr->args, (std::vector<int64_t>{0, 3, 0xFF0000, 0}));
  EXPECT_EQ(clr->floats, std::vector<float>{1.0f});
  uint32_t v = 0;
  f.device->GetRenderState(rs::AlphaBlendEnable, &v);
  EXPECT_EQ(v, 1u);
  f.device->GetRenderState(rs::CullMode, &v);
  EXPECT_EQ(v, cull::CCW);  // a new device's default
}

TEST(RecordingSystem, DrawsRecordTheVerticesAndRefuseBadIndices) {
  FakeDevice f;
  VertexBufferDesc vd;
  vd.caps = vbcaps::WriteOnly | vbcaps::SystemMemory;
  vd.fvf = fvf::StdVertex;
  vd.numVertices = 8;
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(f.d3d->CreateVertexBuffer(vd, &vb, 0), kOk);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(lock::WriteOnly | lock::DiscardContents, &p, nullptr), kOk);
  auto* bytes = static_cast<uint8_t*>(p);
  // The 8 * 28 = 224 bytes all get different values, so a recorded byte tells its offset in the
  // buffer: vertex 2 starts with 56.
  for (int i = 0; i < 8 * 28; ++i) bytes[i] = uint8_t(i);
  ASSERT_EQ(vb->Unlock(), kOk);
  const uint16_t idx[3] = {0, 1, 2};
  ASSERT_EQ(f.device->DrawIndexedPrimitiveVB(prim::TriangleList, vb, 2, 3, idx, 3, 0), kOk);
  const Call* c = f.fake.Last("Device::DrawIndexedPrimitiveVB");
  // Just the range the draw names is recorded, vertices 2 to 4, and not the whole buffer. The
  // indices are kept as passed, relative to the start vertex.
  ASSERT_EQ(c->vertices.size(), 3u * 28);
  EXPECT_EQ(c->vertices[0], 2 * 28);  // starts at vertex 2
  EXPECT_EQ(c->indices, (std::vector<uint16_t>{0, 1, 2}));
  // Index 3 lies outside the range of three vertices (0 to 2). It is refused although vertex 2 + 3
  // = 5 exists in the buffer.
  const uint16_t bad[3] = {0, 1, 3};
  EXPECT_EQ(f.device->DrawIndexedPrimitiveVB(prim::TriangleList, vb, 2, 3, bad, 3, 0),
            kErrInvalidParams);
  // Vertices 6 to 8 are asked for, but the buffer ends at 7.
  EXPECT_EQ(f.device->DrawPrimitiveVB(prim::TriangleList, vb, 6, 3, 0), kErrInvalidParams);
  vb->Release();
}

TEST(RecordingSystem, InjectsRefusedCreateAndLock) {
  FakeDevice f;
  SurfaceDesc d;
  d.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat | sd::MipMapCount;
  d.caps.caps = caps::Texture | caps::Complex | caps::MipMap;
  d.width = 16;
  d.height = 8;
  d.mipMapCount = 4;
  d.pixelFormat = standard::A8R8G8B8();
  Surface* tex = nullptr;
  // Without a count the failure applies to one call: the first create is refused and leaves the
  // pointer null, the same create then succeeds.
  f.fake.FailNext("DirectDraw::CreateSurface", kErrOutOfMemory);
  EXPECT_EQ(f.dd->CreateSurface(d, &tex), kErrOutOfMemory);
  EXPECT_EQ(tex, nullptr);
  ASSERT_EQ(f.dd->CreateSurface(d, &tex), kOk);

  // the chain: 16x8, 8x4, 4x2, 2x1
  Surface* level = tex;
  // The loop releases each level it leaves, the top one included; this extra reference keeps the
  // texture alive for the lock checks below.
  level->AddRef();
  for (uint32_t w : {16u, 8u, 4u, 2u}) {
    ASSERT_NE(level, nullptr);
    SurfaceDesc ld;
    level->GetSurfaceDesc(&ld);
    EXPECT_EQ(ld.width, w);
    // Starts as null because the result of GetAttachedSurface is not checked: after the fourth
    // level nothing is attached, and the null ends the chain.
    Surface* next = nullptr;
    SurfaceCaps sub;
    sub.caps2 = caps2::MipMapSubLevel;
    level->GetAttachedSurface(sub, &next);
    level->Release();
    level = next;
  }
  EXPECT_EQ(level, nullptr);

  f.fake.FailNext("Surface::Lock", kErrSurfaceBusy);
  SurfaceDesc locked;
  EXPECT_EQ(tex->Lock(nullptr, &locked, lock::WriteOnly | lock::NoSysLock), kErrSurfaceBusy);
  ASSERT_EQ(tex->Lock(nullptr, &locked, lock::WriteOnly | lock::NoSysLock), kOk);
  // 16 pixels of 4 bytes each. The injected failure before it did not leave the surface locked, or
  // this lock would have been refused.
  EXPECT_EQ(locked.pitch, 64);
  EXPECT_EQ(tex->Lock(nullptr, &locked, 0), kErrSurfaceBusy);  // already locked
  EXPECT_EQ(tex->Unlock(nullptr), kOk);
  EXPECT_EQ(tex->Unlock(nullptr), kErrNotLocked);
  // The last lock is the refused one with flags 0, so refused calls are logged too. A null
  // rectangle is logged as four times -1, followed by the flags.
  EXPECT_EQ(f.fake.Last("Surface::Lock")->args, (std::vector<int64_t>{-1, -1, -1, -1, 0}));
  tex->Release();

  // A count of -1 keeps the failure in force for every further call until ClearFailures, hence the
  // two attempts.
  f.fake.FailNext("Direct3D::CreateDevice", kErrGeneric, -1);
  Device* dev = nullptr;
  EXPECT_EQ(f.d3d->CreateDevice(standard::HalDeviceGuid(), f.back, &dev), kErrGeneric);
  EXPECT_EQ(f.d3d->CreateDevice(standard::HalDeviceGuid(), f.back, &dev), kErrGeneric);
  f.fake.ClearFailures();
}

TEST(RecordingSystem, LostDeviceFailsUntilRestored) {
  FakeDevice f;
  f.fake.LoseDevice(/*canRestore=*/false);
  EXPECT_EQ(f.device->BeginScene(), kErrSurfaceLost);
  EXPECT_EQ(f.device->Clear(0, nullptr, clear::ZBuffer, 0, 1.0f, 0), kErrSurfaceLost);
  EXPECT_EQ(f.back->IsLost(), kErrSurfaceLost);
  EXPECT_LT(f.dd->TestCooperativeLevel(), 0);
  EXPECT_LT(f.dd->RestoreAllSurfaces(), 0);
  // Allowing the restore makes the cooperative level test succeed; the surfaces are then restored
  // before the device is used again.
  f.fake.AllowRestore(true);
  EXPECT_EQ(f.dd->TestCooperativeLevel(), kOk);
  EXPECT_EQ(f.dd->RestoreAllSurfaces(), kOk);
  EXPECT_EQ(f.device->BeginScene(), kOk);
  EXPECT_EQ(f.device->EndScene(), kOk);
  // a colour fill works on the memory behind the surface
  BltFx fx;
  fx.fillColor = 0x00ABCDEF;
  // Right and bottom are exclusive: the rectangle covers x 1 and 2 of row 1, so pixels 0 and 3 of
  // that row must stay 0.
  Rect r{1, 1, 3, 2};
  ASSERT_EQ(f.back->Blt(&r, nullptr, nullptr, blt::ColorFill | blt::Wait, &fx), kOk);
  SurfaceDesc locked;
  ASSERT_EQ(f.back->Lock(nullptr, &locked, lock::ReadOnly), kOk);
  // The pitch counts bytes, so it is added to the byte pointer before the cast; this gives the
  // start of row 1.
  auto row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.surface) + locked.pitch);
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[1], 0x00ABCDEFu);
  EXPECT_EQ(row[2], 0x00ABCDEFu);
  EXPECT_EQ(row[3], 0u);
  f.back->Unlock(nullptr);
}
