#pragma once
// The HUD's icon button: an icon cell coloured by a state, with an optional number, a level
// character, a progress bar, three thin bars and a mark frame.
#include <cstdint>

#include "gui/GuiButton.h"

class GuiHudButton : public GuiButton {
 public:
  enum ColourState { kNormal = 0, kRed = 1, kBlue = 2, kBlinking = 4, kGrey = 5 };
  static constexpr uint32_t kNoAlphaOverride = 0xFF000000u;

  explicit GuiHudButton(const GuiRect& rect);
  ~GuiHudButton() override;

  void SetHighlight(int iconId, int on) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int Draw(const GuiPoint* offset) override;

  void SetHoverColour(uint32_t argb) {
    customHover = 1;
    hoverColour = argb;
  }
  void SetNormalColour(uint32_t argb) {
    customNormal = 1;
    normalColour = argb;
  }
  // The colour the icon is drawn in now (hover, state, blink and alpha override applied).
  uint32_t IconColour(float gameTime) const;

  float progress = -1.0f;
  int32_t number = -1;
  uint8_t level = 0;
  uint8_t customHover = 0, customNormal = 0;
  uint32_t hoverColour = 0xFFFFFFFFu, normalColour = 0xFFFFFFFFu;
  int32_t colourState = kNormal;
  float bars[3] = {-1.0f, -1.0f, -1.0f};
  uint32_t barColours[3] = {0xFF00FF00u, 0xFF00FFFFu, 0xFFFFCC44u};
  uint32_t alphaOverride = kNoAlphaOverride;
  bool marked = false;
};

// The fill length of a bar of the button's width: round((width - 8) * value).
int HudBarLength(int width, float value);
