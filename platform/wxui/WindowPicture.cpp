// Pictures of windows, colours and dialog units: the toolkit's side of Wxui.h.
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
  wxBitmap bitmap(r.width, r.height, 24);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  return bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(pngPath), wxBITMAP_TYPE_PNG);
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
