#pragma once
// The icon of the selected object beside the mouse pointer while it sits inside a carrier, where
// the world cannot show it.
#include "gui/GuiQuickIconBar.h"
#include "gui/GuiWidget.h"

class GuiCursorIcon : public GuiWidget {
 public:
  static constexpr int kCell = 32;

  explicit GuiCursorIcon(const GuiRect& rect);
  ~GuiCursorIcon() override;
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;

  int cellWidth = kCell, cellHeight = kCell;

 private:
  GuiIconSheets sheets_;
};
