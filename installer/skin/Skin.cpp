/*
 * Builds and keeps the look of the installer's windows. CreateSkinResources fills a SkinResources
 * with fonts, brushes and bitmaps under fixed names, and painters fetch them by name through
 * Skin(), getting a fallback when a name is missing. The bitmaps come from ResourcePicture, which
 * draws them in memory from plates, strips and the same bevel that DrawBevel paints on a window.
 * Colours travel as 0x00BBGGRR numbers and become wxColour in skin::Colour.
 */
#include "installer/skin/Skin.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/log.h>

#include "installer/Strings.h"

namespace installer {

namespace skin {
// Red is the lowest byte: 0x993300 gives red 0x00, green 0x33 and blue 0x99.
wxColour Colour(uint32_t ref) { return wxColour(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }
}  // namespace skin

namespace {

// Not owned; the unique_ptr in InstallerMain holds the object.
SkinResources* gSkin = nullptr;

constexpr size_t kMaxText = 4096;

}  // namespace

SkinResources::~SkinResources() = default;

// Takes ownership of the item. A name already in use gets the new item and the old one is deleted,
// so pointers obtained earlier for that name become invalid. out may be null.
HRESULT SkinResources::Put(const std::string& name, std::unique_ptr<SkinItem> item, SkinItem** out) {
  SkinItem* raw = item.get();
  items_[name] = std::move(item);
  if (out) *out = raw;
  return S_OK;
}

// The item still belongs to the map; callers must not delete it. A null item pointer turns the
// call into a plain test for the name.
HRESULT SkinResources::GetItem(const std::string& name, SkinItem** item) {
  const auto it = items_.find(name);
  if (it == items_.end()) {
    if (item) *item = nullptr;
    return E_FAIL;
  }
  if (item) *item = it->second.get();
  return S_OK;
}

wxGDIObject* SkinResources::GetHandle(const std::string& name) {
  SkinItem* item = nullptr;
  return GetItem(name, &item) == S_OK ? item->handle.get() : nullptr;
}

HRESULT SkinResources::AddFont(const std::string& name, const std::string& face, int height, unsigned flags,
                               SkinItem** item) {
  // Fonts and texts insist on an item pointer, whereas AddBrush and AddBitmap accept null because
  // Put checks it.
  if (!item) return E_INVALIDARG;
  // A negative height is the characters' height in pixels.
  wxFontInfo info(wxSize(0, height < 0 ? -height : height));
  // Width 0 above leaves the width to the font. With height -10 the font is 10 pixels high, and a
  // positive 10 gives the same.
  info.FaceName(wxString::FromUTF8(face)).Bold(flags & kFontBold).Italic(flags & kFontItalic);
  info.Underlined(flags & kFontUnderline).Strikethrough(flags & kFontStrikeOut);
  auto font = std::make_unique<wxFont>(info);
  if (!font->IsOk()) return E_OUTOFMEMORY;
  auto entry = std::make_unique<SkinItem>();
  entry->kind = SkinItem::Font;
  entry->handle = std::move(font);
  return Put(name, std::move(entry), item);
}

HRESULT SkinResources::AddText(const std::string& name, uintptr_t idOrText, SkinItem** item) {
  if (!item) return E_INVALIDARG;
  auto entry = std::make_unique<SkinItem>();
  entry->kind = SkinItem::Text;
  // One parameter carries two things: a value up to 0xFFFF is a table number, anything above it
  // the address of a zero-terminated text. So 26 loads "Cancel" or "Abbrechen". The copy into
  // entry->text is needed because LoadText reuses its buffer.
  entry->text = idOrText <= 0xFFFF ? LoadText(int(idOrText)) : reinterpret_cast<const char*>(idOrText);
  if (entry->text.size() > kMaxText) entry->text.resize(kMaxText);
  return Put(name, std::move(entry), item);
}

HRESULT SkinResources::AddBrush(const std::string& name, uint32_t colorRef, SkinItem** item) {
  auto brush = std::make_unique<wxBrush>(skin::Colour(colorRef));
  if (!brush->IsOk()) return E_FAIL;
  auto entry = std::make_unique<SkinItem>();
  entry->kind = SkinItem::Brush;
  entry->handle = std::move(brush);
  return Put(name, std::move(entry), item);
}

HRESULT SkinResources::AddBitmap(const std::string& name, uintptr_t idOrFile, SkinItem** item) {
  wxImage image;
  // The same split as in AddText: small values are picture numbers, larger ones the address of a
  // file name in UTF-8.
  if (idOrFile <= 0xFFFF) {
    image = ResourcePicture(int(idOrFile));
  } else {
    wxInitAllImageHandlers();
    // Silences wx's own error messages until the end of this block; a file that cannot be loaded
    // is reported by E_FAIL alone.
    wxLogNull quiet;
    image.LoadFile(wxString::FromUTF8(reinterpret_cast<const char*>(idOrFile)));
  }
  if (!image.IsOk()) return E_FAIL;
  auto entry = std::make_unique<SkinItem>();
  entry->kind = SkinItem::Bitmap;
  entry->handle = std::make_unique<wxBitmap>(image, 24);
  return Put(name, std::move(entry), item);
}

wxFont SkinResources::Font(const std::string& name) {
  // The cast gives null both for a missing name and for an item of another kind, so either case
  // falls back to the normal font. The result is a copy and stays usable after the item is
  // replaced.
  auto* f = dynamic_cast<wxFont*>(GetHandle(name));
  return f ? *f : *wxNORMAL_FONT;
}

wxBrush SkinResources::Brush(const std::string& name) {
  auto* b = dynamic_cast<wxBrush*>(GetHandle(name));
  return b ? *b : *wxBLACK_BRUSH;
}

wxBitmap SkinResources::Bitmap(const std::string& name) {
  auto* b = dynamic_cast<wxBitmap*>(GetHandle(name));
  return b ? *b : wxBitmap();
}

std::unique_ptr<SkinResources> CreateSkinResources() {
  auto s = std::make_unique<SkinResources>();
  // Passed because AddFont refuses null; its value is not used. A resource that cannot be made is
  // left out, and look-ups of its name then return their fallback.
  SkinItem* item = nullptr;
  s->AddBrush("blueBrush", skin::kBlue, &item);
  s->AddFont("textFont", "Verdana", -10, 0, &item);
  s->AddFont("textFontBold", "Verdana", -10, kFontBold, &item);
  s->AddFont("editFont", "Verdana", -12, 0, &item);
  s->AddFont("titleFont", "Arial", -14, kFontBold | kFontItalic | kFontAntialiased, &item);
  const struct {
    const char* name;
    int id;
  } bitmaps[] = {{"bitmapTitle", 111},      {"bitmapLogo", 107},         {"bitmapTopLeft", 119},
                 {"bitmapTopRight", 118},   {"bitmapTopLeftFill", 121},  {"bitmapTopRightFill", 120},
                 {"bitmapRight", 122},      {"bitmapLeft", 123},         {"bitmapBottomLeft", 130},
                 {"bitmapBottomRight", 129}, {"bitmapBottom", 131}};
  for (const auto& b : bitmaps) s->AddBitmap(b.name, uintptr_t(b.id), &item);
  return s;
}

SkinResources* Skin() { return gSkin; }
void SetSkin(SkinResources* skin) { gSkin = skin; }

const wxBrush& DarkBrush() {
  // Made at the first call and kept until the program ends, so the reference stays valid.
  static const wxBrush brush(skin::Colour(skin::kDark));
  return brush;
}

const wxBrush& LightBrush() {
  static const wxBrush brush(skin::Colour(skin::kLight));
  return brush;
}

uint32_t BevelLight(uint32_t c) {
  // The result cannot exceed a byte: 255 / 2 + 128 is 255. For 0x993300 the channels 0, 51 and 153
  // become 128, 153 and 204, which is 0xCC9980.
  const uint32_t r = (c & 0xFF) / 2 + 128, g = ((c >> 8) & 0xFF) / 2 + 128, b = ((c >> 16) & 0xFF) / 2 + 128;
  return r | g << 8 | b << 16;
}

uint32_t BevelDark(uint32_t c) {
  // Multiplied before dividing so that the integer division loses little: 51 gives 34 and 153
  // gives 102, so 0x993300 becomes 0x662200.
  const uint32_t r = (c & 0xFF) * 2 / 3, g = ((c >> 8) & 0xFF) * 2 / 3, b = ((c >> 16) & 0xFF) * 2 / 3;
  return r | g << 8 | b << 16;
}

// r and b lie just outside the box, so its last column is r - 1 and its last row b - 1. Raised
// puts light on the left and top with dark and black on the right and bottom; any other type swaps
// the sides. For a raised box 0, 0, 40, 28 the last line is black along row 27 from x 0 to 39 and
// covers the corner.
std::vector<BevelLine> BevelLines(int l, int t, int r, int b, uint32_t c, int type) {
  const uint32_t light = BevelLight(c), dark = BevelDark(c), black = 0;
  if (type == kRaised)
    return {{light, l, t, l, b - 1},         {light, l, t, r - 1, t},         {dark, l + 1, b - 2, r - 1, b - 2},
            {dark, r - 2, t + 1, r - 2, b - 1}, {black, r - 1, t, r - 1, b - 1}, {black, l, b - 1, r, b - 1}};
  return {{light, r - 1, t, r - 1, b},         {light, l, b - 1, r - 1, b - 1}, {dark, l + 1, t + 1, r - 2, t + 1},
          {dark, l + 1, t + 1, l + 1, b - 2}, {black, l, t, r - 1, t},         {black, l, t, l, b - 1}};
}

void DrawBevel(wxDC& dc, int l, int t, int r, int b, uint32_t colorRef, int type) {
  // Every line is straight; drawn as a one-pixel rectangle so that no pen or antialiasing adds a pixel.
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (const BevelLine& line : BevelLines(l, t, r, b, colorRef, type)) {
    dc.SetBrush(wxBrush(skin::Colour(line.colorRef)));
    if (line.y1 == line.y2) {
      const int x = std::min(line.x1, line.x2), w = std::abs(line.x2 - line.x1);
      // The start point is drawn and the end point is not, in either direction. From 2 to 5 the
      // pixels are 2, 3 and 4; from 5 to 2 they are 5, 4 and 3, hence the x + 1. Lines of length
      // zero are skipped.
      if (w > 0) dc.DrawRectangle(line.x1 <= line.x2 ? x : x + 1, line.y1, w, 1);
    } else {
      const int y = std::min(line.y1, line.y2), h = std::abs(line.y2 - line.y1);
      if (h > 0) dc.DrawRectangle(line.x1, line.y1 <= line.y2 ? y : y + 1, 1, h);
    }
  }
}

void DrawBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y) {
  // A missing bitmap arrives here as an invalid one and is passed over.
  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, x, y, false);
}

wxSize GetBitmapSize(const wxBitmap& bitmap) { return bitmap.IsOk() ? bitmap.GetSize() : wxSize(0, 0); }

// The placeholder artwork: blue plates with the bevel's colours.
namespace {

wxImage Plate(int w, int h, bool bevel, const char* caption = nullptr, int bevelType = kRaised) {
  wxBitmap bitmap(w, h, 24);
  {
    // The inner block ends the DC's life, which releases the bitmap before ConvertToImage reads
    // it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(skin::Colour(skin::kDark)));
    dc.Clear();
    if (bevel) DrawBevel(dc, 0, 0, w, h, skin::kDark, bevelType);
    if (caption) {
      dc.SetFont(wxFontInfo(wxSize(0, 14)).FaceName("Arial").Bold().Italic());
      dc.SetTextForeground(skin::Colour(skin::kLight));
      const wxSize size = dc.GetTextExtent(caption);
      dc.DrawText(caption, (w - size.x) / 2, (h - size.y) / 2);
    }
  }
  return bitmap.ConvertToImage();
}

// A strip of the frame: dark blue with a light line on the side that faces outwards.
wxImage Strip(int w, int h, int lightX, int lightY) {
  wxImage image(w, h);
  const wxColour dark = skin::Colour(skin::kDark), light = skin::Colour(BevelLight(skin::kDark));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // lightX is a column and lightY a row, with -1 for none: Strip(8, 28, -1, 0) lights the top
      // row, Strip(8, 8, 7, -1) the right column.
      const bool edge = (lightX >= 0 && x == lightX) || (lightY >= 0 && y == lightY);
      const wxColour& c = edge ? light : dark;
      image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
    }
  return image;
}

}  // namespace

wxImage ResourcePicture(int id) {
  switch (id) {
    case 107: {  // the logo: a tall plate with a diamond
      wxImage image = Plate(40, 100, true);
      const wxColour light = skin::Colour(skin::kLight);
      // The diamond is centred at (20, 50). The factor 40 / 24 scales its width to its height: at
      // x = 8 the distance 12 gives 480 / 24 = 20, just inside the limit, as is y = 30 on the
      // middle column.
      for (int y = 30; y < 70; ++y)
        for (int x = 8; x < 32; ++x)
          if (std::abs(x - 20) * 40 / 24 + std::abs(y - 50) <= 20) image.SetRGB(x, y, light.Red(), light.Green(), light.Blue());
      return image;
    }
    case 111: return Plate(180, 28, true, "INSTALLATION");
    case 118:
    case 119: return Plate(40, 28, true);
    case 120:
    case 121: return Strip(8, 28, -1, 0);
    case 122: return Strip(8, 8, 7, -1);
    case 123: return Strip(8, 8, 0, -1);
    case 129:
    case 130: return Plate(16, 8, true);
    case 131: return Strip(8, 8, -1, 7);
    case 110: return Plate(32, 32, true, "H");  // the icon
    case 117: {  // the link's cursor: a light arrow on transparent black
      wxImage image(32, 32);
      // A new wxImage starts out black, so every pixel the loop leaves alone becomes transparent.
      image.SetMaskColour(0, 0, 0);
      // Row y gets y / 2 + 1 pixels from the left edge, from one at the tip to eight in row 15.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= y / 2; ++x) image.SetRGB(x, y, 0xFF, 0xE0, 0xD0);
      // The hotspot is the arrow's tip, the top left pixel.
      image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
      image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
      return image;
    }
    // AddBitmap turns this invalid image into E_FAIL.
    default: return wxImage();
  }
}

}  // namespace installer
