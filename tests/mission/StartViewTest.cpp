// The view a single-player mission of the demo campaign opens with: high over the player's own
// base, its headquarters near the middle. The pictures go to
// build/test-output/mission/start_<mission>.png.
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

TEST(StartView, EachCampaignMissionOpensOverThePlayersBase) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  const std::string out = testsupport::TestOutputDir("mission");
  for (const char* name : {"m1", "m2"}) {
    // A failed ASSERT leaves the whole test, so m2 does not run when m1 stops early; the trace
    // names the mission in each failure message.
    SCOPED_TRACE(name);
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";  // each mission unmounts it
    std::string log;
    testsupport::DemoMissionOptions options;
    options.mission = name;
    options.beforeStart = [] { crBuildFogTable(4.0f); };
    // Lives for one pass of the loop, so the first mission is torn down before the archive is
    // mounted for the second.
    testsupport::DemoMission mission(options, d3d7::GlSystem(d3d7::GlMode::Headless), &log, kW, kH);
    ASSERT_TRUE(mission.started) << log;
    crSelectVertexBuffer(mission.buffer);
    crFadeRange = float(theGrid->get_view_distance());
    // Distance times this scale runs from 0 at the eye to 256 at the view distance.
    crFadeScale = 256.0f / crFadeRange;
    Entity* hq = FindEconomyHQ(thePlayerTable().local_player);
    ASSERT_NE(hq, nullptr);
    const GameView& view = theGameView();
    const Vec3 eye = view.CameraPoint();
    // The entity's props.y is the second ground axis, z in the world; the height comes from the
    // grid.
    const float hx = float(hq->props.x), hz = float(hq->props.y), hy = theGrid->height_at(hx, hz);
    EXPECT_GT(eye.y - theGrid->height_at(eye.x, eye.z), 150.0f) << "the view opens at the height of the waves";
    // Unit vector of the view: yaw 0 and pitch 0 look along +z, and a positive pitch looks down.
    const Vec3 dir{std::sin(view.yaw) * std::cos(view.pitch), -std::sin(view.pitch),
                   std::cos(view.yaw) * std::cos(view.pitch)};
    const float tx = hx - eye.x, ty = hy - eye.y, tz = hz - eye.z;
    const float len = std::sqrt(tx * tx + ty * ty + tz * tz);
    ASSERT_GT(len, 0.0f);
    // With both vectors at unit length the dot product is the cosine of the angle between them, so
    // above cos(0.35), about 0.94, means within 20 degrees of the view's centre.
    EXPECT_GT((dir.x * tx + dir.y * ty + dir.z * tz) / len, std::cos(0.35f)) << "the headquarters is out of sight";
    EXPECT_LT(len, 1000.0f) << "the base is far away";

    crSetClearColor(0x00000000);
    ASSERT_EQ(crBeginFrame(), 0);
    testsupport::DrawViewWorld(kW, kH);
    ASSERT_EQ(crEndFrame(false), 0);
    const std::vector<uint32_t> px = testsupport::ReadBackBuffer(kW, kH);
    // No check reads these pixels; the picture is for looking at.
    testsupport::WritePng(out + "/start_" + name + ".png", kW, kH, px.data());
  }
}

}  // namespace
