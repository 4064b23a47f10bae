#pragma once
// A framed text box that places itself beside a screen rectangle where it fits best: the help
// popups of widgets, the scenario's text boxes and the help windows of game objects. The mouse
// passes through it.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiTextPopup : public GuiWidget {
 public:
  // With beside set the box goes into the free screen region around the anchor where it fits
  // best; otherwise its top-left corner is the anchor's. Hides the tooltip while it exists.
  GuiTextPopup(const GuiRect& anchor, const char* text, int beside);
  ~GuiTextPopup() override;
  void SetColors(uint32_t text, uint32_t background) {
    textColour_ = text;
    backColour_ = background;
  }
  const char* GetText() const { return text_.c_str(); }
  uint32_t TextColour() const { return textColour_; }
  uint32_t BackColour() const { return backColour_; }
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int, int, int, int) override { return 0; }

  // The widget whose help popup this is; it forgets the popup when the popup goes first.
  GuiWidget* helpOwner = nullptr;

 private:
  std::string text_;
  uint32_t textColour_ = 0;
  uint32_t backColour_ = 0;
};

// Whether a free region (w x h) holds a box of boxW x boxH better than the best so far.
bool IsBetterPopupRegion(int bestW, int bestH, int candW, int candH, int boxW, int boxH);
