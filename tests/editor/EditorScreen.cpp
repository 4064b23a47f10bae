/*
 * Boots the demo mission on a headless device for the picture tests and draws the editor's windows
 * into a pixel buffer. A snapshot draws one frame, copies it to px and writes a PNG; the pixel
 * queries then read px, so a snapshot has to come first. The constructor leaves ready false if a
 * part is missing, and the destructor takes the editor down again.
 */
#include "EditorScreen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/MapEditor.h"
#include "gui/GuiManager.h"
#include "platform/d3d7/D3d7.h"
#include "platform/registry/Registry.h"
#include "render/CrText.h"
#include "render/StartupFonts.h"
#include "render/cr.h"
#include "support/DemoDevice.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
#include "support/WorldPicture.h"

namespace editortest {

// Without OpenGL or the demo archive this returns early, with m1 null and ready false. Tests must
// check ready before they draw.
EditorScreen::EditorScreen(uint32_t clearRgb) : clear(clearRgb) {
  d3d7::GlInfo info;
  if (!d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info) || !testsupport::MountDemoArchive()) return;
  preg::SetRegistryDir(dir.path() + "/registry");
  m1 = std::make_unique<testsupport::DemoMissionSession>(&log, kW, kH);
  ready = m1->started && testsupport::LoadHudTextsAndFonts() && crTextLoadFont(1, "data\\layout\\font10") == 0;
  theGuiManager().SetMousePos(-10, -10);
  theMapEditorActive = 1;
}

// Windows close while the registry directory is still set, as they may save their position. The
// members m1 and dir outlive this body.
EditorScreen::~EditorScreen() {
  theMapEditor().OpenToolWindow(nullptr, 0);
  theMapEditor().Reset();
  theMapEditorActive = 0;
  theGuiManager().RemoveAllWindows();
  FreeStartupFonts();
  preg::SetRegistryDir("");
}

void EditorScreen::Snapshot(const char* name) {
  crSetClearColor(clear);
  EXPECT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  EXPECT_EQ(crEndFrame(false), 0);
  px = testsupport::ReadBackBuffer(kW, kH);
  testsupport::WritePng(testsupport::TestOutputDir("editor") + "/" + name + ".png", kW, kH, px.data());
}

void EditorScreen::WorldSnapshot(const char* name) {
  crSetClearColor(0);
  EXPECT_EQ(crBeginFrame(), 0);
  testsupport::DrawViewWorld(kW, kH);
  theGuiManager().Draw();
  EXPECT_EQ(crEndFrame(false), 0);
  px = testsupport::ReadBackBuffer(kW, kH);
  testsupport::WritePng(testsupport::TestOutputDir("editor") + "/" + name + ".png", kW, kH, px.data());
}

int EditorScreen::LightPixels(const GuiRect& r, int threshold) const {
  int n = 0;
  // The edges right and bottom belong to the rectangle. Clipping keeps At inside px.
  for (int y = std::max(r.top, 0); y <= std::min(r.bottom, kH - 1); ++y)
    for (int x = std::max(r.left, 0); x <= std::min(r.right, kW - 1); ++x) {
      const uint32_t c = At(x, y);
      n += int(c >> 16 & 0xFF) > threshold && int(c >> 8 & 0xFF) > threshold && int(c & 0xFF) > threshold;
    }
  return n;
}

bool EditorScreen::Drawn(const GuiWidget* w) const {
  // Two points near the bottom and left edges must both differ from clear, so this goes with
  // Snapshot and not with WorldSnapshot, which clears to black.
  const GuiRect r = w->ScreenRect();
  return At((r.left + r.right) / 2, r.bottom - 3) != clear && At(r.left + 3, (r.top + r.bottom) / 2) != clear;
}

}  // namespace editortest
