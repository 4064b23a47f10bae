#pragma once
// Widgets drawn on headless OpenGL, 800 x 600, with the demo archive's fonts and skin. Snapshot
// draws the windows, writes build/test-output/<folder>/<name>.png for a person to look at and
// keeps the pixels for the checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiTestFixture.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "platform/d3d7/GlSystem.h"
#include "render/CrFont.h"
#include "render/CrTexture.h"
#include "render/CrVertexBuffer.h"
#include "render/cr.h"
#include "screens/GameView.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace guitest {

struct GuiPicture : ::testing::Test {
  static constexpr int kW = 800, kH = 600;
  static constexpr uint32_t kClear = 0x101820;

  explicit GuiPicture(const char* folder) : folder_(folder) {}

  testsupport::TempProgramDir dir;
  d3d7::ScopedSystem* use = nullptr;
  std::vector<uint32_t> px;

  void SetUp() override {
    d3d7::GlInfo info;
    ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    use = new d3d7::ScopedSystem(d3d7::GlSystem(d3d7::GlMode::Headless));
    ASSERT_GE(testsupport::StartDevice(kW, kH), 0);
    crTDepth = 32;
    ASSERT_TRUE(LoadDemoFonts());
    theGuiManager().RemoveAllWindows();
    theGuiManager().SetMousePos(-10, -10);  // over nothing: the states are set by hand
  }
  void TearDown() override {
    theGuiManager().RemoveAllWindows();
    SetClockOverride(-1.0f, -1.0f);
    crFontFreeAll();
    if (use) {
      crFreeVertexBuffer(crGetVertexBuffer());
      crShutdown();
      delete use;
    }
  }
  void Snapshot(const std::string& name) {
    crSetClearColor(kClear);
    ASSERT_EQ(crBeginFrame(), 0);
    theGuiManager().Draw();
    ASSERT_EQ(crEndFrame(false), 0);
    px = testsupport::ReadBackBuffer(kW, kH);
    testsupport::WritePng(testsupport::TestOutputDir(folder_) + "/" + name + ".png", kW, kH, px.data());
  }
  uint32_t At(int x, int y) const { return px[size_t(y) * kW + size_t(x)] & 0xffffffu; }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
    return true;
  }
  // Pixels of the rectangle (shrunk by `inset`) within `tolerance` of the colour in each channel.
  int CountNear(const GuiRect& r, int inset, uint32_t rgb, int tolerance) const {
    int n = 0;
    for (int y = r.top + inset; y < r.bottom - inset; ++y)
      for (int x = r.left + inset; x < r.right - inset; ++x) n += Near(At(x, y), rgb, tolerance);
    return n;
  }

 private:
  std::string folder_;
};

}  // namespace guitest
