#pragma once
// An option list shown as a vertical list of its choices, with a scroll bar in the right tenth
// when they do not all fit.
#include <cstdint>

#include "gui/GuiOptionList.h"

class GuiListBox : public GuiOptionList {
 public:
  GuiListBox(const GuiRect& rect, int capacity);

  // The layout of the items in the current rectangle, in whole pixels.
  struct Layout {
    int itemHeight;    // at least 1
    int visible;       // items that fit
    int itemsWidth;    // the width left of the scroll bar
    bool scrollBar;
  };
  Layout GetLayout() const;
  int GetFirstVisible() const { return firstVisible; }
  int GetHoverIndex() const { return hoverIndex; }

  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  void OnMouseLeave() override;
  int OnMouseMove(GuiPoint p) override;

  int minItemHeight = 0;
  int maxItemHeight = -1;  // -1: no limit
  int hoverIndex = -1;  // the count or past it: none
  int firstVisible = 0;
  TextureSlot scrollTexture = -1;
  uint32_t selectedColour = 0xc0808080, selectedHoverColour = 0xffc04040;

 private:
  void Scroll(int by);
};
