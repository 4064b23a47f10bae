#pragma once
// The map editor's picture tests: the demo mission m1 on the headless device at 800 x 600 with the
// texts, the fonts of the labels (0), the buttons and titles (1) and the fields and lists (3), a
// registry of its own, and the editor switched on only while the screen lives.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiWidget.h"
#include "support/DemoMissionSession.h"
#include "support/TestSupport.h"

namespace editortest {

constexpr int kW = 800, kH = 600;

struct EditorScreen {
  explicit EditorScreen(uint32_t clearRgb);
  ~EditorScreen();
  // The windows over the clear colour, written as editor/<name>.png.
  void Snapshot(const char* name);
  // The same with m1's world from the view's camera below the windows.
  void WorldSnapshot(const char* name);
  uint32_t At(int x, int y) const { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }
  // Pixels of r, clipped to the picture, brighter than the threshold in every channel: text.
  int LightPixels(const GuiRect& r, int threshold = 160) const;
  int LightPixels(const GuiWidget* w, int threshold = 160) const { return LightPixels(w->ScreenRect(), threshold); }
  // The widget is drawn: its inside is not the clear colour.
  bool Drawn(const GuiWidget* w) const;

  uint32_t clear;
  testsupport::TempProgramDir dir;
  std::string log;
  std::unique_ptr<testsupport::DemoMissionSession> m1;
  std::vector<uint32_t> px;
  bool ready = false;
};

}  // namespace editortest
