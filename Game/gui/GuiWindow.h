#pragma once
// A framed top-level window with a title bar by which the player drags it.
#include <string>

#include "gui/GuiWidget.h"

class GuiWindow : public GuiWidget {
 public:
  static constexpr int kDragging = 1, kFixed = 2;

  // The window grows by the title bar, so the rectangle's height stays free below it.
  GuiWindow(const GuiRect& rect, const char* title);
  void SetTitle(const char* text);
  // Null without a title.
  const char* GetTitle() const { return hasTitle_ ? title_.c_str() : nullptr; }
  // A fixed window does not move by its title bar.
  void SetFixed(bool fixed) { dragState = fixed ? (dragState | kFixed) : (dragState & ~kFixed); }
  bool IsDragging() const { return (dragState & kDragging) != 0; }

  int Draw(const GuiPoint* offset) override;
  int OnChar(int, int) override { return 0; }
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float) override { return 1; }
  int OnMouseMove(GuiPoint p) override;
  void GetBorder(int* x, int* y) const override;
  void GetClientSize(int* w, int* h) const override;

  int dragState = 0;

 private:
  std::string title_;
  bool hasTitle_ = false;
  GuiPoint dragMouse_{0, 0};
  GuiRect dragRect_{0, 0, 0, 0};
};
