#pragma once
// Skin layout files (".def"): which texels of which skin textures are drawn where, plus the HUD
// colours of "colors.def".
#include <cstdint>
#include <vector>

#include "gui/GuiWidget.h"

struct LayoutSprite {
  TextureSlot texture = -1;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // texels
  int dx = 0, dy = 0;                  // offset from the widget that draws the layout
};

// STUB: the least reader the turn timer needs (sprite, "shift", "gfx_shift" and "area" lines);
// the bottom bar's layout work grows it with the bounds and the coded offsets of its own file.
class SpriteLayout {
 public:
  // Appends the sprites of dir\name; the number of sprite lines, or -1 when the file cannot be read
  // (the layout then stays as it was).
  int Load(const char* dir, const char* name);
  int Draw(const GuiWidget* widget, uint32_t argb, int x, int y) const;
  void AddSprite(const char* dir, const char* name, int x0, int x1, int y0, int y1, int dx, int dy);
  void Free() { sprites_.clear(); }
  const std::vector<LayoutSprite>& Sprites() const { return sprites_; }
  void GetShift(int* x, int* y) const { *x = shiftX_, *y = shiftY_; }
  void GetGfxShift(int* x, int* y) const { *x = gfxShiftX_, *y = gfxShiftY_; }
  void GetArea(int* w, int* h) const { *w = areaW_, *h = areaH_; }

 private:
  std::vector<LayoutSprite> sprites_;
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
// STUB: the six defaults; reading "colors.def" of the skin comes with the bottom bar.
uint32_t* theHudColors();
