// The window mode: a device on an SDL window (under Xvfb in CI) presents windowed and full screen.
#include <gtest/gtest.h>

#include "platform/d3d7/D3d7.h"
#include "platform/d3d7/D3d7Standard.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/PixelConvert.h"
#include "platform/d3d7/RecordingSystem.h"

using namespace d3d7;

// SDL's video start-up keeps a D-Bus connection whose buffers live until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {
// Draws through the DirectDraw layer on one real OpenGL window in two passes: windowed, where an
// offscreen back buffer is copied to the primary with Blt, then exclusive full screen, where a
// chain of two buffers is flipped. Each pass holds its interfaces in an Opened inside its own
// block, so the first pass has released everything before the second asks for the display. The
// destructor goes from the device back to the DirectDraw object and skips nulls, because a failed
// ASSERT can leave a pass half built.
struct Opened {
  DirectDraw* dd = nullptr;
  Direct3D* d3d = nullptr;
  Surface* primary = nullptr;
  Surface* back = nullptr;
  Device* device = nullptr;
  ~Opened() {
    for (Object* o : {static_cast<Object*>(device), static_cast<Object*>(back),
                      static_cast<Object*>(primary), static_cast<Object*>(d3d), static_cast<Object*>(dd)})
      if (o) o->Release();
  }
};

// Gives 0 when the lock fails, which no caller here expects as a colour, so a failed lock also
// fails the test. It reads four bytes and unpacks them by the format the lock reported.
uint32_t FirstPixel(Surface* s) {
  SurfaceDesc d;
  if (s->Lock(nullptr, &d, lock::ReadOnly) != kOk) return 0;
  uint32_t p = UnpackArgb(d.pixelFormat, ReadRaw(static_cast<uint8_t*>(d.surface), 4));
  s->Unlock(nullptr);
  return p;
}
}  // namespace

TEST(GlWindow, PresentsWindowedAndFullScreen) {
  WindowHandle window = GlCreateWindow("d3d7 test", 320, 240);
  if (!window || !QueryGlInfo(GlMode::Window, nullptr)) {
    GlDestroyWindow(window);
    GTEST_SKIP() << "no display for an OpenGL window";
  }
  // Stays installed until the test returns, so both blocks release their objects while this system
  // is still the current one.
  ScopedSystem use(GlSystem(GlMode::Window));
  {
    Opened o;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &o.dd), kOk);
    ASSERT_EQ(o.dd->QueryDirect3D(&o.d3d), kOk);
    ASSERT_EQ(o.dd->SetCooperativeLevel(window, coop::Normal | coop::FpuSetup), kOk);
    SurfaceDesc p;
    p.flags = sd::Caps;
    p.caps.caps = caps::PrimarySurface;
    ASSERT_EQ(o.dd->CreateSurface(p, &o.primary), kOk);
    SurfaceDesc pd;
    o.primary->GetSurfaceDesc(&pd);
    EXPECT_EQ(pd.width, 320u);  // the window's client area
    Clipper* clipper = nullptr;
    ASSERT_EQ(o.dd->CreateClipper(0, &clipper), kOk);
    ASSERT_EQ(clipper->SetWindow(0, window), kOk);
    ASSERT_EQ(o.primary->SetClipper(clipper), kOk);
    clipper->Release();
    SurfaceDesc b;
    b.flags = sd::Caps | sd::Width | sd::Height;
    b.caps.caps = caps::Device3D | caps::OffscreenPlain;
    b.width = 320;
    b.height = 240;
    ASSERT_EQ(o.dd->CreateSurface(b, &o.back), kOk);
    ASSERT_EQ(o.d3d->CreateDevice(standard::HalDeviceGuid(), o.back, &o.device), kOk);
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(o.device->BeginScene(), kOk);
      ASSERT_EQ(o.device->Clear(0, nullptr, clear::Target, 0xFF102030u + frame, 1.0f, 0), kOk);
      ASSERT_EQ(o.device->EndScene(), kOk);
      ASSERT_EQ(o.primary->Blt(nullptr, o.back, nullptr, blt::Wait, nullptr), kOk);
    }
    // The last frame has number 2, so the colour is 0x102030 + 2 = 0x102032; the mask leaves the
    // alpha byte out of the comparison.
    EXPECT_EQ(FirstPixel(o.back) & 0xFFFFFF, 0x102032u);
  }
  {
    Opened o;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &o.dd), kOk);
    ASSERT_EQ(o.dd->QueryDirect3D(&o.d3d), kOk);
    ASSERT_EQ(o.dd->SetCooperativeLevel(window, coop::FullScreen | coop::Exclusive | coop::FpuSetup), kOk);
    if (o.dd->SetDisplayMode(640, 480, 32, 0, 0) != kOk) {
      // The skip below returns from the test, so the cooperative level and the window have to be
      // put back here first.
      o.dd->SetCooperativeLevel(window, coop::Normal);
      GlDestroyWindow(window);
      GTEST_SKIP() << "the display refuses full screen";
    }
    SurfaceDesc p;
    p.flags = sd::Caps | sd::BackBufferCount;
    p.caps.caps = caps::PrimarySurface | caps::Flip | caps::Complex | caps::Device3D;
    p.backBufferCount = 1;
    ASSERT_EQ(o.dd->CreateSurface(p, &o.primary), kOk);
    SurfaceCaps want;
    want.caps = caps::BackBuffer;
    ASSERT_EQ(o.primary->GetAttachedSurface(want, &o.back), kOk);
    ASSERT_EQ(o.d3d->CreateDevice(standard::HalDeviceGuid(), o.back, &o.device), kOk);
    ASSERT_EQ(o.device->Clear(0, nullptr, clear::Target, 0xFF00FF00u, 1.0f, 0), kOk);
    ASSERT_EQ(o.primary->Flip(nullptr, flip::Wait), kOk);
    // The green must still be in the back buffer after the flip; a plain exchange of the two
    // buffers' memory would show what the front held before.
    EXPECT_EQ(FirstPixel(o.back) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(o.dd->SetCooperativeLevel(window, coop::Normal), kOk);
  }
  GlDestroyWindow(window);
}
