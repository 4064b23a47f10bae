// The application core's renderer over the cr layer.
#include "core/CoreRenderer.h"

#include "render/CrFogState.h"
#include "render/CrRenderer.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/cr.h"
#include "render/CrTexture.h"

namespace {

// Keeps no data of its own: the calls read or change state held by the cr layer.
class CrCoreRenderer : public CoreRenderer {
 public:
  int Init(void* window, bool force) override { return crInit(window, force); }

  // Copies the linked device lists into plain vectors, so the caller holds no pointers into them.
  // List order is kept, since SelectDevice takes positions in this result.
  std::vector<DriverView> DeviceList() override {
    std::vector<DriverView> out;
    for (DDDeviceInfo* drv = crGetDeviceList(); drv; drv = drv->next) {
      DriverView dv;
      dv.name = drv->name;
      dv.description = drv->description;
      for (D3DDeviceInfo* dev = drv->devices; dev; dev = dev->next) {
        D3DDeviceView v;
        v.name = dev->name;
        v.description = dev->description;
        for (PixelFormatInfo* z = dev->zFormats; z; z = z->next)
          v.zFormats.push_back({static_cast<int>(d3d7::ZBufferBits(z->format)), static_cast<int>(d3d7::StencilBits(z->format))});
        for (DisplayModeInfo* m = dev->modes; m; m = m->next) {
          DisplayModeView mv;
          mv.width = static_cast<int>(m->width);
          mv.height = static_cast<int>(m->height);
          for (ModeValue* d = m->depths; d; d = d->next) mv.depths.push_back(static_cast<int>(d->value));
          for (ModeValue* r = m->rates; r; r = r->next) mv.refreshes.push_back(static_cast<int>(r->value));
          v.modes.push_back(mv);
        }
        v.embm = (dev->desc.textureOpCaps & d3d7::texopcaps::BumpEnvMap) != 0;
        v.embmLuminance = (dev->desc.textureOpCaps & d3d7::texopcaps::BumpEnvMapLuminance) != 0;
        v.maxSimultaneousTextures = dev->desc.maxSimultaneousTextures;
        dv.devices.push_back(v);
      }
      out.push_back(dv);
    }
    return out;
  }

  // Both indices count from zero in the order of DeviceList. An index past the end returns -1
  // before anything is selected, and a negative one stops at the first entry.
  int SelectDevice(int driverIndex, int deviceIndex) override {
    DDDeviceInfo* drv = crGetDeviceList();
    for (int i = 0; drv && i < driverIndex; ++i) drv = drv->next;
    if (!drv) return -1;
    D3DDeviceInfo* dev = drv->devices;
    for (int i = 0; dev && i < deviceIndex; ++i) dev = dev->next;
    if (!dev) return -1;
    return crSelectDevice(drv, dev);
  }

  int SetMode(int w, int h, int bpp, int z, int stencil, int refresh, bool windowed) override {
    return crSetMode(w, h, bpp, z, stencil, refresh, windowed ? 1 : 0);
  }
  bool HasD3DDevice() override { return crGetDevice() != nullptr; }
  void SetDetailTextureCaps(bool on) override { crDetailTextureCaps = on; }
  void SetTextureDepth(int bits) override { crTDepth = bits; }
  void CreateStartupVertexBuffer() override {
    crSetVertexBufferSize(3000);
    // A negative slot means that creation failed, and the current selection is then left alone.
    int slot = crCreateVertexBuffer(0x1C2, 3000);
    if (slot >= 0) crSelectVertexBuffer(slot);
  }
  void RequestSurfaceCheck() override { crDeviceLost = 1; }
  void DisableRendering() override { crSurfacesValid = 0; }
  int ScreenWidth() override {
    int w = 0, h = 0;
    crGetScreenSize(&w, &h);
    return w;
  }
  int ScreenHeight() override {
    int w = 0, h = 0;
    crGetScreenSize(&w, &h);
    return h;
  }
  bool IsWindowed() override { return crIsWindowed() != 0; }

  void SetClearValue(uint32_t value) override {
    // All bits: the world covers the screen, only depth and stencil are cleared.
    CrRenderer& r = crR();
    // The all-bits value leaves the stored clear colour as it was and just switches colour
    // clearing off.
    r.clearTarget = value == 0xFFFFFFFFu ? 0 : 1;
    if (r.clearTarget) r.clearColor = value;
  }
  void PresentWindowed() override { crPresentWindowed(); }

  void SetupCamera(float fov, float aspect, float nearPlane, float farPlane, const Quat& view,
                   const Vec3& position) override {
    crSetViewport(-1, -1, -1, -1);
    LoadCameraTransforms(fov, aspect, nearPlane, farPlane, view, position);
    // The frustum is built last, once the matrices of the new camera are in place.
    crBuildFrustum(Frustum);
  }
  void GetViewPlane(Vec3* corner, Vec3* xSpan, Vec3* ySpan) override { crGetViewPlane(corner, xSpan, ySpan); }

  // For start 100 and end 500 the squares are 10000 and 250000, the inverse range is 1/400 =
  // 0.0025 and the scale is 256/500 = 0.512, so a distance of 250 maps to 128.
  void SetupFog(float start, float end) override {
    CrFogState& f = crFogState();
    f.start = start;
    f.end = end;
    f.startSq = start * start;
    f.endSq = end * end;
    // An empty or reversed range gives 0 instead of a division by zero.
    f.invRange = end > start ? 1.0f / (end - start) : 0.0f;
    // The squares need their own test: with start -600 and end 500 the range is positive, but the
    // squares are in reverse order.
    f.invRangeSq = f.endSq > f.startSq ? 1.0f / (f.endSq - f.startSq) : 0.0f;
    f.scale = end > 0.0f ? (1.0f / end) * 256.0f : 0.0f;
    // Particle fading uses the same end distance as the fog, so both are updated together.
    crFadeRange = end;
    crFadeScale = f.scale;
    crBuildFogTable(2.0f);
  }

  void FreeAllFonts() override { crFontFreeAll(); }
  void FreeCurrentVertexBuffer() override {
    crFreeVertexBuffer(crGetVertexBuffer());
    // Selecting -1 keeps the freed slot from remaining the current one.
    crSelectVertexBuffer(-1);
  }
  void FreeAllTextures() override { crTFreeAll(); }
  void Shutdown() override { crShutdown(); }
};

}  // namespace

// Replaces the projection and view matrices and resets the world matrix to identity. The previous
// matrix mode is not restored, so callers must select the one they need. Viewport and frustum are
// left to SetupCamera.
void LoadCameraTransforms(float fov, float aspect, float nearPlane, float farPlane, const Quat& view,
                          const Vec3& position) {
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(fov, aspect, nearPlane, farPlane);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crRotate(&view);
  // The view moves the world opposite to the camera: a camera at (10, 0, 5) translates by (-10, 0,
  // -5).
  Vec3 back{-position.x, -position.y, -position.z};
  crTranslate(&back);
  crUpdateCamera();
}

namespace {

// Returns a reference to the pointer, so that SetCoreRenderer can assign through it. It starts as
// null, meaning no replacement.
CoreRenderer*& Override() {
  static CoreRenderer* r = nullptr;
  return r;
}

}  // namespace

// A replacement set through SetCoreRenderer wins over the built-in renderer. References obtained
// earlier do not follow a later change.
CoreRenderer& theCoreRenderer() {
  static CrCoreRenderer renderer;
  return Override() ? *Override() : renderer;
}

// Null brings back the built-in renderer. The replacement is not owned here and must outlive its
// use.
void SetCoreRenderer(CoreRenderer* renderer) { Override() = renderer; }
