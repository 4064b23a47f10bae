#pragma once
// A skin icon stretched over the button's rectangle: point filtering when shrunk, linear when grown.
#include "gui/GuiButton.h"

class GuiSkinButton : public GuiButton {
 public:
  explicit GuiSkinButton(const GuiRect& rect);
  ~GuiSkinButton() override;
  int Draw(const GuiPoint* offset) override;
};
