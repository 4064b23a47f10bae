#pragma once
// The installer's skin: fonts, brushes, bitmaps and texts kept under names, the bevel of its buttons
// and boxes, and the pictures compiled into the program.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/image.h>

#include "installer/FileDecisions.h"

class wxDC;

namespace installer {

// The results of the named-resource operations, numbered as the system numbers them.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
// E_INVALIDARG: FileDecisions.h.
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);

// Font flags of AddFont.
constexpr unsigned kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeOut = 8, kFontAntialiased = 0x10;

// Colours as the system gives them (0x00BBGGRR).
namespace skin {
constexpr uint32_t kBlue = 0x903000;        // "blueBrush", the options' headings
constexpr uint32_t kDark = 0x993300;        // the dark brush and every bevel
constexpr uint32_t kLight = 0xFFE0D0;       // the light brush: edit fields, a checked box
constexpr uint32_t kText = 0xFFE5D5;        // a control's caption
constexpr uint32_t kFocusText = 0xFFE040;   // the caption of the control with the focus
constexpr uint32_t kShadowText = 0x7F726A;  // the grey of a disabled caption
constexpr uint32_t kStaticText = 0xFFFFFF;
constexpr uint32_t kLinkText = 0x007D7D;
wxColour Colour(uint32_t colorRef);
}  // namespace skin

struct SkinItem {
  enum Kind : uint8_t { Bitmap = 1, Font = 2, Brush = 3, Text = 5 };
  Kind kind = Text;
  std::unique_ptr<wxGDIObject> handle;  // kinds 1 to 3
  std::string text;                     // kind 5
};

// The named resources. The operations are virtual, in this order.
class SkinResources {
 public:
  virtual ~SkinResources();
  // 0 and the item, or E_FAIL and null.
  virtual HRESULT GetItem(const std::string& name, SkinItem** item);
  // The item's font, brush or bitmap, or null (also for a text).
  virtual wxGDIObject* GetHandle(const std::string& name);
  virtual HRESULT AddFont(const std::string& name, const std::string& face, int height, unsigned flags, SkinItem** item);
  // A string of the table (id up to 0xFFFF, at most 4096 characters) or a text of no table; copied.
  virtual HRESULT AddText(const std::string& name, uintptr_t idOrText, SkinItem** item);
  virtual HRESULT AddBrush(const std::string& name, uint32_t colorRef, SkinItem** item);
  // A picture of the program (id up to 0xFFFF) or a file (a name: a value above it).
  virtual HRESULT AddBitmap(const std::string& name, uintptr_t idOrFile, SkinItem** item);

  // Typed look-ups for the painters: an empty object when the name is missing.
  wxFont Font(const std::string& name);
  wxBrush Brush(const std::string& name);
  wxBitmap Bitmap(const std::string& name);
  size_t Count() const { return items_.size(); }

 private:
  HRESULT Put(const std::string& name, std::unique_ptr<SkinItem> item, SkinItem** out);
  std::map<std::string, std::unique_ptr<SkinItem>> items_;
};

// The resources of the program start, by name; the dark and light brushes of the program entry.
std::unique_ptr<SkinResources> CreateSkinResources();
// The skin of this run (null before the program entry made it).
SkinResources* Skin();
void SetSkin(SkinResources* skin);
const wxBrush& DarkBrush();
const wxBrush& LightBrush();

// Pictures compiled into the program: bitmaps 107, 111, 118-123, 129-131, icon 110, cursor 117.
// An invalid image for any other id.
wxImage ResourcePicture(int id);

// One line of a bevel: from (x1, y1) to (x2, y2), the end point excluded.
struct BevelLine {
  uint32_t colorRef;
  int x1, y1, x2, y2;
  bool operator==(const BevelLine&) const = default;
};
enum BevelType { kRaised = 1, kSunken = 2 };
uint32_t BevelLight(uint32_t colorRef);  // every channel halved plus 128
uint32_t BevelDark(uint32_t colorRef);   // every channel times 2 / 3
std::vector<BevelLine> BevelLines(int l, int t, int r, int b, uint32_t colorRef, int type);
void DrawBevel(wxDC& dc, int l, int t, int r, int b, uint32_t colorRef, int type);
void DrawBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y);
wxSize GetBitmapSize(const wxBitmap& bitmap);

}  // namespace installer
