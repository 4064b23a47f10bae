#pragma once
// What the tooltip label and the text popup share: one text in a text colour on a background
// colour. Clicks pass through both.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiTextBox : public GuiWidget {
 public:
  void SetColors(uint32_t text, uint32_t background) {
    textColour_ = text;
    backColour_ = background;
  }
  const char* GetText() const { return text_.c_str(); }
  uint32_t TextColour() const { return textColour_; }
  uint32_t BackColour() const { return backColour_; }
  int OnMouseButton(int, int, int, int) override { return 0; }

 protected:
  GuiTextBox(const GuiRect& r, const char* text, uint32_t textColour, uint32_t backColour)
      : GuiWidget(r), text_(text ? text : ""), textColour_(textColour), backColour_(backColour) {}

  std::string text_;
  uint32_t textColour_;
  uint32_t backColour_;
};
