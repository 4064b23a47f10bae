#pragma once
// The DirectDraw 7 / Direct3D 7 stand-in used by the render layer: drivers, display modes,
// surfaces, textures, a 3D device with render and texture-stage states, vertex buffers and draw
// calls. Two systems implement it: OpenGL (an SDL window or headless EGL) and a recording fake for
// tests. Objects are reference counted; every Create/Query/GetAttached call hands out a reference
// that the caller releases.
#include "platform/d3d7/D3d7Types.h"

namespace d3d7 {

class Object {
 public:
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();
  uint32_t RefCount() const { return refs_; }
  // The implementation the object belongs to, so that a device takes its own objects back on
  // every draw without a dynamic_cast; null for objects that need no such check.
  virtual const void* Tag() const { return nullptr; }

 protected:
  Object() = default;
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 private:
  uint32_t refs_ = 1;
};

// The window a device draws into. For the OpenGL system an SDL_Window* created with
// SDL_WINDOW_OPENGL; null (or any value for the fake) means none.
using WindowHandle = void*;

// Enumeration callbacks return kEnumContinue or kEnumCancel.
using EnumDriverCallback = int (*)(const Guid* guid, const char* description, const char* name,
                                   void* context);
using EnumModeCallback = int (*)(const SurfaceDesc* mode, void* context);
using EnumDeviceCallback = int (*)(const char* description, const char* name,
                                   const DeviceDesc7* desc, void* context);
using EnumPixelFormatCallback = int (*)(const PixelFormat* format, void* context);

class Clipper : public Object {
 public:
  virtual HResult SetWindow(uint32_t flags, WindowHandle window) = 0;
};

class Surface : public Object {
 public:
  virtual HResult GetSurfaceDesc(SurfaceDesc* out) = 0;
  virtual HResult GetPixelFormat(PixelFormat* out) = 0;
  // The rectangle (null = whole surface) is locked; out->surface points at its first pixel and
  // out->pitch is the row pitch. Rows run top-down.
  virtual HResult Lock(const Rect* rect, SurfaceDesc* out, uint32_t flags) = 0;
  virtual HResult Unlock(const Rect* rect) = 0;
  // Colour fill (blt::ColorFill with fx->fillColor) or a stretching copy from src.
  virtual HResult Blt(const Rect* destRect, Surface* src, const Rect* srcRect, uint32_t flags,
                      const BltFx* fx) = 0;
  virtual HResult Flip(Surface* target, uint32_t flags) = 0;
  // Mip sublevel (caps MipMap or caps2 MipMapSubLevel), cube face (caps2 face bit), back buffer
  // (caps BackBuffer) or z-buffer (caps ZBuffer).
  virtual HResult GetAttachedSurface(const SurfaceCaps& caps, Surface** out) = 0;
  virtual HResult AddAttachedSurface(Surface* surface) = 0;
  virtual HResult DeleteAttachedSurface(uint32_t flags, Surface* surface) = 0;
  virtual HResult SetClipper(Clipper* clipper) = 0;
  virtual HResult IsLost() = 0;
  virtual HResult Restore() = 0;
};

class VertexBuffer : public Object {
 public:
  virtual HResult Lock(uint32_t flags, void** data, uint32_t* size) = 0;
  virtual HResult Unlock() = 0;
  virtual HResult GetDesc(VertexBufferDesc* out) = 0;
};

class Device : public Object {
 public:
  virtual HResult GetCaps(DeviceDesc7* out) = 0;
  virtual HResult EnumTextureFormats(EnumPixelFormatCallback callback, void* context) = 0;
  virtual HResult BeginScene() = 0;
  virtual HResult EndScene() = 0;
  // Clears the viewport, or the given rectangles; flags from clear::.
  virtual HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t argb, float z,
                        uint32_t stencil) = 0;
  virtual HResult SetViewport(const Viewport& viewport) = 0;
  virtual HResult GetViewport(Viewport* out) = 0;
  virtual HResult SetTransform(uint32_t type, const Matrix& matrix) = 0;
  virtual HResult GetTransform(uint32_t type, Matrix* out) = 0;
  virtual HResult SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual HResult GetRenderState(uint32_t state, uint32_t* value) = 0;
  virtual HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual HResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
  // A null texture samples opaque white.
  virtual HResult SetTexture(uint32_t stage, Surface* texture) = 0;
  virtual HResult GetTexture(uint32_t stage, Surface** out) = 0;
  // Planes a, b, c, d in world space; points with a x + b y + c z + d >= 0 are kept.
  virtual HResult SetClipPlane(uint32_t index, const float plane[4]) = 0;
  virtual HResult GetClipPlane(uint32_t index, float plane[4]) = 0;
  virtual HResult DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices,
                                uint32_t vertexCount, uint32_t flags) = 0;
  virtual HResult DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices,
                                       uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, uint32_t flags) = 0;
  virtual HResult DrawPrimitiveVB(uint32_t type, VertexBuffer* buffer, uint32_t startVertex,
                                  uint32_t vertexCount, uint32_t flags) = 0;
  // Indices are relative to startVertex and must be below vertexCount.
  virtual HResult DrawIndexedPrimitiveVB(uint32_t type, VertexBuffer* buffer,
                                         uint32_t startVertex, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount,
                                         uint32_t flags) = 0;
  virtual HResult CreateStateBlock(uint32_t type, uint32_t* handle) = 0;
  virtual HResult ApplyStateBlock(uint32_t handle) = 0;
  virtual HResult CaptureStateBlock(uint32_t handle) = 0;
  virtual HResult DeleteStateBlock(uint32_t handle) = 0;
  virtual HResult SetRenderTarget(Surface* target, uint32_t flags) = 0;
  virtual HResult GetRenderTarget(Surface** out) = 0;
  virtual HResult PreLoad(Surface* texture) = 0;
  // devinfo::TextureManager into a TextureManagerInfo, devinfo::Texturing into a TexturingInfo.
  virtual HResult GetInfo(uint32_t id, void* data, uint32_t size) = 0;
};

class Direct3D : public Object {
 public:
  virtual HResult EnumDevices(EnumDeviceCallback callback, void* context) = 0;
  virtual HResult EnumZBufferFormats(const Guid& device, EnumPixelFormatCallback callback,
                                     void* context) = 0;
  virtual HResult CreateDevice(const Guid& device, Surface* renderTarget, Device** out) = 0;
  virtual HResult CreateVertexBuffer(const VertexBufferDesc& desc, VertexBuffer** out,
                                     uint32_t flags) = 0;
};

class DirectDraw : public Object {
 public:
  virtual HResult QueryDirect3D(Direct3D** out) = 0;
  virtual HResult GetCaps(DriverCaps* driver, DriverCaps* emulation) = 0;
  virtual HResult GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags) = 0;
  virtual HResult EnumDisplayModes(uint32_t flags, const SurfaceDesc* filter,
                                   EnumModeCallback callback, void* context) = 0;
  virtual HResult GetDisplayMode(SurfaceDesc* out) = 0;
  virtual HResult SetCooperativeLevel(WindowHandle window, uint32_t flags) = 0;
  virtual HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp,
                                 uint32_t refreshRate, uint32_t flags) = 0;
  virtual HResult RestoreDisplayMode() = 0;
  virtual HResult CreateSurface(const SurfaceDesc& desc, Surface** out) = 0;
  virtual HResult CreateClipper(uint32_t flags, Clipper** out) = 0;
  // kOk while the device may draw; a failure while it is lost and cannot be restored yet.
  virtual HResult TestCooperativeLevel() = 0;
  virtual HResult RestoreAllSurfaces() = 0;
};

// A whole implementation: the entry points that find drivers and open one.
class System {
 public:
  virtual ~System() = default;
  virtual HResult EnumerateDrivers(EnumDriverCallback callback, void* context,
                                   uint32_t flags) = 0;
  // driver null = the primary display driver.
  virtual HResult CreateDirectDraw(const Guid* driver, DirectDraw** out) = 0;
};

// The system in use: set by tests (the fake or headless GL); by default the OpenGL system on an
// SDL window, or headless when KORV_D3D_HEADLESS=1.
System* GetSystem();
// Null goes back to the default. Returns the system set before (null for the default).
System* SetSystem(System* system);

HResult DirectDrawEnumerateEx(EnumDriverCallback callback, void* context, uint32_t flags);
HResult DirectDrawCreateEx(const Guid* driver, DirectDraw** out);

// Lines the layer logs (the GL renderer at device creation, failures). The render layer routes
// them into its log; by default they go to stderr.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace d3d7
