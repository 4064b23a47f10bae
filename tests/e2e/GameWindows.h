#pragma once
// The game's window on an X display, for the tests that run the program: finding it, its picture
// and clicks through the XTest extension.
#include <dlfcn.h>
#include <sys/types.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace e2ewin {

// The window process `pid` shows on the X display (its _NET_WM_PID), with `title` in its title
// (the game's, or the setup sheet's "Setup"); 0 when there is none. Other runs of the game may share
// the display.
inline Window FindGameWindow(Display* dpy, Window under, pid_t pid, const char* title = "Korvane") {
  char* name = nullptr;
  if (XFetchName(dpy, under, &name) && name) {
    const bool titled = std::strstr(name, title) != nullptr;
    XFree(name);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", True);
    bool ours = false;
    if (titled && pidAtom &&
        XGetWindowProperty(dpy, under, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data) ==
            Success &&
        data) {
      ours = format == 32 && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
    }
    if (ours) return under;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(dpy, under, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindGameWindow(dpy, children[i], pid, title);
    if (children) XFree(children);
  }
  return found;
}

// A window of another run may go at any time: its errors must not end the test (Xlib's own
// handler exits the process and leaves the game running).
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The game window's client area as ARGB pixels, rows top-down; empty when it cannot be read.
inline std::vector<uint32_t> GrabWindow(Display* dpy, Window win, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable) return {};
  XImage* img = XGetImage(dpy, win, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return {};
  std::vector<uint32_t> px(size_t(a.width) * size_t(a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const uint32_t r = uint32_t((p & img->red_mask) * 255 / img->red_mask);
      const uint32_t g = uint32_t((p & img->green_mask) * 255 / img->green_mask);
      const uint32_t b = uint32_t((p & img->blue_mask) * 255 / img->blue_mask);
      px[size_t(y) * size_t(a.width) + size_t(x)] = 0xff000000u | r << 16 | g << 8 | b;
    }
  XDestroyImage(img);
  *width = a.width;
  *height = a.height;
  return px;
}

// Where the window's client area lies on the screen, and whether it is shown.
struct ScreenPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};
inline ScreenPlace PlaceOnScreen(Display* dpy, Window win) {
  ScreenPlace p;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a)) return p;
  Window child = 0;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &p.x, &p.y, &child);
  p.width = a.width;
  p.height = a.height;
  p.viewable = a.map_state == IsViewable;
  return p;
}

// The first 32-bit item of a window's property; false when the window has none.
inline bool FirstItem(Display* dpy, Window win, const char* property, Atom type, unsigned long* out) {
  const Atom name = XInternAtom(dpy, property, True);
  Atom got = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  if (!name || XGetWindowProperty(dpy, win, name, 0, 1, False, type, &got, &format, &items, &left, &data) != Success ||
      !data)
    return false;
  const bool ok = format == 32 && items >= 1;
  if (ok) *out = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return ok;
}

// The window manager's mark of a minimised window (WM_STATE IconicState).
inline bool Iconic(Display* dpy, Window win) {
  unsigned long state = 0;
  return FirstItem(dpy, win, "WM_STATE", AnyPropertyType, &state) && state == 3;
}

// A window manager runs on the display (it marks the root window as the EWMH asks).
inline bool WindowManagerRunning(Display* dpy) {
  unsigned long check = 0;
  return FirstItem(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check);
}

// Mouse clicks through the XTest extension, loaded at run time.
struct XTestMouse {
  using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
  using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
  void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  FakeMotion motion = lib ? reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent")) : nullptr;
  FakeButton button = lib ? reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
  ~XTestMouse() {
    if (lib) dlclose(lib);
  }
  void Click(Display* dpy, Window win, int x, int y) {
    XRaiseWindow(dpy, win);
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, x, y);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    button(dpy, 1, True, 0);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    button(dpy, 1, False, 0);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

// Asks the window to close, as its close button does.
inline void CloseWindow(Display* dpy, Window win) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = win;
  close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  XSendEvent(dpy, win, False, NoEventMask, &close);
  XSync(dpy, False);
}

}  // namespace e2ewin
