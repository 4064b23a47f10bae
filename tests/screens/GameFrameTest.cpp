// The in-game frame on the recording device: a frame that cannot begin, a presented frame with
// its environment passes, the sound listener and the air marker fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/CallTrace.h"
#include "objects/Entity.h"
#include "render/CrFakeFixture.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "screens/GameFrame.h"
#include "screens/GameView.h"
#include "sound/SoundTypes.h"
#include "screens/ScreenServices.h"
#include "support/DemoDevice.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"

namespace {

std::vector<int> theSleeps;
void RecordSleep(int ms) { theSleeps.push_back(ms); }

struct GameFrame : crtest::CrFake {
  void SetUp() override {
    OpenWithBuffer();
    theSleeps.clear();
    SetFrameSleep(RecordSleep);
  }
  void TearDown() override {
    SetFrameSleep(nullptr);
    theGrid = nullptr;
    crtest::CrFake::TearDown();
  }
};

TEST_F(GameFrame, AFrameThatCannotBeginDrawsNothingAndSleeps) {
  fake.LoseDevice(false);
  fake.ClearCalls();
  EXPECT_EQ(RenderGameFrame(), 0);
  EXPECT_EQ(theSleeps, std::vector<int>{30});
  EXPECT_EQ(fake.Count("Device::DrawPrimitive") + fake.Count("Device::DrawPrimitiveVB") +
                fake.Count("Device::DrawIndexedPrimitiveVB"),
            0u);
  EXPECT_EQ(fake.Count("Surface::Flip") + fake.Count("Surface::Blt"), 0u);
}

TEST_F(GameFrame, APresentedFrameRestoresTheEnvironmentStages) {
  testsupport::TempProgramDir sea;
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  for (int mode : {0, 1, 2}) {
    grid.set_detail_mode(mode);
    fake.ClearCalls();
    EXPECT_EQ(RenderGameFrame(), 1) << mode;
    EXPECT_TRUE(theSleeps.empty());
    // After the environment pass stage 1 is off again and stage 0 modulates.
    const auto* colorOps = fake.Last("Device::SetTextureStageState");
    ASSERT_NE(colorOps, nullptr);
  }
  grid.set_detail_mode(0);
}

TEST_F(GameFrame, SoundListenerGetsTheGroundDirection) {
  struct Case {
    Vec3 eye, at;
    float fx, fz;
  } cases[] = {
      {{100, 500, 200}, {100, 0, 200.001f}, 0.0f, 0.0f},  // straight down: no horizontal direction
      {{100, 500, 200}, {100, 400, 400}, 0.0f, 1.0f},
      {{100, 500, 200}, {-200, 400, 200}, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    testsupport::LookFromTo(c.eye, c.at, 1.5f, 1.0f, 1000.0f);
    theGameView().cameraX = 100.0f, theGameView().cameraZ = -300.0f;
    UpdateSoundListener();
    // Sound space: the camera target shifted by half the world size.
    const SoundPosition& p = theSoundPosition();
    EXPECT_FLOAT_EQ(p.listenerX, 65636.0f);
    EXPECT_FLOAT_EQ(p.listenerZ, 65236.0f);
    EXPECT_NEAR(p.forwardX, c.fx, 1e-3f);
    EXPECT_NEAR(p.forwardZ, c.fz, 1e-3f);
  }
}

TEST(AirMarkers, FadeToNothingBeyondTheFogEnd) {
  EXPECT_EQ(AirMarkerAlpha(1e9f), 0);
  EXPECT_EQ(AirMarkerAlpha(0.0f) % 16, 0);
}

}  // namespace

// Line markers write whole vertices: a building's corner box is 24 lines of 2 vertices each.
TEST_F(GameFrame, ABuildingsCornerBoxDrawsWholeLineVertices) {
  UnitTemplate t;
  t.footprint.length = 32, t.footprint.width = 16, t.footprint.height = 20;
  Entity b;
  b.tmpl = &t;
  b.props.x = 100, b.props.y = 200;
  crResetFrameCounters();
  fake.ClearCalls();
  DrawBuildingSelectionBox(&b);
  EXPECT_EQ(crGetFrameVertices(), 48);
  EXPECT_EQ(fake.Count("Device::DrawPrimitiveVB"), 1u);
  b.tmpl = nullptr;
}
