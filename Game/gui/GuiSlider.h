#pragma once
// The menus' option slider: a textured track with a knob and the value printed over it, moved in
// steps, optionally bound to a one-line file under save\config.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiPanel.h"

class GuiSlider : public GuiPanel {
 public:
  GuiSlider(const GuiRect& rect, float minimum, float maximum, float step, bool optionFlag);
  // A bound slider writes its value.
  ~GuiSlider() override;

  // The slider keeps its own copy of the data block.
  void SetChangeCallback(GuiCallback callback, const void* data, size_t size);
  // Quantises, stores and calls the change callback.
  void SetValue(float v);
  float GetValue() const { return value; }
  // The value on the grid of steps from the minimum, within the range. A step of 0 or less does
  // not quantise; an empty range holds the minimum.
  float Quantise(float v) const;
  // Null forgets the file. Otherwise the file is created when missing and its number, when it
  // has one, becomes the value.
  void BindConfigFile(const char* path);
  const char* GetConfigFile() const { return hasPath_ ? path_.c_str() : nullptr; }
  // Writes the value ("%.10g") when bound.
  void SaveValue();
  // The knob's left edge on the screen for a rectangle starting at left.
  int KnobLeft(int left) const;

  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int OnMouseWheel(float delta) override;
  void GetBorder(int* x, int* y) const override { *x = *y = 0; }

  GuiCallback changeCallback = nullptr;
  float maximum, minimum, step;
  float value;
  uint32_t colours[2] = {0x40ffffff, 0x400000ff};
  bool optionFlag;
  TextureSlot trackTexture = -1, knobTexture = -1;
  int trackWidth = 0, trackHeight = 0, knobTextureWidth = 0, knobTextureHeight = 0;
  int knobWidth = 0;

 private:
  void Changed() {
    if (changeCallback) changeCallback(this, changeData_.empty() ? nullptr : changeData_.data());
  }
  // End margin of the track: the texture's height scaled like its width.
  int EndMargin() const;

  std::string path_;
  bool hasPath_ = false;
  std::vector<uint8_t> changeData_;
};
