#pragma once
// A plain horizontal or vertical scroll bar drawn with the style's colours: dragged with the
// mouse (holding the capture) or moved by the wheel in steps of 2 % of its range.
#include <cstdint>

#include "gui/GuiWidget.h"

class GuiScrollBar : public GuiWidget {
 public:
  static constexpr uint32_t kDragging = 1, kHorizontal = 2, kFullSize = 4;

  // The value starts in the middle of the range.
  GuiScrollBar(const GuiRect& rect, float minimum, float maximum, bool fullSize, bool horizontal);

  void SetCallback(GuiCallback callback, void* data) {
    changeCallback = callback;
    callbackData = data;
  }
  float GetValue() const { return value; }
  // Limited to the range; no callback.
  void SetValue(float v);
  bool IsDragging() const { return (state & kDragging) != 0; }

  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  int OnMouseMove(GuiPoint p) override;

  float minimum, maximum, value;
  GuiCallback changeCallback = nullptr;
  void* callbackData = nullptr;
  uint32_t state = 0;

 private:
  void Changed() {
    if (changeCallback) changeCallback(this, callbackData);
  }
};

// v limited to [lo, hi]; a range given the wrong way round still gives a value inside it.
float GuiLimit(float v, float lo, float hi);
