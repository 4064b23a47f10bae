#pragma once
// The map editor's terrain demo data: one colouring template and one 8-bit brush. Returns the
// files written, -1 on failure.
#include <cstdint>

int GenerateEditorTerrainData();

// What the files hold, for the tests.
constexpr const char* kDemoColorTemplate = "sand_brown";
constexpr int kDemoColorTemplateRgb[3] = {200, 160, 90};
constexpr const char* kDemoBrush = "ridge9x5";
constexpr int kDemoBrushWidth = 9, kDemoBrushHeight = 5;
// The brush byte at column x, row y: highest in the middle of the top row.
constexpr uint8_t DemoBrushByte(int x, int y) {
  const int d = (x < 4 ? 4 - x : x - 4) / 2 + y;
  return static_cast<uint8_t>(d < 4 ? 4 - d : 0);
}
