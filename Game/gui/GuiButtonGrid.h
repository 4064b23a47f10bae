#pragma once
// A plain container that places 32 x 32 buttons in cells of a 33-pixel pitch and swallows the
// mouse input that reaches it.
#include "gui/GuiWidget.h"

class GuiButtonGrid : public GuiWidget {
 public:
  GuiButtonGrid(int columns, int rows);

  // Moves the grid by (x, y), keeping its size; a fresh grid lands at (x, y).
  void MoveTo(int x, int y);
  // Adds the button as a child in the cell (column, row).
  void AddButton(GuiWidget* button, int column, int row);

  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  int OnMouseMove(GuiPoint p) override;

  int columns = 0;
  int rows = 0;
};
