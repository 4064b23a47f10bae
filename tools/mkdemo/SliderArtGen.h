#pragma once
#include <cstdint>

// The option slider's art in data\layout\slider: the track "slider.tga" (128 x 16), the knob
// "slidercok.tga" (16 x 16) and the list boxes' scroll bar "vertical_slider.tga" (16 x 128).
// Returns the files written, -1 on failure.
int GenerateSliderArt();

constexpr uint32_t kDemoSliderGroove = 0xff283848;
constexpr uint32_t kDemoSliderKnob = 0xffe0b040;
