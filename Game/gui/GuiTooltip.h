#pragma once
// The one tooltip label of the manager; drawn after the cursor, never in the window list.
#include "gui/GuiTextBox.h"

class GuiTooltip : public GuiTextBox {
 public:
  GuiTooltip() : GuiTextBox(GuiRect{0, 0, 0, 0}, nullptr, 0xffffffff, 0xb0000000) {}
  // Copies the text and resets the colours to white on translucent black.
  void SetText(const char* text);
  int Draw(const GuiPoint* offset) override;
};
