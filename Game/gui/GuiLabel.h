#pragma once
// The static widgets: a picture, an aligned text scaled with the screen, and a caption that may
// title an etched group frame. The picture and the label are created disabled, so clicks reach
// the widgets below them; they light up when their panel tells them the mouse entered.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiImage : public GuiWidget {
 public:
  static constexpr uint32_t kLit = 0x1;

  explicit GuiImage(const GuiRect& rect);
  // A tint without alpha (not above 0xffffff) is made opaque.
  void SetTints(uint32_t normal, uint32_t hover);
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int, int, int, int) override { return 0; }
  void OnMouseEnter() override { state |= kLit; }
  void OnMouseLeave() override { state &= ~kLit; }

  uint32_t state = 0;
  uint32_t normalTint = 0xffffffff;
  uint32_t hoverTint = 0xffffffff;
};

class GuiLabel : public GuiWidget {
 public:
  static constexpr uint32_t kLit = 0x1;
  // Alignment words of the menus: 1 left / up, 2 right / down, 3 and 4 their global forms (drawn
  // as 1 and 2); anything else centres.
  enum Align { kCentre = 0, kNear = 1, kFar = 2, kGlobalNear = 3, kGlobalFar = 4 };

  GuiLabel(const GuiRect& rect, const char* text);
  void SetText(const char* text);
  // Null without a text.
  const char* GetText() const { return hasText_ ? text_.c_str() : nullptr; }
  void SetAlignment(int horizontal, int vertical);
  int HorizontalAlignment() const { return static_cast<int>((state >> 1) & 7); }
  int VerticalAlignment() const { return static_cast<int>((state >> 4) & 7); }
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int, int, int, int) override { return 0; }
  void OnMouseEnter() override { state |= kLit; }
  void OnMouseLeave() override { state &= ~kLit; }

  uint32_t state = 0;
  uint32_t normalColour;
  uint32_t hoverColour;
  float xScale, yScale;  // the screen against 800 x 600

 private:
  std::string text_;
  bool hasText_ = false;
};

class GuiCaption : public GuiWidget {
 public:
  GuiCaption(const GuiRect& rect, const char* text, bool framed, int fontSlot);
  void SetText(const char* text);
  const char* GetText() const { return hasText_ ? text_.c_str() : nullptr; }
  void SetTextScale(float x, float y, float spacing);
  int Draw(const GuiPoint* offset) override;
  void GetBorder(int* x, int* y) const override { *x = *y = 0; }
  void GetClientSize(int* w, int* h) const override;

  bool framed;
  uint32_t textColour;
  int fontSlot;
  float xScale = 1.0f, yScale = 1.0f, spacing = 0.0f;

 private:
  std::string text_;
  bool hasText_ = false;
};
