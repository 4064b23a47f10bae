#pragma once
// The weather window of the command bar: the clock, the present weather with its kind icon,
// temperature, wind and tide, and the forecast of the next keys with their clock times.
#include "gui/GuiWidget.h"

class GuiForecast : public GuiWidget {
 public:
  static constexpr int kWidth = 320, kHeight = 216;

  // Centred on the screen.
  GuiForecast();
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;

  // A time within a day of dayLength seconds on a 24-hour clock.
  static void TimeOfDay(float seconds, float dayLength, int* hours, int* minutes);
  // The kind's cell of the 2 x 2 icon sheet; false (nothing set) for a kind outside 0..3.
  static bool KindTexCoords(int kind, float* u0, float* u1, float* v0, float* v1);
  // The text key of the wind direction's octant (radians, 0 east).
  static const char* WindDirectionKey(float direction);
  // The text key of a weather kind's name; null outside 0..3.
  static const char* KindKey(int kind);

  TextureSlot background = -1;  // "forecast1"
  TextureSlot icons = -1;       // "forecast2"
  TextureSlot frame = -1;       // "gamemap"
};
