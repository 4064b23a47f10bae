#pragma once
// A centred box that holds the mouse capture until the player clicks its close corner.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiMessageBox : public GuiWidget {
 public:
  static constexpr int kCorner = 16;  // the close corner's size in pixels

  // Centred on the rectangle's centre, sized to the text; takes the capture. The creator adds it
  // to the window list and brings it to the front.
  GuiMessageBox(const GuiRect& area, const char* text);
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  const char* GetText() const { return text_.c_str(); }

 private:
  std::string text_;
  uint32_t textColour_ = 0xffa0a0a0;
  TextureSlot gameMap_ = -1;
  TextureSlot buildBar_ = -1;
};
