/*
 * Adds a title bar to the widget and lets the player drag the window by it. A press on the bar
 * stores the mouse position and the rectangle and captures the mouse, OnMouseMove places the
 * window from these two, and the release ends the capture. GetBorder counts the bar as part of the
 * top border, which keeps hit tests in line with where Draw puts the children.
 */
#include "gui/GuiWindow.h"

#include "gui/GuiManager.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrText.h"

GuiWindow::GuiWindow(const GuiRect& r, const char* title) : GuiWidget(r) {
  SetTitle(title);
  // With a 16 pixel bar, a rectangle 100 high becomes 116, and GetClientSize takes the 16 off
  // again.
  rect.bottom += Metric(2);
}

void GuiWindow::SetTitle(const char* text) {
  hasTitle_ = text != nullptr;
  title_ = text ? text : "";
}

int GuiWindow::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  const int frame = Metric(1), bar = Metric(2), charHeight = Metric(3);
  const float l = static_cast<float>(rect.left) - 0.5f, t = static_cast<float>(rect.top) - 0.5f;
  const float r = static_cast<float>(rect.right) - 0.5f, b = static_cast<float>(rect.bottom) - 0.5f;
  crTBind(-1, 0);
  crDrawBorder(l, r, t, b, static_cast<float>(frame), StyleColour(0), StyleColour(1), StyleColour(2));
  crFillRect(l + static_cast<float>(frame), r - static_cast<float>(frame), t + static_cast<float>(frame),
             t + static_cast<float>(frame + bar), StyleColour(5));
  if (hasTitle_) {
    crTextSelectFont(1);
    crTextSetColor(StyleColour(6));
    crTextSetSize(-1, charHeight, 0);
    // The width is measured only after font and size are set, since centring depends on both.
    const int x = rect.left + (rect.right - rect.left - crTextWidth(title_.c_str())) / 2;
    crTextDraw(x, rect.top + frame + (bar - charHeight) / 2, title_.c_str(), -1);
  }
  const GuiPoint inner{rect.left + frame, rect.top + frame + bar};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 1;
}

int GuiWindow::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (button == 0) {
    GuiManager& gui = theGuiManager();
    if (down && y < Metric(2) && !(dragState & kFixed)) {
      dragState |= kDragging;
      gui.GetMousePos(&dragMouse_.x, &dragMouse_.y);
      dragRect_ = rect;
      gui.SetCapture(this);
    } else if (!down && (dragState & kDragging)) {
      dragState &= ~kDragging;
      gui.ReleaseCapture();
    }
  }
  return GuiWidget::OnMouseButton(button, down, x, y);
}

int GuiWindow::OnMouseMove(GuiPoint p) {
  if (dragState & kDragging) {
    // The shift is measured from the start of the drag, not from the last move, so no error builds
    // up: pressed at 300 and now at 320, a window that began at 100 stands at 120.
    const int dx = p.x - dragMouse_.x, dy = p.y - dragMouse_.y;
    rect = {dragRect_.left + dx, dragRect_.top + dy, dragRect_.right + dx, dragRect_.bottom + dy};
  }
  return 1;
}

void GuiWindow::GetBorder(int* x, int* y) const {
  *x = Metric(1);
  *y = Metric(1) + Metric(2);
}

void GuiWindow::GetClientSize(int* w, int* h) const {
  *w = rect.right - rect.left - 2 * Metric(1);
  *h = rect.bottom - rect.top - Metric(2) - 2 * Metric(1);
}
