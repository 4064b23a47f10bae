// The view a network game starts with, on each of the demo's network maps and for every player
// with a headquarters: high over the player's own base, looking down at the headquarters. The
// pictures go to build/test-output/mission/net_start_<map>_p<player>.png.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrVertexBuffer.h"
#include "render/MapEnvironment.h"
#include "screens/GameView.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "support/WorldPicture.h"
#include "terrain/Grid.h"

namespace {

constexpr int kW = 640, kH = 480;

TEST(NetworkStartView, EachPlayerLooksDownAtItsOwnBase) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  const std::string out = testsupport::TestOutputDir("mission");
  for (const char* map : {"skirmish", "Demo Isles", "Eight Isles"}) {
    SCOPED_TRACE(map);
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";  // each mission unmounts it
    std::string log;
    testsupport::DemoMissionOptions options;
    options.scenario = "multi";
    options.mission = map;
    options.beforeStart = [] { crBuildFogTable(4.0f); };
    testsupport::DemoMission mission(options, d3d7::GlSystem(d3d7::GlMode::Headless), &log, kW, kH);
    ASSERT_TRUE(mission.started) << log;
    crSelectVertexBuffer(mission.buffer);
    crFadeRange = float(theGrid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
    int bases = 0;
    for (int p = 0; p < thePlayerTable().count; ++p) {
      Entity* hq = FindEconomyHQ(p);
      if (!hq) continue;
      ++bases;
      SCOPED_TRACE("player " + std::to_string(p));
      LookAtStartPosition(p);
      const GameView& view = theGameView();
      const Vec3 eye = view.CameraPoint();
      const float hx = float(hq->props.x), hz = float(hq->props.y), hy = theGrid->height_at(hx, hz);
      // High over the ground under it and over the headquarters, not at the ground's height.
      EXPECT_GT(eye.y - theGrid->height_at(eye.x, eye.z), 150.0f);
      EXPECT_GT(eye.y - hy, 150.0f);
      // The headquarters in the middle of the view, seen from above.
      const Vec3 dir{std::sin(view.yaw) * std::cos(view.pitch), -std::sin(view.pitch),
                     std::cos(view.yaw) * std::cos(view.pitch)};
      const float tx = hx - eye.x, ty = hy - eye.y, tz = hz - eye.z;
      const float len = std::sqrt(tx * tx + ty * ty + tz * tz);
      ASSERT_GT(len, 0.0f);
      EXPECT_GT((dir.x * tx + dir.y * ty + dir.z * tz) / len, std::cos(0.2f)) << "the headquarters is off the middle";
      EXPECT_GT(view.pitch, 0.5f) << "the view looks along the ground";
      // No hill or mountain between the camera and the headquarters.
      for (int i = 1; i < 32; ++i) {
        const float t = float(i) / 32.0f;
        EXPECT_LT(theGrid->height_at(eye.x + tx * t, eye.z + tz * t), eye.y + ty * t) << "the terrain hides the base at " << t;
      }

      crSetClearColor(0x00000000);
      ASSERT_EQ(crBeginFrame(), 0);
      testsupport::DrawViewWorld(kW, kH);
      ASSERT_EQ(crEndFrame(false), 0);
      const std::vector<uint32_t> px = testsupport::ReadBackBuffer(kW, kH);
      std::string name = std::string("net_start_") + map + "_p" + std::to_string(p) + ".png";
      for (char& c : name)
        if (c == ' ') c = '_';
      testsupport::WritePng(out + "/" + name, kW, kH, px.data());
      // Ground, not sky, fills the lower two thirds: the sky is drawn only above the horizon.
      const uint32_t skyTop = px[size_t(2) * kW + kW / 2] & 0xffffffu;
      int likeTheTop = 0;
      for (int y = kH / 3; y < kH; y += 8)
        for (int x = 0; x < kW; x += 8) likeTheTop += (px[size_t(y) * kW + size_t(x)] & 0xffffffu) == skyTop;
      EXPECT_LT(likeTheTop, 20) << name;
    }
    EXPECT_GE(bases, 2) << "the map has fewer than two bases";
  }
}

}  // namespace
