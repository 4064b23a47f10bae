#pragma once
// The one tooltip label of the manager; drawn after the cursor, never in the window list.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiTooltip : public GuiWidget {
 public:
  GuiTooltip() = default;
  // Copies the text and resets the colours to white on translucent black.
  void SetText(const char* text);
  void SetColors(uint32_t text, uint32_t background) {
    textColour_ = text;
    backColour_ = background;
  }
  const char* GetText() const { return text_.c_str(); }
  uint32_t TextColour() const { return textColour_; }
  uint32_t BackColour() const { return backColour_; }
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int, int, int, int) override { return 0; }

 private:
  std::string text_;
  uint32_t textColour_ = 0xffffffff;
  uint32_t backColour_ = 0xb0000000;
};
