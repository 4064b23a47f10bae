#include "gui/GuiButtonGrid.h"

namespace {
constexpr int kCell = 32;
constexpr int kPitch = 33;

// The cells of n buttons need 33 n - 1 pixels: sized so, the last column takes its clicks too.
int Span(int n) { return n > 0 ? kPitch * n - 1 : 0; }
}  // namespace

GuiButtonGrid::GuiButtonGrid(int columns, int rows) : columns(columns), rows(rows) {
  SetStyle(3);
  int bx = 0, by = 0;
  GetBorder(&bx, &by);
  rect = GuiRect{0, 0, Span(columns) + 2 * bx, Span(rows) + 2 * by};
}

void GuiButtonGrid::MoveTo(int x, int y) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  rect.left += x;
  rect.top += y;
  // The size is kept wherever the grid stood (not only from the origin).
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
}

void GuiButtonGrid::AddButton(GuiWidget* button, int column, int row) {
  if (!button) return;
  AddChild(button);
  int bx = 0, by = 0;
  GetBorder(&bx, &by);
  const int left = bx + kPitch * column, top = by + kPitch * row;
  button->rect = GuiRect{left, top, left + kCell, top + kCell};
}

int GuiButtonGrid::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const GuiPoint origin = ClientOrigin(offset);
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&origin);
  return 0;
}

int GuiButtonGrid::OnMouseButton(int button, int down, int x, int y) {
  GuiWidget::OnMouseButton(button, down, x, y);
  return 1;
}

int GuiButtonGrid::OnMouseWheel(float delta) {
  GuiWidget::OnMouseWheel(delta);
  return 1;
}

int GuiButtonGrid::OnMouseMove(GuiPoint p) {
  GuiWidget::OnMouseMove(p);
  return 1;
}
