// Pictures of windows, colours and dialog units: the toolkit's side of Wxui.h.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include <vector>

#include "platform/wxui/Wxui.h"

namespace wxui {

namespace {

// The screen's pixels (0xRRGGBB) in the rectangle, read from the X server each time: the toolkit's
// screen context gives the first picture again. The screen, not a window: what the web view draws
// is only there.
bool ReadScreen(const wxRect& r, std::vector<uint32_t>* rgb) {
  // An empty rectangle is what TopRect returns for a null or hidden window, so those cases end
  // here as a failed read.
  if (r.width <= 0 || r.height <= 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XImage* shot = nullptr;
  XWindowAttributes screen;
  // The rectangle must lie wholly on the screen. XGetImage answers one that reaches outside with
  // an X error, and Xlib's default handler for that ends the program. A window partly off the
  // screen therefore cannot be pictured.
  if (XGetWindowAttributes(display, DefaultRootWindow(display), &screen) && r.x >= 0 && r.y >= 0 &&
      r.x + r.width <= screen.width && r.y + r.height <= screen.height)
    shot = XGetImage(display, DefaultRootWindow(display), r.x, r.y, unsigned(r.width), unsigned(r.height), AllPlanes, ZPixmap);
  if (shot) {
    rgb->resize(size_t(r.width) * size_t(r.height));
    // Keeps only the colour bits, since the unused high byte of a 32-bit pixel may hold anything
    // and would upset comparisons. With masks 0xFF0000, 0xFF00 and 0xFF the result is 0xRRGGBB.
    const unsigned long mask = shot->red_mask | shot->green_mask | shot->blue_mask;
    // Rows follow one another without padding: in a rectangle 100 wide, the point (3, 2) is at
    // index 203.
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) (*rgb)[size_t(y) * size_t(r.width) + size_t(x)] = uint32_t(XGetPixel(shot, x, y) & mask);
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return shot != nullptr;
}

// The rectangle of the window's top-level window on the screen; empty when it is not shown.
wxRect TopRect(wxWindow* window) {
  wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
  return top && top->IsShown() ? top->GetScreenRect() : wxRect();
}

bool WritePicture(const wxRect& r, const std::vector<uint32_t>& rgb, const std::string& pngPath) {
  // SaveFile needs a PNG handler. The test avoids adding a second one on later calls; wxImage owns
  // the handler once it is added.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxImage image(r.width, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint32_t p = rgb[size_t(y) * size_t(r.width) + size_t(x)];
      // The shifts bind tighter than &, so 0x336699 splits into 0x33, 0x66 and 0x99.
      image.SetRGB(x, y, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }
  return image.SaveFile(wxString::FromUTF8(pngPath), wxBITMAP_TYPE_PNG);
}

}  // namespace

bool CaptureWindow(wxWindow* window, const std::string& pngPath) {
  const wxRect r = TopRect(window);
  std::vector<uint32_t> rgb;
  return ReadScreen(r, &rgb) && WritePicture(r, rgb, pngPath);
}

// The colour test and the file use the same pixels, so a written picture does show the colour even
// if the screen has changed since. The point is in screen coordinates: with the window at (100,
// 50) and 200 wide, (103, 52) is index 2 * 200 + 3 = 403. When the screen cannot be read, *seen is
// left as it was.
int CaptureWindowShowing(wxWindow* window, const wxPoint& at, uint32_t colour, const std::string& pngPath, uint32_t* seen) {
  const wxRect r = TopRect(window);
  std::vector<uint32_t> rgb;
  if (!ReadScreen(r, &rgb)) return -1;
  *seen = 0xFFFFFFFFu;
  // A point outside the window leaves *seen at 0xFFFFFFFF, which no 0xRRGGBB colour equals.
  if (!r.Contains(at)) return 0;
  *seen = rgb[size_t(at.y - r.y) * size_t(r.width) + size_t(at.x - r.x)];
  if (*seen != colour) return 0;
  return WritePicture(r, rgb, pngPath) ? 1 : -1;
}

bool ScreenPixel(int x, int y, uint32_t* rgb) {
  std::vector<uint32_t> one;
  if (!ReadScreen(wxRect(x, y, 1, 1), &one)) return false;
  *rgb = one[0];
  return true;
}

// Counts exact matches only, so the blended edge pixels of smoothed text do not count.
int CountColour(wxWindow* window, uint32_t rgb) {
  std::vector<uint32_t> pixels;
  if (!ReadScreen(TopRect(window), &pixels)) return -1;
  int n = 0;
  for (uint32_t p : pixels) n += p == rgb;
  return n;
}

wxColour ColourFromRef(uint32_t colorRef) {
  const Rgb c = FromColorRef(colorRef);
  return wxColour(c.r, c.g, c.b);
}

uint32_t RefFromColour(const wxColour& colour) { return ToColorRef(Rgb{colour.Red(), colour.Green(), colour.Blue()}); }

// Measures on a screen context, so no window is needed. The width passed on is that of all 52
// letters together; the height is that of the one line.
DialogBase DialogBaseOf(const wxFont& font) {
  wxScreenDC dc;
  dc.SetFont(font);
  wxCoord w = 0, h = 0;
  dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
  DialogBase base;
  base.x = AverageCharWidth(w);
  base.y = h;
  return base;
}

wxRect DialogRectToPixels(const DialogBase& base, int x, int y, int width, int height) {
  const DialogRect p = DialogToPixels(base, DialogRect{x, y, width, height});
  return wxRect(p.x, p.y, p.width, p.height);
}

}  // namespace wxui
