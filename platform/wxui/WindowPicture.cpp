// Pictures of windows, colours and dialog units: the toolkit's side of Wxui.h.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include "platform/wxui/Wxui.h"

namespace wxui {

bool CaptureWindow(wxWindow* window, const std::string& pngPath) {
  wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
  if (!top || !top->IsShown()) return false;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The screen, not the window: what the web view draws is only there.
  const wxRect r = top->GetScreenRect();
  if (r.width <= 0 || r.height <= 0) return false;
  // Read from the X server each time: the toolkit's screen context gives the first picture again.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XImage* shot = XGetImage(display, DefaultRootWindow(display), r.x, r.y, unsigned(r.width), unsigned(r.height), AllPlanes, ZPixmap);
  if (!shot) {
    XCloseDisplay(display);
    return false;
  }
  wxImage image(r.width, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const unsigned long p = XGetPixel(shot, x, y);
      image.SetRGB(x, y, (p & shot->red_mask) >> 16, (p & shot->green_mask) >> 8, p & shot->blue_mask);
    }
  XDestroyImage(shot);
  XCloseDisplay(display);
  return image.SaveFile(wxString::FromUTF8(pngPath), wxBITMAP_TYPE_PNG);
}

wxColour ColourFromRef(uint32_t colorRef) {
  const Rgb c = FromColorRef(colorRef);
  return wxColour(c.r, c.g, c.b);
}

uint32_t RefFromColour(const wxColour& colour) { return ToColorRef(Rgb{colour.Red(), colour.Green(), colour.Blue()}); }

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
