// The view a game starts with: in each mission of the demo campaign and in the skirmish started on
// its own, high over the player's own base with its headquarters near the middle
// (build/test-output/mission/start_<mission>.png); on
// each of the demo's network maps and for every player with a headquarters, high over that
// player's base, looking down at the headquarters (net_start_<map>_p<player>.png).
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

// A mission of the demo on a headless context, with the fog and vertex buffer its frames use.
testsupport::DemoMissionOptions ViewOptions(const char* scenario, const char* mission) {
  testsupport::DemoMissionOptions options;
  options.scenario = scenario;
  options.mission = mission;
  options.beforeStart = [] { crBuildFogTable(4.0f); };
  return options;
}
void PrepareFrames(const testsupport::DemoMission& mission) {
  crSelectVertexBuffer(mission.buffer);
  crFadeRange = float(theGrid->get_view_distance());
  crFadeScale = 256.0f / crFadeRange;
}

// From the view's eye to the headquarters' place on the ground.
struct Sight {
  Vec3 eye, to;  // to: the headquarters less the eye
  float len = 0, groundY = 0;
  float Cos(const GameView& view) const {
    const Vec3 dir{std::sin(view.yaw) * std::cos(view.pitch), -std::sin(view.pitch),
                   std::cos(view.yaw) * std::cos(view.pitch)};
    return (dir.x * to.x + dir.y * to.y + dir.z * to.z) / len;
  }
};
Sight SightOf(const GameView& view, const Entity& hq) {
  Sight s;
  s.eye = view.CameraPoint();
  const float hx = float(hq.props.x), hz = float(hq.props.y);
  s.groundY = theGrid->height_at(hx, hz);
  s.to = Vec3{hx - s.eye.x, s.groundY - s.eye.y, hz - s.eye.z};
  s.len = std::sqrt(s.to.x * s.to.x + s.to.y * s.to.y + s.to.z * s.to.z);
  return s;
}

// The view's frame, drawn and read back.
std::vector<uint32_t> DrawView() {
  crSetClearColor(0x00000000);
  if (crBeginFrame() != 0) return {};
  testsupport::DrawViewWorld(kW, kH);
  if (crEndFrame(false) != 0) return {};
  return testsupport::ReadBackBuffer(kW, kH);
}

TEST(StartView, EachCampaignMissionAndTheSkirmishOnItsOwnOpenOverThePlayersBase) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  const std::string out = testsupport::TestOutputDir("mission");
  // The skirmish started from the single player list as "multi" opens as they do.
  const struct {
    const char *scenario, *name;
  } missions[] = {{"demo", "m1"}, {"demo", "m2"}, {"multi", "skirmish"}};
  for (const auto& [scenario, name] : missions) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";  // each mission unmounts it
    std::string log;
    testsupport::DemoMission mission(ViewOptions(scenario, name), d3d7::GlSystem(d3d7::GlMode::Headless), &log, kW, kH);
    ASSERT_TRUE(mission.started) << log;
    PrepareFrames(mission);
    Entity* hq = FindEconomyHQ(thePlayerTable().local_player);
    ASSERT_NE(hq, nullptr);
    const GameView& view = theGameView();
    const Sight sight = SightOf(view, *hq);
    EXPECT_GT(sight.eye.y - theGrid->height_at(sight.eye.x, sight.eye.z), 150.0f)
        << "the view opens at the height of the waves";
    ASSERT_GT(sight.len, 0.0f);
    EXPECT_GT(sight.Cos(view), std::cos(0.35f)) << "the headquarters is out of sight";
    EXPECT_LT(sight.len, 1000.0f) << "the base is far away";
    const std::vector<uint32_t> px = DrawView();
    ASSERT_EQ(px.size(), size_t(kW) * kH);
    testsupport::WritePng(out + "/start_" + name + ".png", kW, kH, px.data());
  }
}

TEST(NetworkStartView, EachPlayerLooksDownAtItsOwnBase) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  const std::string out = testsupport::TestOutputDir("mission");
  for (const char* map : {"skirmish", "Demo Isles", "Eight Isles"}) {
    SCOPED_TRACE(map);
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";  // each mission unmounts it
    std::string log;
    testsupport::DemoMission mission(ViewOptions("multi", map), d3d7::GlSystem(d3d7::GlMode::Headless), &log, kW, kH);
    ASSERT_TRUE(mission.started) << log;
    PrepareFrames(mission);
    int bases = 0;
    for (int p = 0; p < thePlayerTable().count; ++p) {
      Entity* hq = FindEconomyHQ(p);
      if (!hq) continue;
      ++bases;
      SCOPED_TRACE("player " + std::to_string(p));
      LookAtStartPosition(p);
      const GameView& view = theGameView();
      const Sight sight = SightOf(view, *hq);
      const Vec3& eye = sight.eye;
      // High over the ground under it and over the headquarters, not at the ground's height.
      EXPECT_GT(eye.y - theGrid->height_at(eye.x, eye.z), 150.0f);
      EXPECT_GT(eye.y - sight.groundY, 150.0f);
      // The headquarters in the middle of the view, seen from above.
      ASSERT_GT(sight.len, 0.0f);
      EXPECT_GT(sight.Cos(view), std::cos(0.2f)) << "the headquarters is off the middle";
      EXPECT_GT(view.pitch, 0.5f) << "the view looks along the ground";
      // No hill or mountain between the camera and the headquarters.
      for (int i = 1; i < 32; ++i) {
        const float t = float(i) / 32.0f;
        EXPECT_LT(theGrid->height_at(eye.x + sight.to.x * t, eye.z + sight.to.z * t), eye.y + sight.to.y * t)
            << "the terrain hides the base at " << t;
      }

      const std::vector<uint32_t> px = DrawView();
      ASSERT_EQ(px.size(), size_t(kW) * kH);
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
