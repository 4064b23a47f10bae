#pragma once
// Skin layout files (".def"): which texels of which skin textures are drawn where, plus the HUD
// colours of "colors.def".
#include <cstdint>
#include <list>

#include "gui/GuiWidget.h"

struct LayoutSprite {
  TextureSlot texture = -1;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // texels
  int dx = 0, dy = 0;                  // offset from the widget that draws the layout
};

// Lines: "#" comments; "name x y" keyword lines (shift, gfx_shift, area); "texture x y w h dx dy"
// sprite lines. Any other field count is ignored.
class SpriteLayout {
 public:
  // Appends the sprites of dir\name; the number of sprite lines, or -1 when the file cannot be read
  // or is empty (the layout then stays as it was).
  int Load(const char* dir, const char* name);
  int Draw(const GuiWidget* widget, uint32_t argb, int x, int y) const;
  void AddSprite(const char* dir, const char* name, int x0, int x1, int y0, int y1, int dx, int dy);
  void Free() { sprites_.clear(); }
  // In file order; the list keeps its elements in place, so callers may hold on to a sprite.
  const std::list<LayoutSprite>& Sprites() const { return sprites_; }
  std::list<LayoutSprite>& Sprites() { return sprites_; }
  LayoutSprite* GetFirstSprite() { return sprites_.empty() ? nullptr : &sprites_.front(); }
  // Smallest dx, largest dx + w, smallest dy, largest dy + h; 100000, -100000, 100000, -100000
  // without sprites.
  void GetBounds(int* minX, int* maxX, int* minY, int* maxY) const;
  void GetShift(int* x, int* y) const { *x = shiftX_, *y = shiftY_; }
  void GetGfxShift(int* x, int* y) const { *x = gfxShiftX_, *y = gfxShiftY_; }
  void GetArea(int* w, int* h) const { *w = areaW_, *h = areaH_; }

 private:
  std::list<LayoutSprite> sprites_;
  int shiftX_ = 0, shiftY_ = 0, gfxShiftX_ = 0, gfxShiftY_ = 0, areaW_ = 256, areaH_ = 420;
};

enum HudColor {
  kEntityTypeColor = 0,
  kEntityNameColor,
  kEntityParamColor,
  kEntityIconsColor,
  kTimerColorActive,
  kTimerColorPassive,
  kHudColorCount
};
// The six HUD colours (ARGB) of the current skin.
uint32_t* theHudColors();
// Sets the defaults, then reads "colors.def" of the skin directory when there is one: a key and
// red, green and blue; numbers are clamped to 0-255, a missing one reads 0.
void LoadSkinColors();

// Cell n of the lower half of an 8 x 8 grid on the texture (column n / 4, row 4 + n mod 4) as an
// 8 x 8 pixel quad at (x, y): the small info icons of the object panels.
void DrawInfoIcon(TextureSlot texture, int x, int y, uint32_t argb, int n);
