#pragma once
// Internal to the OpenGL system: the context, surfaces, textures, vertex buffers and the device.
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d7/D3d7.h"
#include "platform/d3d7/D3d7Standard.h"
#include "platform/d3d7/GlFuncs.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/SurfacePlan.h"

namespace d3d7::glimpl {

struct Stats {
  TexturingInfo texturing;
  uint32_t liveTextures = 0;
  uint64_t textureBytes = 0;
};

// Draws a device holds back to send to GL as one; whatever else touches GL sends them first.
class DrawQueue {
 public:
  virtual void FlushDraws() = 0;

 protected:
  ~DrawQueue() = default;
};

// One GL context per mode for the process. Window mode keeps it on a hidden SDL window and makes
// it current on the game window to present; headless mode has no surface at all.
class Context {
 public:
  static Context* Get(GlMode mode);  // null when no context can be made (logged once)

  gl::Funcs gl;
  GlMode mode;
  GlInfo info;
  Stats stats;
  GLuint whiteTexture = 0;
  GLint textureUnits = 1;
  // Bumped by code that changes GL state behind the device's back (blits, clears, presents);
  // the device then applies all its state again.
  uint32_t generation = 1;
  // The device whose draws wait, if any.
  DrawQueue* queued = nullptr;
  void FlushDraws() {
    if (DrawQueue* q = queued) {
      queued = nullptr;
      q->FlushDraws();
    }
  }
  // Before GL state is changed outside the device: its waiting draws go first, and it applies
  // its state again afterwards.
  void Touch() {
    FlushDraws();
    ++generation;
  }

  bool UseClipControl() const;
  DeviceIdentifier Identifier() const;
  std::vector<standard::DisplayMode> DisplayModes();
  // The drawable size of a window (0 x 0 without one).
  void WindowSize(WindowHandle window, uint32_t* width, uint32_t* height);
  // Shows the framebuffer's w x h colour in the window, scaled to it; headless: counts only.
  void Present(WindowHandle window, GLuint fbo, uint32_t width, uint32_t height);
  bool SetFullScreen(WindowHandle window, bool on, uint32_t width, uint32_t height,
                     uint32_t refresh);
  // Waits until all queued drawing is done, with the context current again if its window is gone.
  void Finish();
  uint32_t presents = 0;

  // The vertex and index data of draws go into a buffer object, each draw into the range after
  // the last, mapped without waiting for the rasteriser. A full buffer gets a fence and the next
  // of a ring of three is taken, once the drawing from its last round is done (long since, as a
  // rule): the driver neither allocates nor clears new storage for it. Without fences a full
  // buffer is orphaned instead. So a draw neither waits for earlier drawing nor leaves client
  // arrays for the driver to copy into buffers it allocates and frees. Without glMapBufferRange
  // the data stays in client memory. StreamBegin gives where a draw writes `bytes`; StreamEnd the base address for the
  // gl*Pointer calls (an offset into the bound buffer, or the client memory).
  uint8_t* StreamBegin(size_t bytes);
  const uint8_t* StreamEnd();
  // Scratch pixels for uploads, kept between calls so that an upload allocates nothing.
  std::vector<uint32_t> pixels;

 private:
  bool Open(GlMode mode);
  void StreamRenew(size_t bytes);
  static constexpr int kStreamBuffers = 3;
  GLuint streamBuffers_[kStreamBuffers] = {};
  size_t streamSizes_[kStreamBuffers] = {};
  GLsync streamFences_[kStreamBuffers] = {};
  int streamAt_ = 0;
  bool streamRing_ = false;
  size_t streamOffset_ = 0, streamTaken_ = 0;
  bool streamMapped_ = false;
  std::vector<uint8_t> streamClient_;
  void* eglDisplay_ = nullptr;
  void* eglContext_ = nullptr;
  void* sdlContext_ = nullptr;
  void* hiddenWindow_ = nullptr;
};

// The GL texture behind a texture surface and its levels.
struct Texture {
  GLuint id = 0;
  uint32_t width = 0, height = 0, levels = 1;
  GLuint fbo = 0;  // when used as render target
  // sampler state last given to GL
  GLint wrapS = -1, wrapT = -1, magFilter = -1, minFilter = -1, baseLevel = -1;
  Context* ctx = nullptr;
  ~Texture();
};

class Surface;

// Tag() of the OpenGL system's surfaces and vertex buffers.
extern const char kGlObjectTag;

class Surface : public d3d7::Surface {
 public:
  Surface(Context* ctx, const SurfacePlan& plan, uint32_t level, WindowHandle window);
  ~Surface() override;
  bool Init();  // creates the GL objects; false on failure

  HResult GetSurfaceDesc(SurfaceDesc* out) override;
  HResult GetPixelFormat(PixelFormat* out) override;
  HResult Lock(const Rect* rect, SurfaceDesc* out, uint32_t flags) override;
  HResult Unlock(const Rect* rect) override;
  HResult Blt(const Rect* destRect, d3d7::Surface* src, const Rect* srcRect, uint32_t flags,
              const BltFx* fx) override;
  HResult Flip(d3d7::Surface* target, uint32_t flags) override;
  HResult GetAttachedSurface(const SurfaceCaps& caps, d3d7::Surface** out) override;
  HResult AddAttachedSurface(d3d7::Surface* surface) override;
  HResult DeleteAttachedSurface(uint32_t flags, d3d7::Surface* surface) override;
  HResult SetClipper(Clipper* clipper) override;
  HResult IsLost() override { return kOk; }
  HResult Restore() override { return kOk; }
  const void* Tag() const override { return &kGlObjectTag; }
  // The surface behind an interface pointer when it is one of ours, else null.
  static Surface* Own(d3d7::Surface* s) {
    return s && s->Tag() == &kGlObjectTag ? static_cast<Surface*>(s) : nullptr;
  }

  // Pixels of a rectangle as ARGB, row by row, and back.
  void ReadArgb(const Rect& r, std::vector<uint32_t>* out);
  void WriteArgb(const Rect& r, const uint32_t* argb);
  bool InBounds(const Rect& r) const;
  // Framebuffer to draw into (back buffer or render-target texture level 0); 0 when none.
  GLuint DrawFbo();
  void MarkGpuNewer() { gpuNewer_ = true; }

  Context* ctx;
  SurfaceKind kind;
  SurfaceDesc desc;
  uint32_t level;
  std::shared_ptr<Texture> texture;  // texture kinds
  Surface* next = nullptr;           // next mip level
  Surface* back = nullptr;           // back buffer of a flip chain
  Surface* z = nullptr;              // attached z-buffer
  GLuint fbo = 0, colorTex = 0;      // back buffer
  GLuint renderbuffer = 0;           // z-buffer
  bool hasStencil = false;
  WindowHandle window;

 private:
  void UploadShadow(const Rect& r);
  void ReadBackShadow();
  void PresentImage(const Rect& srcRect, Surface* src);
  std::vector<uint8_t> shadow_;
  bool locked_ = false;
  uint32_t lockFlags_ = 0;
  bool gpuNewer_ = false;
  Clipper* clipper_ = nullptr;
};

class VertexBuffer : public d3d7::VertexBuffer {
 public:
  explicit VertexBuffer(const VertexBufferDesc& desc);
  HResult Lock(uint32_t flags, void** data, uint32_t* size) override;
  HResult Unlock() override;
  HResult GetDesc(VertexBufferDesc* out) override;
  const void* Tag() const override { return &kGlObjectTag; }
  static VertexBuffer* Own(d3d7::VertexBuffer* b) {
    return b && b->Tag() == &kGlObjectTag ? static_cast<VertexBuffer*>(b) : nullptr;
  }
  VertexBufferDesc desc;
  std::vector<uint8_t> data;
  bool locked = false;
};

Clipper* NewClipper();

// The OpenGL device; defined in GlDevice.cpp.
d3d7::Device* CreateDevice(Context* ctx, Surface* target, uint16_t simultaneousTextures);

// The system object of a mode.
class System : public d3d7::System {
 public:
  explicit System(GlMode mode) : mode_(mode) {}
  HResult EnumerateDrivers(EnumDriverCallback callback, void* context, uint32_t flags) override;
  HResult CreateDirectDraw(const Guid* driver, DirectDraw** out) override;

 private:
  GlMode mode_;
};

}  // namespace d3d7::glimpl
