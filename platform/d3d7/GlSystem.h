#pragma once
// The OpenGL system of the layer. Window: a GL 2.1 compatibility context through SDL, presenting
// into the SDL window given to SetCooperativeLevel (created with SDL_WINDOW_OPENGL). Headless: an
// EGL surfaceless context (Mesa llvmpipe in CI), no window; Flip and presents only count. Either
// way the device draws into a framebuffer object, so pictures are the same.
#include <string>

#include "platform/d3d7/D3d7.h"

namespace d3d7 {

enum class GlMode { Window, Headless };

// One per mode for the whole process; the context is made on first use.
System* GlSystem(GlMode mode);

struct GlInfo {
  std::string vendor, renderer, version;
  bool clipControl = false;  // zero-to-one depth and upper-left origin done by GL itself
};
// Opens the context when needed. False (and a log line) when no GL context can be made.
bool QueryGlInfo(GlMode mode, GlInfo* out);

// A window the window mode can draw into (SDL, OpenGL-capable), shown; null without a display.
// The application's own main window must likewise be created with SDL_WINDOW_OPENGL.
WindowHandle GlCreateWindow(const char* title, uint32_t width, uint32_t height);
void GlDestroyWindow(WindowHandle window);

// Tests: draw without glClipControl, folding the depth range and the row order into the
// projection instead, as on a GL without it.
void GlForceNoClipControl(bool on);

}  // namespace d3d7
