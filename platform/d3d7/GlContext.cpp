/*
 * Opens one OpenGL 2.1 or later context per mode, through EGL without a surface or through SDL
 * with a hidden window, and gives the rest of the backend what it needs around it: capabilities,
 * stream memory for vertices, display modes, windows and presenting. Context::Get opens a context
 * on first request, and Open must succeed before the other methods have GL functions to call.
 * Drawing code asks StreamBegin for memory, fills it, and calls StreamEnd for the base to hand to
 * GL. Present copies a finished framebuffer into a real window by making the same context current
 * there.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/d3d7/GlInternal.h"

#if defined(__SANITIZE_ADDRESS__)
// The GL driver and its threads take blocks of dynamic TLS from the heap. The leak checker of the
// sanitizer runtime (GCC 12) reads the 16 bytes before a block that starts 16 bytes into a page as an
// old C library's record of the block's bounds; the allocator keeps its own chunk header there, and
// the checker's tracer dies scanning the nonsense range at exit ("Tracer caught signal 11"). Untracked,
// the blocks are not scanned, as they never are where that guess fails (the C library of today puts
// them anywhere in the heap); our code keeps nothing in them (its TLS is the program's own, static),
// and the leak check itself stays on.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace d3d7 {

namespace {
// Function-local storage, so the switch is initialised on first use whatever the order of static
// initialisation.
bool& ForceNoClipControl() {
  static bool on = false;
  return on;
}
}  // namespace

// Nothing copies the switch into a context: UseClipControl reads it afresh on each call.
void GlForceNoClipControl(bool on) { ForceNoClipControl() = on; }

namespace glimpl {

namespace {
// Both loaders share one signature, so Open can pick either and load the function table in one
// place.
void* EglProc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
void* SdlProc(const char* name) { return SDL_GL_GetProcAddress(name); }

// Stable 64-bit hash (FNV-1a) of the GL strings for the identifier's version and GUID.
uint64_t Hash(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  // Reading the characters as unsigned keeps bytes above 0x7F from sign-extending into the upper
  // bits of the hash.
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}
}  // namespace

// Each mode gets a single attempt. A failed Open leaves its slot null, and later calls return null
// at once instead of trying again. The static array owns the contexts, so callers must not delete
// the result.
Context* Context::Get(GlMode mode) {
  static std::unique_ptr<Context> contexts[2];
  static bool tried[2] = {false, false};
  int i = mode == GlMode::Headless ? 1 : 0;
  if (!tried[i]) {
    tried[i] = true;
    auto c = std::make_unique<Context>();
    if (c->Open(mode)) contexts[i] = std::move(c);
  }
  return contexts[i].get();
}

// Fills mode, the GL function table, info, the texture unit count and the stream set-up, in that
// order, since the later steps call through the table. False means the context is not usable, and
// Get then drops the object.
bool Context::Open(GlMode m) {
  mode = m;
  gl::Funcs::GetProc getProc;
  if (mode == GlMode::Headless) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay dpy = getPlatformDisplay
                         ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                         : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
      Log("d3d7: no surfaceless EGL display (error 0x%x)\n", eglGetError());
      return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
      Log("d3d7: EGL has no desktop OpenGL\n");
      eglTerminate(dpy);
      return false;
    }
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    // A context without a config is tried first, because no surface will ever need to match it.
    // Where the driver refuses that, a config able to do desktop OpenGL is chosen and the creation
    // repeated.
    EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (ctx == EGL_NO_CONTEXT) {
      const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
      EGLConfig config;
      EGLint n = 0;
      if (eglChooseConfig(dpy, want, &config, 1, &n) && n == 1)
        ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    }
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
      Log("d3d7: no surfaceless EGL OpenGL context (error 0x%x)\n", eglGetError());
      if (ctx != EGL_NO_CONTEXT) eglDestroyContext(dpy, ctx);
      eglTerminate(dpy);
      return false;
    }
    eglDisplay_ = dpy;
    eglContext_ = ctx;
    getProc = EglProc;
  } else {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Log("d3d7: SDL video not available: %s\n", SDL_GetError());
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth of its own: Present blits only colour into it.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // SDL ties context creation to a window. This one stays hidden and gives the context somewhere
    // to be current when no real window is available.
    SDL_Window* hidden = SDL_CreateWindow("d3d7", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = hidden ? SDL_GL_CreateContext(hidden) : nullptr;
    if (!ctx) {
      Log("d3d7: no OpenGL context through SDL: %s\n", SDL_GetError());
      if (hidden) SDL_DestroyWindow(hidden);
      return false;
    }
    hiddenWindow_ = hidden;
    sdlContext_ = ctx;
    getProc = SdlProc;
  }
  const char* missing = "";
  if (!gl.Load(getProc, &missing)) {
    Log("d3d7: OpenGL lacks %s\n", missing);
    return false;
  }
  // glGetString may return null, which std::string must not be built from, so null becomes an
  // empty string.
  auto str = [&](GLenum e) {
    const GLubyte* s = gl.glGetString(e);
    return std::string(s ? reinterpret_cast<const char*>(s) : "");
  };
  info.vendor = str(GL_VENDOR);
  info.renderer = str(GL_RENDERER);
  info.version = str(GL_VERSION);
  int major = 0, minor = 0;
  // Reads only the leading numbers: "4.6 ..." gives 4 and 6, compared below as 46. If nothing
  // parses, both stay 0 and the version test rejects the context.
  std::sscanf(info.version.c_str(), "%d.%d", &major, &minor);
  if (major * 10 + minor < 21) {
    Log("d3d7: OpenGL %s is older than 2.1\n", info.version.c_str());
    return false;
  }
  std::string ext = str(GL_EXTENSIONS);
  // A non-null pointer is not enough, since a loader can return an entry point for a function the
  // context does not support. The version or the extension must confirm it.
  info.clipControl = gl.glClipControl &&
                     (major * 10 + minor >= 45 || ext.find("GL_ARB_clip_control") != std::string::npos);
  // Kept within 1 to 8, because the device holds eight texture stages and indexes its arrays by
  // unit.
  gl.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  if (textureUnits < 1) textureUnits = 1;
  if (textureUnits > 8) textureUnits = 8;

  const uint32_t white = 0xFFFFFFFFu;
  gl.glGenTextures(1, &whiteTexture);
  gl.glBindTexture(GL_TEXTURE_2D, whiteTexture);
  // With the maximum level at 0 the single 1x1 image is a complete texture.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  if (gl.glMapBufferRange &&
      (major >= 3 || ext.find("GL_ARB_map_buffer_range") != std::string::npos))
    gl.glGenBuffers(kStreamBuffers, streamBuffers_);
  // Fences decide how StreamRenew recycles memory: with them it goes round the buffers, without
  // them it asks for new storage each time.
  streamRing_ = gl.glFenceSync && gl.glClientWaitSync && gl.glDeleteSync &&
                (major * 10 + minor >= 32 || ext.find("GL_ARB_sync") != std::string::npos);
  return true;
}

// Called when the current buffer cannot take `bytes` more. On return a buffer with room is bound
// to GL_ARRAY_BUFFER and the offset is back at 0.
void Context::StreamRenew(size_t bytes) {
  const bool ring = streamRing_ && streamSizes_[streamAt_] >= bytes;
  if (ring) {
    // The fence marks the end of the commands that read the buffer being left. When the ring comes
    // round to it again, waiting on that fence ensures GL has finished before the memory is
    // overwritten.
    streamFences_[streamAt_] = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    streamAt_ = (streamAt_ + 1) % kStreamBuffers;
    if (GLsync done = streamFences_[streamAt_]) {
      GLenum r;
      do r = gl.glClientWaitSync(done, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
      while (r == GL_TIMEOUT_EXPIRED);
      // The loop waits a second at a time and ends on any result but a timeout, a failed wait
      // included. The spent fence is deleted and cleared so it is not waited on twice.
      gl.glDeleteSync(done);
      streamFences_[streamAt_] = nullptr;
    }
  }
  gl.glBindBuffer(GL_ARRAY_BUFFER, streamBuffers_[streamAt_]);
  size_t& size = streamSizes_[streamAt_];
  if (!ring || size < bytes) {
    // First use, a draw larger than the buffer, or no fences: new storage. 4 MB holds many draws.
    size = std::max({size, bytes, size_t(4) << 20});
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
  }
  streamOffset_ = 0;
}

// Returns at least `bytes` of writable memory, to be followed by StreamEnd before GL reads it. The
// memory is a mapped range of a stream buffer where possible, otherwise a plain vector.
uint8_t* Context::StreamBegin(size_t bytes) {
  // Rounds up to a multiple of 64, so each block starts on a 64-byte boundary: 100 becomes 128,
  // and 128 stays 128.
  bytes = (bytes + 63) & ~size_t(63);
  streamMapped_ = false;
  if (streamBuffers_[0]) {
    if (streamOffset_ + bytes > streamSizes_[streamAt_])
      StreamRenew(bytes);
    else
      gl.glBindBuffer(GL_ARRAY_BUFFER, streamBuffers_[streamAt_]);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamBuffers_[streamAt_]);
    // Unsynchronized mapping skips GL's own wait for pending draws. That holds only because
    // offsets move forward within a buffer and StreamRenew waits or replaces the storage before
    // starting again at 0.
    void* p = gl.glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(streamOffset_), GLsizeiptr(bytes),
                                  GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                      GL_MAP_INVALIDATE_RANGE_BIT);
    if (p) {
      streamMapped_ = true;
      streamTaken_ = bytes;
      return static_cast<uint8_t*>(p);
    }
    // With a buffer still bound, GL would read the client pointers as offsets into it, so both
    // bindings are cleared before falling back.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  if (streamClient_.size() < bytes) streamClient_.resize(bytes);
  return streamClient_.data();
}

// Returns the base for GL's array pointers: the block's offset cast to a pointer when it lies in
// the bound buffer, or a real address for client memory. Callers add their own offsets to it
// either way.
const uint8_t* Context::StreamEnd() {
  if (!streamMapped_) return streamClient_.data();
  streamMapped_ = false;
  gl.glUnmapBuffer(GL_ARRAY_BUFFER);
  const size_t at = streamOffset_;
  streamOffset_ += streamTaken_;
  return reinterpret_cast<const uint8_t*>(uintptr_t(at));
}

bool Context::UseClipControl() const { return info.clipControl && !ForceNoClipControl(); }

DeviceIdentifier Context::Identifier() const {
  DeviceIdentifier id;
  std::snprintf(id.driver, sizeof id.driver, "%s", info.vendor.c_str());
  std::snprintf(id.description, sizeof id.description, "%s, OpenGL %s", info.renderer.c_str(),
                info.version.c_str());
  id.driverVersion = Hash(info.version);
  // The hash is split over the fields. For 0x1122334455667788, data1 is 0x11223344, data2 0x5566,
  // data3 0x7788 and deviceId 0x7788. data4 takes the version's hash, so a driver update alone
  // changes only that part of the GUID.
  uint64_t h = Hash(info.vendor + "|" + info.renderer);
  id.vendorId = uint32_t(Hash(info.vendor) & 0xFFFF);
  id.deviceId = uint32_t(h & 0xFFFF);
  id.deviceIdentifier.data1 = uint32_t(h >> 32);
  id.deviceIdentifier.data2 = uint16_t(h >> 16);
  id.deviceIdentifier.data3 = uint16_t(h);
  uint64_t v = id.driverVersion;
  std::memcpy(id.deviceIdentifier.data4, &v, 8);
  return id;
}

std::vector<standard::DisplayMode> Context::DisplayModes() {
  std::vector<standard::DisplayMode> modes = standard::BaseDisplayModes();
  if (mode != GlMode::Window) return modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    // Modes below 640x480 are left out. A refresh rate of 0 means SDL does not know it, and 60 is
    // reported instead.
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w < 640 || m.h < 480) continue;
    uint32_t refresh = m.refresh_rate > 0 ? uint32_t(m.refresh_rate) : 60;
    for (uint32_t bpp : {16u, 32u})
      standard::AddDisplayMode(&modes, {uint32_t(m.w), uint32_t(m.h), bpp, refresh});
  }
  return modes;
}

void Context::WindowSize(WindowHandle window, uint32_t* width, uint32_t* height) {
  *width = *height = 0;
  if (mode != GlMode::Window || !window) return;
  int w = 0, h = 0;
  // The drawable size is in pixels, which on a high-density display can differ from the window's
  // size, and the blit in Present needs pixels.
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
  *width = uint32_t(w > 0 ? w : 0);
  *height = uint32_t(h > 0 ? h : 0);
}

// Counts the call in every mode, but only a real window gets a picture.
void Context::Present(WindowHandle window, GLuint fbo, uint32_t width, uint32_t height) {
  ++presents;
  if (mode != GlMode::Window || !window) return;
  Touch();
  auto* win = static_cast<SDL_Window*>(window);
  if (SDL_GL_MakeCurrent(win, sdlContext_) != 0) {
    Log("d3d7: cannot draw into the window: %s\n", SDL_GetError());
    // Goes back to the hidden window so that the context is current somewhere for the GL calls
    // that follow.
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(hiddenWindow_), sdlContext_);
    return;
  }
  uint32_t ww, wh;
  WindowSize(window, &ww, &wh);
  // A blit obeys the scissor test, so a leftover rectangle would crop the picture.
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // our rows run top-down, the window's bottom-up
  gl.glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, GLint(wh), GLint(ww), 0,
                       GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(win);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Context::Finish() {
  FlushDraws();
  if (mode == GlMode::Window && SDL_GL_GetCurrentContext() != sdlContext_)
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(hiddenWindow_), sdlContext_);
  gl.glFinish();
}

bool Context::SetFullScreen(WindowHandle window, bool on, uint32_t width, uint32_t height,
                            uint32_t refresh) {
  // Without a window there is no mode to switch, which counts as success.
  if (mode != GlMode::Window || !window) return true;
  auto* win = static_cast<SDL_Window*>(window);
  if (on) {
    SDL_DisplayMode want{}, got{};
    want.w = int(width);
    want.h = int(height);
    want.refresh_rate = int(refresh);
    // SDL returns null when no mode is large enough. The closest mode found, not the requested
    // one, is used from here on.
    if (!SDL_GetClosestDisplayMode(0, &want, &got)) return false;
    if (SDL_SetWindowDisplayMode(win, &got) != 0) return false;
    // Without a window manager nothing answers the full-screen request: the window itself covers
    // the display at the mode it gives (the picture is stretched over it). With one, the request
    // decides, and this is the size the window comes back at.
    if (!(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN)) {
      SDL_Rect display{};
      if (SDL_GetDisplayBounds(0, &display) == 0) SDL_SetWindowPosition(win, display.x, display.y);
      SDL_SetWindowSize(win, got.w, got.h);
    }
    if (SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN) != 0) return false;
    // An exclusive full-screen window is the active one, on top.
    SDL_RaiseWindow(win);
    SDL_SetWindowInputFocus(win);
    return true;
  }
  return SDL_SetWindowFullscreen(win, 0) == 0;
}

Texture::~Texture() {
  // A name of 0 stands for an object that was not created.
  if (fbo) ctx->gl.glDeleteFramebuffers(1, &fbo);
  if (id) ctx->gl.glDeleteTextures(1, &id);
}

}  // namespace glimpl

// The first call constructs both systems. They are static, so the caller must not delete the
// pointer.
System* GlSystem(GlMode mode) {
  static glimpl::System window(GlMode::Window), headless(GlMode::Headless);
  return mode == GlMode::Headless ? &headless : &window;
}

WindowHandle GlCreateWindow(const char* title, uint32_t width, uint32_t height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  // The OpenGL flag is needed for Present to make the context current on this window.
  return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(width),
                          int(height), SDL_WINDOW_OPENGL);
}

void GlDestroyWindow(WindowHandle window) {
  if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

// Opens the context if this is the first request for the mode. `out` may be null to ask only
// whether the mode works.
bool QueryGlInfo(GlMode mode, GlInfo* out) {
  glimpl::Context* c = glimpl::Context::Get(mode);
  if (!c) return false;
  if (out) *out = c->info;
  return true;
}

}  // namespace d3d7
