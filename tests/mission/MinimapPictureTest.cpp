// The map window over the running demo mission m1 at 800 x 600 and 1280 x 1024: sea, the demo
// isle, the player's objects, the camera wedge, the frame, the strip with its buttons and the
// arrows of the top-left corner. The pictures go to build/test-output/hud-windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "gui/GuiServices.h"
#include "render/CrTransform.h"
#include "support/DemoMissionSession.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

struct Size {
  int w, h;
};

class MinimapPicture : public ::testing::TestWithParam<Size> {};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  return true;
}

TEST_P(MinimapPicture, ShowsTheIsleObjectsAndCameraOfM1) {
  const Size size = GetParam();
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionSession m1(&log, size.w, size.h);
  ASSERT_TRUE(m1.started);
  // A few frames, so that the sides know what they see.
  for (int i = 0; i < 5; ++i) {
    m1.time += 0.05f;
    SetClockOverride(m1.time, m1.time);
    RunFrame();
  }
  auto* map = dynamic_cast<GuiMinimap*>(theHud().minimap);
  ASSERT_NE(map, nullptr);
  ASSERT_FALSE(map->IsShown());
  map->Show(true);
  theGuiManager().BringToFront(map);
  const GuiRect r = map->rect;
  const int c = map->Side();
  EXPECT_EQ(c, size.h * 3 / 4);
  EXPECT_EQ(r.left, size.w / 2 - c / 2);
  map->OnMouseMove(GuiPoint{r.left + 12, r.top + 12});
  // The camera south-west of the map's middle, looking north-east.
  const Vec3 eye{static_cast<float>(map->centreX - map->extent / 8), 400.0f,
                 static_cast<float>(map->centreZ - map->extent / 8)};
  testsupport::LookFromTo(eye, Vec3{eye.x + 300.0f, 0.0f, eye.z + 300.0f}, 1.0f, 1.0f, 5000.0f);
  int mx = 0, my = 0;
  map->WorldToMapPixels(eye.x, eye.z, &mx, &my);
  const int apexX = r.left + 8 + mx, apexY = r.top + 8 + my;

  crSetClearColor(0x00203040);
  ASSERT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  ASSERT_EQ(crEndFrame(false), 0);
  const std::vector<uint32_t> px = testsupport::ReadBackBuffer(size.w, size.h);
  testsupport::WritePng(testsupport::TestOutputDir("hud-windows") + "/minimap_" + std::to_string(size.w) + "x" +
                            std::to_string(size.h) + ".png",
                        size.w, size.h, px.data());
  const auto at = [&](int x, int y) { return px[size_t(y) * size_t(size.w) + size_t(x)] & 0xFFFFFFu; };
  const auto count = [&](int x0, int y0, int x1, int y1, bool (*match)(uint32_t)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += match(at(x, y));
    return n;
  };

  // Open sea along the map's lower edge (the isle lies in the middle), the frame's gold corner.
  EXPECT_TRUE(Near(at(r.left + c / 2, r.top + c - 12), 0x000080, 40)) << std::hex << at(r.left + c / 2, r.top + c - 12);
  EXPECT_TRUE(Near(at(r.left + 4, r.top + 4), 0xd0a040, 24)) << std::hex << at(r.left + 4, r.top + 4);
  // The isle: land colours in the middle of the square, no sea blue.
  const int land = count(r.left + c / 2 - 20, r.top + c / 2 - 20, r.left + c / 2 + 20, r.top + c / 2 + 20,
                         [](uint32_t p) { return ((p >> 8) & 0xff) > 0x40 || ((p >> 16) & 0xff) > 0x40; });
  EXPECT_GT(land, 800);
  // The camera's red wedge; the player's objects in green.
  const auto green = [](uint32_t p) { return ((p >> 8) & 0xff) > 0xa0 && ((p >> 16) & 0xff) < 0x60 && (p & 0xff) < 0x60; };
  // It fades out along its length, so a little ahead it is already mixed with what lies below.
  const auto reddish = [](uint32_t p) { return ((p >> 16) & 0xff) > 0x80 && ((p >> 8) & 0xff) < 0x40 && (p & 0xff) < 0x60; };
  EXPECT_TRUE(reddish(at(apexX + 4, apexY - 4))) << std::hex << at(apexX + 4, apexY - 4);
  EXPECT_FALSE(reddish(at(apexX - 4, apexY + 4))) << "the wedge points away from the camera's back";
  EXPECT_GT(count(r.left + 8, r.top + 8, r.right - 8, r.top + c - 8, green), 4);
  // The strip's buttons and the top-left arrows are drawn over the background.
  EXPECT_FALSE(Near(at(r.left + 20, r.top + c + 12), 0x203040, 8));
  EXPECT_FALSE(Near(at(r.left + 24, r.top + 24), 0x000080, 30)) << "the up-left arrow";
}

INSTANTIATE_TEST_SUITE_P(Screens, MinimapPicture, ::testing::Values(Size{800, 600}, Size{1280, 1024}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
