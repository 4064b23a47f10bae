#pragma once
// The icon of the selected object beside the mouse pointer while it sits inside a carrier.
#include "gui/GuiWidget.h"

// STUB: an empty widget until the production overview's cursor icon draws the carried object.
class GuiCursorIcon : public GuiWidget {
 public:
  explicit GuiCursorIcon(const GuiRect& rect) : GuiWidget(rect) {}
  int Draw(const GuiPoint*) override { return 0; }
};
