#pragma once
// A drop-down list of strings. Closed it shows the selected string in a frame; a left press
// opens it as a top-level window over everything (holding the capture), and the release picks
// the item under the mouse.
#include <cstdint>

#include "gui/GuiItemArray.h"
#include "gui/GuiWidget.h"

class GuiStringList : public GuiWidget, public GuiItemArray {
 public:
  static constexpr uint32_t kOpen = 1, kArrowBox = 2, kHighlightSelected = 8;

  GuiStringList(const GuiRect& rect, int capacity, int fontSlot);
  ~GuiStringList() override;

  void Sort() { SortItems(); }
  // Only below the count; no callback.
  void SetSelection(int n);
  // Selects the first item equal to the text (letter case significant); its index or -1. No callback.
  int FindAndSelect(const char* text);
  // Fixes the scale of a list in font slot 0 and the spacing of its letters.
  void SetTextScale(float x, float y, float spacing);
  void SetCallback(GuiCallback callback, void* data) {
    selectionCallback = callback;
    callbackData = data;
  }
  bool IsOpen() const { return (state & kOpen) != 0; }
  // The height of one item in pixels, at least 1.
  int LineHeight() const;

  int Draw(const GuiPoint* offset) override;
  int OnChar(int, int) override { return 0; }
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  int OnMouseMove(GuiPoint p) override;

  // A widget is being destroyed: an open list whose saved parent lies in its subtree would return
  // to a freed parent, so it goes with that parent instead (no callback).
  static void DestroyOpenListsUnder(const GuiWidget* dying);

  uint32_t state = kArrowBox;
  uint32_t textColour = 0xffffffff;
  uint32_t highlightColour = 0xffff0000;
  int fontSlot;
  GuiCallback selectionCallback = nullptr;
  void* callbackData = nullptr;
  bool fixedScale = false;
  float scaleX = 1.0f, scaleY = 1.0f, spacing = 0.0f;

 private:
  void SelectFont() const;
  void Open();
  void Close();
  // The item under the screen point while open, -1 outside the list.
  int ItemAt(int x, int y) const;

  GuiRect savedRect_{0, 0, 0, 0};
  GuiWidget* savedParent_ = nullptr;
};
