/*
 * Implements the entry objects over a shared GL context: System hands out a GlDirectDraw, which
 * creates surfaces and a GlDirect3D, which in turn creates the device and vertex buffers.
 * GlDirectDraw keeps the window, the display mode and the exclusive and full-screen flags, and
 * these decide the sizes that surfaces are planned with. Exclusive mode has to be set through
 * SetCooperativeLevel before SetDisplayMode or a surface with back buffers is accepted. The
 * context is only pointed to, not owned.
 */
#include <algorithm>

#include "platform/d3d7/GlInternal.h"

namespace d3d7::glimpl {

namespace {

class GlDirect3D : public Direct3D {
 public:
  explicit GlDirect3D(Context* ctx) : ctx_(ctx) {}
  // At least 3, even if GL has fewer units: 2 units give 3, and 8 give 8. EnumDevices and
  // CreateDevice both use it, so the description agrees with the device.
  uint16_t Simultaneous() const { return uint16_t(std::max(3, int(ctx_->textureUnits))); }

  HResult EnumDevices(EnumDeviceCallback callback, void* context) override {
    if (!callback) return kErrInvalidParams;
    DeviceDesc7 desc = standard::HalDeviceDesc(Simultaneous());
    // There is only one device, so the callback's wish to stop needs no check.
    callback(standard::kDeviceDescription, standard::kDeviceName, &desc, context);
    return kOk;
  }
  HResult EnumZBufferFormats(const Guid& device, EnumPixelFormatCallback callback,
                             void* context) override {
    if (!callback || !(device == standard::HalDeviceGuid())) return kErrInvalidParams;
    for (const PixelFormat& f : standard::ZBufferFormats())
      if (callback(&f, context) == kEnumCancel) break;
    return kOk;
  }
  HResult CreateDevice(const Guid& device, d3d7::Surface* target, Device** out) override {
    auto* s = dynamic_cast<Surface*>(target);
    // DrawFbo doubles as the test for a usable target, and makes a texture's framebuffer if
    // needed. A primary yields 0 and is refused.
    if (!out || !s || !(device == standard::HalDeviceGuid()) || !s->DrawFbo())
      return kErrInvalidParams;
    *out = glimpl::CreateDevice(ctx_, s, Simultaneous());
    return *out ? kOk : kErrGeneric;
  }
  HResult CreateVertexBuffer(const VertexBufferDesc& desc, d3d7::VertexBuffer** out,
                             uint32_t) override {
    // Refuses formats without a vertex size, empty buffers, more than 65536 vertices and positions
    // that are already transformed.
    if (!out || !FvfVertexSize(desc.fvf) || desc.numVertices == 0 || desc.numVertices > 65536 ||
        (desc.fvf & fvf::PositionMask) == fvf::XyzRhw)
      return kErrInvalidParams;
    *out = new VertexBuffer(desc);
    return kOk;
  }

 private:
  Context* ctx_;
};

class GlDirectDraw : public DirectDraw {
 public:
  explicit GlDirectDraw(Context* ctx) : ctx_(ctx) {}
  // Gives the desktop back if the program ends without restoring the mode.
  ~GlDirectDraw() override {
    if (fullScreen_) ctx_->SetFullScreen(window_, false, 0, 0, 0);
  }

  HResult QueryDirect3D(Direct3D** out) override {
    if (!out) return kErrInvalidParams;
    *out = new GlDirect3D(ctx_);
    return kOk;
  }
  HResult GetCaps(DriverCaps* driver, DriverCaps* emulation) override {
    // The caller must fill in the size beforehand; both are checked before either is written.
    if ((driver && driver->size != sizeof(DriverCaps)) ||
        (emulation && emulation->size != sizeof(DriverCaps)))
      return kErrInvalidParams;
    if (driver) {
      *driver = DriverCaps();
      // A fixed figure of 256 MB, not a measurement; use does not lower the free amount.
      driver->vidMemTotal = driver->vidMemFree = 256u << 20;
    }
    if (emulation) *emulation = DriverCaps();
    return kOk;
  }
  HResult GetDeviceIdentifier(DeviceIdentifier* out, uint32_t) override {
    if (!out) return kErrInvalidParams;
    *out = ctx_->Identifier();
    return kOk;
  }
  HResult EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter, EnumModeCallback callback,
                           void* context) override {
    if (!callback) return kErrInvalidParams;
    for (const auto& m : ctx_->DisplayModes()) {
      // Width and height filter independently, each only if its flag is set.
      if (filter && (filter->flags & sd::Width) && filter->width != m.width) continue;
      if (filter && (filter->flags & sd::Height) && filter->height != m.height) continue;
      SurfaceDesc d = standard::ModeDesc(m);
      if (!(flags & edm::RefreshRates)) {
        d.flags &= ~sd::RefreshRate;
        d.refreshRate = 0;
      }
      if (callback(&d, context) == kEnumCancel) break;
    }
    return kOk;
  }
  HResult GetDisplayMode(SurfaceDesc* out) override {
    if (!out) return kErrInvalidParams;
    standard::DisplayMode m = mode_;
    // Outside full screen the window's size stands in for the mode, at 32 bits and 60 Hz. Without
    // a window the stored mode is reported.
    if (!fullScreen_) {
      uint32_t w, h;
      ctx_->WindowSize(window_, &w, &h);
      if (w && h) m = {w, h, 32, 60};
    }
    *out = standard::ModeDesc(m);
    return kOk;
  }
  HResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override {
    bool normal = flags & coop::Normal;
    bool exclusive = (flags & coop::FullScreen) && (flags & coop::Exclusive);
    // Equal means both or neither were asked for, and exactly one is required. Exclusive counts
    // only together with FullScreen, and needs a window except in headless mode.
    if (normal == exclusive || (exclusive && !window && ctx_->mode == GlMode::Window))
      return kErrInvalidParams;
    // Done before window_ is replaced, since it is the old window that fills the screen.
    if (normal && fullScreen_) {
      ctx_->SetFullScreen(window_, false, 0, 0, 0);
      fullScreen_ = false;
    }
    if (window) window_ = window;
    exclusive_ = exclusive;
    return kOk;
  }
  HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh,
                         uint32_t) override {
    if (!exclusive_) return kErrNoExclusiveMode;
    auto modes = ctx_->DisplayModes();
    // A refresh of 0 accepts the first mode with the right size and depth; its actual rate is then
    // passed on.
    auto it = std::find_if(modes.begin(), modes.end(), [&](const standard::DisplayMode& m) {
      return m.width == width && m.height == height && m.bpp == bpp &&
             (refresh == 0 || m.refresh == refresh);
    });
    if (it == modes.end()) return kErrInvalidParams;
    if (!ctx_->SetFullScreen(window_, true, width, height, it->refresh)) return kErrGeneric;
    // Stored only after the switch succeeded, so a failure leaves the earlier mode in force.
    mode_ = *it;
    fullScreen_ = true;
    return kOk;
  }
  HResult RestoreDisplayMode() override {
    if (fullScreen_) ctx_->SetFullScreen(window_, false, 0, 0, 0);
    fullScreen_ = false;
    return kOk;
  }
  HResult CreateSurface(const SurfaceDesc& desc, d3d7::Surface** out) override {
    if (!out) return kErrInvalidParams;
    *out = nullptr;
    // The size given to the planner: the display mode when exclusive, else the window's, or the
    // stored mode if there is no window.
    uint32_t w = mode_.width, h = mode_.height;
    if (!exclusive_) {
      uint32_t ww, wh;
      ctx_->WindowSize(window_, &ww, &wh);
      if (ww && wh) {
        w = ww;
        h = wh;
      }
    }
    SurfacePlan plan;
    HResult hr = PlanSurface(desc, w, h, exclusive_ ? mode_.bpp : 32, &plan);
    if (hr != kOk) return hr;
    if (plan.backBuffers && !exclusive_) return kErrNoExclusiveMode;
    auto* top = new Surface(ctx_, plan, 0, window_);
    bool ok = top->Init();
    Surface* level = top;
    // Each level holds the next and shares the top's texture, so only the top needs Init. Sizes
    // halve but stop at 1: level 5 of 64x16 is 2x1.
    for (uint32_t i = 1; ok && i < plan.mipCount; ++i) {
      SurfacePlan p = plan;
      p.width = std::max(1u, plan.width >> i);
      p.height = std::max(1u, plan.height >> i);
      level->next = new Surface(ctx_, p, i, window_);
      level->next->texture = top->texture;
      level = level->next;
    }
    if (ok && plan.backBuffers) {
      SurfacePlan p = plan;
      p.kind = SurfaceKind::BackBuffer;
      p.caps.caps = caps::BackBuffer | caps::Device3D | (plan.caps.caps & caps::VideoMemory);
      top->back = new Surface(ctx_, p, 0, window_);
      ok = top->back->Init();
    }
    if (!ok) {
      // The top's destructor releases the levels and the back buffer, so this one call undoes
      // everything; the caller's pointer is still null.
      top->Release();
      Log("d3d7: CreateSurface of %ux%u failed in OpenGL\n", plan.width, plan.height);
      return kErrOutOfMemory;
    }
    *out = top;
    return kOk;
  }
  HResult CreateClipper(uint32_t, Clipper** out) override {
    if (!out) return kErrInvalidParams;
    *out = NewClipper();
    return kOk;
  }
  HResult TestCooperativeLevel() override { return kOk; }
  HResult RestoreAllSurfaces() override { return kOk; }

 private:
  Context* ctx_;
  WindowHandle window_ = nullptr;
  standard::DisplayMode mode_{640, 480, 32, 60};
  bool exclusive_ = false;
  bool fullScreen_ = false;
};

}  // namespace

HResult System::EnumerateDrivers(EnumDriverCallback callback, void* context, uint32_t) {
  if (!callback) return kErrInvalidParams;
  if (!Context::Get(mode_)) return kOk;  // no GL: no drivers
  // The null id is the one that CreateDirectDraw accepts.
  callback(nullptr, standard::kDriverDescription, standard::kDriverName, context);
  return kOk;
}

HResult System::CreateDirectDraw(const Guid* driver, DirectDraw** out) {
  if (!out) return kErrInvalidParams;
  *out = nullptr;
  if (driver) return kErrNoDevice;  // only the primary display driver exists
  Context* ctx = Context::Get(mode_);
  if (!ctx) return kErrNoDevice;
  *out = new GlDirectDraw(ctx);
  return kOk;
}

}  // namespace d3d7::glimpl
