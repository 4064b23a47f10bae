#pragma once
// The callback-driven button that acts on the left press, and its kinds: an icon, a bare picture,
// a colour swatch and a text, each but the picture in a bevelled frame.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

// One quad in the bound texture (or untextured) over the rectangle given in screen pixels, its
// corners shifted by -0.5 pixel, with texture coordinates (u0, v0) at the top-left.
void DrawGuiQuad(float left, float top, float right, float bottom, uint32_t argb, float u0 = 0.0f,
                 float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
// The same with the four corners' (u, v) pairs given: top-left, top-right, bottom-right, bottom-left.
void DrawGuiQuadUV(float left, float top, float right, float bottom, uint32_t argb, const float* uv);
// Linear or point filtering of stage 0 (text and scaled pictures are drawn linear).
void SetGuiLinearFilter(bool linear);

class GuiButton : public GuiWidget {
 public:
  static constexpr uint32_t kPressed = 0x1;
  static constexpr uint32_t kCloseRoot = 0x2;  // after the click callback its window goes
  static constexpr uint32_t kDimIcon = 0x4;    // the icon is dimmed while not hovered
  static constexpr uint32_t kRedFrame = 0x8;   // red face while hovered

  explicit GuiButton(const GuiRect& rect);

  void SetClickCallback(GuiCallback callback, void* data) {
    clickCallback = callback;
    clickData = data;
  }
  void SetRightClickCallback(GuiCallback callback, void* data) {
    rightClickCallback = callback;
    rightClickData = data;
  }
  void SetEnterCallback(GuiCallback callback, void* data) {
    enterCallback = callback;
    enterData = data;
  }
  void SetLeaveCallback(GuiCallback callback, void* data) {
    leaveCallback = callback;
    leaveData = data;
  }
  bool IsPressed() const { return (state & kPressed) != 0; }

  int OnChar(int, int) override { return 0; }
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float) override { return 0; }
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  uint32_t state = kDimIcon;
  GuiCallback clickCallback = nullptr;
  GuiCallback rightClickCallback = nullptr;
  GuiCallback leaveCallback = nullptr;
  GuiCallback enterCallback = nullptr;
  // Not owned.
  void* clickData = nullptr;
  void* rightClickData = nullptr;
  void* enterData = nullptr;
  void* leaveData = nullptr;

 protected:
  // The bevelled frame of the framed kinds: the edges swap while pressed and enabled.
  void DrawFrame(const GuiPoint* offset, uint32_t face) const;
};

struct PackTile;

class GuiIconButton : public GuiButton {
 public:
  GuiIconButton(const GuiRect& rect, TextureSlot icon);
  int Draw(const GuiPoint* offset) override;

  // The tile chooser's tile record: with one set the button shows that terrain tile instead of
  // its icon.
  const PackTile* tile = nullptr;
  bool selected = false;
};

// A bare picture that remembers where it was clicked.
class GuiPictureButton : public GuiButton {
 public:
  GuiPictureButton(const GuiRect& rect, TextureSlot icon);
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int clickX = 0, clickY = 0;
};

class GuiColorButton : public GuiButton {
 public:
  GuiColorButton(const GuiRect& rect, uint32_t rgb);
  int Draw(const GuiPoint* offset) override;
  uint32_t swatch;  // RGB
};

class GuiTextButton : public GuiButton {
 public:
  // Font slot 0 (the menu font) is scaled with the screen against 800 x 600.
  GuiTextButton(const GuiRect& rect, const char* text, int fontSlot);
  // Null clears the text.
  void SetText(const char* text);
  // Null without a text.
  const char* GetText() const { return hasText_ ? text_.c_str() : nullptr; }
  int Draw(const GuiPoint* offset) override;

  uint32_t textColour;
  int fontSlot;

 private:
  std::string text_;
  bool hasText_ = false;
};
