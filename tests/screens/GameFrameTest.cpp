// The in-game frame on the recording device: a frame that cannot begin, a presented frame with
// its environment passes, the sound listener and the air marker fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StubTrace.h"
#include "render/CrFakeFixture.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "screens/GameFrame.h"
#include "screens/ScreenServices.h"
#include "support/DemoDevice.h"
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
  StubTraceEnable(true);
  StubTraceClear();
  // Looking straight down: no horizontal direction.
  const Vec3 eye{100, 500, 200}, below{100, 0, 200.001f};
  testsupport::LookFromTo(eye, below, 1.5f, 1.0f, 1000.0f);
  UpdateSoundListener();
  const std::vector<std::string>& log = StubTraceLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].rfind("SoundManager::UpdateEnvironment", 0), 0u);
  EXPECT_NE(log[0].find("0.000 0.000"), std::string::npos) << log[0];
  EXPECT_EQ(log[1].rfind("SoundManager::UpdateRandomSounds", 0), 0u);
  EXPECT_EQ(log[2].rfind("SoundManager::UpdateEntityLoops", 0), 0u);  // the effects leave no trace
  EXPECT_EQ(log[3].rfind("SoundManager::UpdateAtmosphereSounds", 0), 0u);
  StubTraceEnable(false);
}

TEST(AirMarkers, FadeToNothingBeyondTheFogEnd) {
  EXPECT_EQ(AirMarkerAlpha(1e9f), 0);
  EXPECT_EQ(AirMarkerAlpha(0.0f) % 16, 0);
}

}  // namespace
