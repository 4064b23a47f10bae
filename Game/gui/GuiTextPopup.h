#pragma once
// A framed text box that places itself beside a screen rectangle where it fits best: the help
// popups of widgets, the scenario's text boxes and the help windows of game objects. The mouse
// passes through it.
#include "gui/GuiTextBox.h"

class GuiTextPopup : public GuiTextBox {
 public:
  // With beside set the box goes into the free screen region around the anchor where it fits
  // best; otherwise its top-left corner is the anchor's. Hides the tooltip while it exists.
  GuiTextPopup(const GuiRect& anchor, const char* text, int beside);
  ~GuiTextPopup() override;
  int Draw(const GuiPoint* offset) override;

  // The widget whose help popup this is; it forgets the popup when the popup goes first.
  GuiWidget* helpOwner = nullptr;
};

// Whether a free region (w x h) holds a box of boxW x boxH better than the best so far.
bool IsBetterPopupRegion(int bestW, int bestH, int candW, int candH, int boxW, int boxH);
