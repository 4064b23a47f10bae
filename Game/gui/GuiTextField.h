#pragma once
// A one-line text entry: the chat entry, the name fields of object panels. Escape ends it with
// an empty text and no callback.
#include <cstdint>

#include "gui/GuiTextEntry.h"
#include "gui/GuiWidget.h"

class GuiTextField : public GuiWidget, public GuiTextEntry {
 public:
  static constexpr uint32_t kNoWidthLimit = 4, kStyleColours = 8;

  // The first 511 characters of the text (empty for null), the cursor at its end.
  GuiTextField(const GuiRect& rect, const char* text);
  // Sets the text as an edit would and calls the callback.
  void Edit(const char* text);

  int Draw(const GuiPoint* offset) override;
  int OnChar(int key, int down) override;
  int OnMouseButton(int button, int down, int x, int y) override;
};
