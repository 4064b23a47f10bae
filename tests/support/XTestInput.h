#pragma once
// Real input on an X display of a test's own, through the XTest extension: clicks and typed keys as
// the display delivers them (grabs, focus and the toolkit's own handling included), and the place of
// a top-level window found by its title. Xlib and XTest are loaded at run time, so that the test
// needs neither their headers nor their macros; each call is false when they or the display are
// missing. The display puts each event kGapMs after the one before, as a person's hand does (a
// toolkit reads two quick clicks as one double click), and the program takes them in that order on
// the events' own times however late it comes to them: a test waits for what the input brings about.
#include <dlfcn.h>

#include <cstring>
#include <string>

namespace testsupport {

class XTestInput {
 public:
  explicit XTestInput(const std::string& display) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11_ || !xtst_) return;
    open_ = reinterpret_cast<Open>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<Close>(dlsym(x11_, "XCloseDisplay"));
    sync_ = reinterpret_cast<Sync>(dlsym(x11_, "XSync"));
    root_ = reinterpret_cast<Root>(dlsym(x11_, "XDefaultRootWindow"));
    tree_ = reinterpret_cast<Tree>(dlsym(x11_, "XQueryTree"));
    name_ = reinterpret_cast<Name>(dlsym(x11_, "XFetchName"));
    free_ = reinterpret_cast<Free>(dlsym(x11_, "XFree"));
    geometry_ = reinterpret_cast<Geometry>(dlsym(x11_, "XGetGeometry"));
    translate_ = reinterpret_cast<Translate>(dlsym(x11_, "XTranslateCoordinates"));
    keysym_ = reinterpret_cast<Keysym>(dlsym(x11_, "XStringToKeysym"));
    keycode_ = reinterpret_cast<Keycode>(dlsym(x11_, "XKeysymToKeycode"));
    button_ = reinterpret_cast<Button>(dlsym(xtst_, "XTestFakeButtonEvent"));
    motion_ = reinterpret_cast<Motion>(dlsym(xtst_, "XTestFakeMotionEvent"));
    key_ = reinterpret_cast<Key>(dlsym(xtst_, "XTestFakeKeyEvent"));
    // A window that goes while it is looked at must not end the test (Xlib's own handler exits).
    handler_ = reinterpret_cast<Handler>(dlsym(x11_, "XSetErrorHandler"));
    if (handler_) previous_ = handler_(&IgnoreError);
    if (open_ && close_ && sync_ && root_ && tree_ && name_ && free_ && geometry_ && translate_ && keysym_ && keycode_ &&
        button_ && motion_ && key_)
      dpy_ = open_(display.c_str());
  }
  ~XTestInput() {
    if (dpy_) close_(dpy_);
    if (handler_) handler_(previous_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  XTestInput(const XTestInput&) = delete;
  XTestInput& operator=(const XTestInput&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  static constexpr unsigned long kGapMs = 40;

  // A press and release of the left button where the pointer is.
  bool Click() {
    if (!dpy_) return false;
    for (int down : {1, 0}) {
      button_(dpy_, 1, down, kGapMs);
      sync_(dpy_, 0);
    }
    return true;
  }
  // The pointer to the screen point, then a click there.
  bool ClickAt(int x, int y) {
    if (!dpy_) return false;
    motion_(dpy_, -1, x, y, kGapMs);
    sync_(dpy_, 0);
    return Click();
  }
  // Each character's key pressed and released (letters, digits and '-').
  bool Type(const std::string& text) {
    if (!dpy_) return false;
    for (char c : text) {
      const char name[2] = {c, 0};
      const unsigned code = keycode_(dpy_, keysym_(c == '-' ? "minus" : name));
      if (code == 0) return false;
      for (int down : {1, 0}) {
        key_(dpy_, code, down, kGapMs);
        sync_(dpy_, 0);
      }
    }
    return true;
  }
  // The screen rectangle of the first window whose title holds the text; false while there is none.
  bool FindWindow(const std::string& title, int* x, int* y, int* width, int* height) {
    if (!dpy_) return false;
    const unsigned long found = Find(root_(dpy_), title);
    if (!found) return false;
    unsigned long root = 0, child = 0;
    int gx = 0, gy = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!geometry_(dpy_, found, &root, &gx, &gy, &w, &h, &border, &depth) ||
        !translate_(dpy_, found, root, 0, 0, x, y, &child))
      return false;
    *width = int(w);
    *height = int(h);
    return w > 1 && h > 1;
  }

 private:
  using Open = void* (*)(const char*);
  using Close = int (*)(void*);
  using Sync = int (*)(void*, int);
  using Root = unsigned long (*)(void*);
  using Tree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*);
  using Name = int (*)(void*, unsigned long, char**);
  using Free = int (*)(void*);
  using Geometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  using Translate = int (*)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
  using Keysym = unsigned long (*)(const char*);
  using Keycode = unsigned char (*)(void*, unsigned long);
  using Button = int (*)(void*, unsigned, int, unsigned long);
  using Motion = int (*)(void*, int, int, int, unsigned long);
  using Key = int (*)(void*, unsigned, int, unsigned long);
  using ErrorHandler = int (*)(void*, void*);
  using Handler = ErrorHandler (*)(ErrorHandler);

  static int IgnoreError(void*, void*) { return 0; }

  unsigned long Find(unsigned long under, const std::string& title) {
    char* name = nullptr;
    if (name_(dpy_, under, &name) && name) {
      const bool titled = std::strstr(name, title.c_str()) != nullptr;
      free_(name);
      if (titled) return under;
    }
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    unsigned long found = 0;
    if (tree_(dpy_, under, &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) found = Find(children[i], title);
      if (children) free_(children);
    }
    return found;
  }

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* dpy_ = nullptr;
  Open open_ = nullptr;
  Close close_ = nullptr;
  Sync sync_ = nullptr;
  Root root_ = nullptr;
  Tree tree_ = nullptr;
  Name name_ = nullptr;
  Free free_ = nullptr;
  Geometry geometry_ = nullptr;
  Translate translate_ = nullptr;
  Keysym keysym_ = nullptr;
  Keycode keycode_ = nullptr;
  Button button_ = nullptr;
  Motion motion_ = nullptr;
  Key key_ = nullptr;
  Handler handler_ = nullptr;
  ErrorHandler previous_ = nullptr;
};

}  // namespace testsupport
