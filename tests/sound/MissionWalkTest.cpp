// A walk of the listener across the demo mission m1, rendered through the mixer at fixed steps into
// build/test-output/sound/mission_walk.wav for a person to listen to: the open sea west of the
// isle (ocean and the isle's breeze), the shore by the surf, the grove inland, then beside a tank
// whose engine runs while it moves and idles when it stands.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "SoundFixture.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/audio/Mixer.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSound.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRate = 22050;
constexpr int kStep = kRate / 10;  // 0.1 s
constexpr float kHalf = 65536.0f;

void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) soundtest::Put16(data, s);
  std::vector<uint8_t> file = soundtest::Wav(1, 2, kRate, 16, 4, data);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
}

double Energy(const std::vector<int16_t>& s) {
  double e = 0;
  for (int16_t v : s) e += double(v) * v;
  return s.empty() ? 0.0 : e / double(s.size());
}

class MissionWalk : public ::testing::Test {
 protected:
  void TearDown() override {
    theViewGlobals().cameraHeightAboveSurface = 465.0f;
    korv::srand_render(1);
  }
  // One step of the listener at world (x, z) facing +z: the listener update's five calls, then
  // 0.1 s of the mix.
  std::vector<int16_t> Step(float x, float z) {
    SoundManager& sm = theSoundManager();
    theFrameClock().realTime += 0.1f;
    const float sx = x + kHalf, sz = z + kHalf;
    sm.UpdateEnvironment(sx, sz, 0.0f, 1.0f);
    sm.UpdateRandomSounds(sx, sz, 0.0f, 1.0f);
    sm.UpdateEffects(sx, sz, 0.0f, 1.0f);
    sm.UpdateEntityLoops(sx, sz, 0.0f, 1.0f);
    sm.UpdateAtmosphereSounds(sx, sz);
    std::vector<int16_t> out(static_cast<size_t>(kStep) * 2);
    theSoundLib().Render(out.data(), kStep);
    return out;
  }
  // n steps into the walk; the energy of the last `tail` of them.
  double Walk(int n, float x, float z, int tail = 25) {
    std::vector<int16_t> last;
    for (int i = 0; i < n; ++i) {
      std::vector<int16_t> s = Step(x, z);
      if (i == n - tail - 1) Hush();
      if (i >= n - tail) last.insert(last.end(), s.begin(), s.end());
      mix_.insert(mix_.end(), s.begin(), s.end());
    }
    return Energy(last);
  }
  // No random call rings into a measured window: none plays for the next 2.8 seconds.
  static void Hush() {
    SoundManager& sm = theSoundManager();
    sm.StopEffects();
    sm.randomLastPlay = sm.atmosLastPlay = theFrameClock().realTime;
  }
  // The energy of n more steps after `drop` took a sound away (not kept in the walk).
  double Without(const std::function<void()>& drop, int n, float x, float z) {
    Hush();
    drop();
    theSoundManager().InvalidateListener();
    std::vector<int16_t> all;
    for (int i = 0; i < n; ++i) {
      std::vector<int16_t> s = Step(x, z);
      all.insert(all.end(), s.begin(), s.end());
    }
    return Energy(all);
  }
  static std::string NameOf(const EnvLoopSlot& l) {
    return theSoundManager().envSamples[static_cast<size_t>(l.sample)].name;
  }
  static uint32_t LoopOf(const char* name) {
    for (const EnvLoopSlot& l : theSoundManager().envLoops)
      if (NameOf(l) == name && l.handle) return l.handle;
    return 0;
  }

  std::vector<int16_t> mix_;
};

TEST_F(MissionWalk, SoundsAsTheWalkSays) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "the demo data is not built";
  testsupport::TestSound sound(4, 4, kRate);
  ASSERT_TRUE(sound.started);
  testsupport::DemoMissionOptions options;
  std::string log;
  testsupport::DemoMission mission(options, &log);
  ASSERT_TRUE(mission.started) << log;
  SoundManager& sm = theSoundManager();
  korv::srand_render(3);
  theViewGlobals().cameraHeightAboveSurface = 20.0f;
  ASSERT_EQ(sm.GetEnvSourceCount(), 2);
  ASSERT_GE(sm.envVariant, 0);

  // The open sea west of the isle: the ocean and the isle's atmosphere loop.
  const double sea = Walk(30, -600.0f, 512.0f);
  ASSERT_NE(LoopOf("water\\ocean_01.wav"), 0u) << "no ocean over the sea";
  EXPECT_EQ(sm.envLoops.size(), 2u);
  // Over a whole swell of the surf (2.5 s): without the ocean less than half is left.
  const double seaAlone = Without([&] { sm.oceanSample = -1; }, 25, -600.0f, 512.0f);
  EXPECT_LT(seaAlone, sea / 2.0) << "the ocean does not dominate";
  sm.LoadOceanSound();

  // The shore by the surf, then the grove inland: no ocean over the isle.
  Walk(30, 180.0f, 512.0f);
  EXPECT_NE(LoopOf("surf"), 0u);
  EXPECT_EQ(LoopOf("water\\ocean_01.wav"), 0u);
  Walk(30, 544.0f, 520.0f);
  EXPECT_NE(sm.envSources[0].sample[sm.envVariant], -1);
  EXPECT_NE(LoopOf(sm.envSamples[static_cast<size_t>(sm.envSources[0].sample[sm.envVariant])].name.c_str()), 0u);

  // Beside a tank of the player: its engine, raised while it moves, idle when it stands.
  Entity* tank = nullptr;
  for (Entity* e = thePlayerTable().get(0)->first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "demo_tank") tank = e;
  ASSERT_NE(tank, nullptr);
  sm.SetEntityLoop(2, tank);
  tank->props.anim_position = {900.0f, 60.0f, 640.0f};
  tank->props.seen_mask |= static_cast<uint32_t>(thePlayerTable().get(0)->visibility_mask);
  tank->props.keyframes.push_back(MoveKeyframe{});
  const double moving = Walk(30, 900.0f, 600.0f);
  // The other units with engines stand far from here; the nearest slot is this tank's.
  ASSERT_FALSE(sm.entityLoopSlots.empty());
  const EntityLoopSlot& slot = sm.entityLoopSlots[0];
  ASSERT_EQ(slot.entity, tank);
  const uint32_t engine = slot.handle;
  ASSERT_NE(engine, 0u);
  EXPECT_GT(theSoundLib().Driver()->SampleRate(engine), static_cast<int>(slot.wav->format.samplesPerSec));
  const double idleAir = Without([&] { sm.RemoveEntityLoop(tank); }, 25, 900.0f, 600.0f);
  EXPECT_LT(idleAir, moving / 2.0) << "the tank's engine does not dominate";
  sm.SetEntityLoop(2, tank);
  tank->props.keyframes.clear();
  Walk(30, 900.0f, 600.0f);
  ASSERT_EQ(sm.entityLoopSlots[0].entity, tank);
  EXPECT_EQ(theSoundLib().Driver()->SampleVolume(sm.entityLoopSlots[0].handle), 127 * 4 / 10);  // idling
  sm.RemoveEntityLoop(tank);

  const std::string path = testsupport::TestOutputDir("sound") + "/mission_walk.wav";
  WriteWav(path, mix_);
  EXPECT_EQ(mix_.size(), static_cast<size_t>(150 * kStep * 2));
}

}  // namespace
