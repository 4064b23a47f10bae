#pragma once
// One resource stock of the local player in the command bar: a small icon and the number in glyph
// markup, white while steady or rising, orange while falling, red while falling below its low level.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiResourceCounter : public GuiWidget {
 public:
  enum Trend { kSteady = 0, kFalling = 1, kFallingLow = 2 };
  static constexpr uint32_t kTrendColours[3] = {0xFFFFFFFFu, 0xFFFF8000u, 0xFFFF0000u};

  GuiResourceCounter();
  ~GuiResourceCounter() override;

  void SetValue(int value, bool low);
  int Draw(const GuiPoint* offset) override;

  int GetTrend() const { return static_cast<int>(packed & 7u); }
  void ClearTrend() { packed &= ~7u; }
  // The shown value as kept: its low 20 bits.
  uint32_t GetShownValue() const { return (packed >> 3) & 0xFFFFFu; }
  const std::string& GetText() const { return text; }

  uint32_t packed = 0;
  std::string text;
};

// Low and re-arm levels of the resource warnings, by resource (iron, aldinium, steel, high steel,
// energy, water).
struct ResourceWarningLevel {
  float low, rearm;
};
extern const ResourceWarningLevel kResourceWarningLevels[6];

// Feeds the six counters from the local player's stocks (when the bottom bar exists); a negative
// stock is shown once and then set to 0 in the player record.
void UpdateResourceCounters();
