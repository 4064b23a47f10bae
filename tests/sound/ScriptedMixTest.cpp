// A scripted mix of the demo sounds rendered at fixed steps into build/test-output/sound/
// scripted_mix.wav for a person to listen to: the menu music fading in, a briefing's duck,
// explosions to the left, right, near, behind and far, an ADPCM voice, a world sound heard from
// three camera heights, and the music coming back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "SoundFixture.h"
#include "core/RunFrame.h"
#include "support/DemoDevice.h"

namespace {

using soundtest::SoundTest;
using soundtest::SourceAt;

// Tenths of a second into the script. A plain int is enough, since the loop that advances it also
// calls OnTimer on the same thread.
int gTenths = 0;
float ScriptClock() { return static_cast<float>(1000 + gTenths) / 10.0f; }

constexpr int kRate = 22050;
// Frames in one tenth of a second, 2205, so each tick of the clock adds exactly the sound that
// belongs to it and 260 ticks make 26 seconds.
constexpr int kStep = kRate / 10;

void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) soundtest::Put16(data, s);
  std::vector<uint8_t> file = soundtest::Wav(1, 2, kRate, 16, 4, data);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
}

class ScriptedMix : public SoundTest {
 protected:
  // The camera height is a global that outlives the test and every boom changes it, so 465 is put
  // back for the tests that follow.
  void TearDown() override {
    theViewGlobals().cameraHeightAboveSurface = 465.0f;
    SoundTest::TearDown();
  }
  // The energy of one channel over [from, to) seconds.
  double Energy(int channel, double from, double to) const {
    // Mean square per frame, so windows of different lengths compare directly. It grows with the
    // square of the amplitude: twice as loud gives four times the energy.
    double e = 0;
    for (size_t f = static_cast<size_t>(from * kRate); f < static_cast<size_t>(to * kRate) && 2 * f < mix_.size(); ++f) {
      const double s = mix_[2 * f + static_cast<size_t>(channel)];
      e += s * s;
    }
    return e / ((to - from) * kRate);
  }
  double Energy(double from, double to) const { return Energy(0, from, to) + Energy(1, from, to); }
  std::vector<int16_t> mix_;
};

TEST_F(ScriptedMix, SoundsAsItsScriptSays) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "the demo data is not built";
  Start(kRate, 12, 4);
  SoundManager& sm = theSoundManager();
  gTenths = 0;
  sm.SetMusicClockForTests(ScriptClock);
  const char* kBoom = "03se_detect_01.wav";
  const char* kBooms = "data\\sounds\\explosions";
  // The height must be set before PlayEffect and stays until the next boom. Calls that name none
  // use 20.
  auto boom = [&](SoundPosition p, float height = 20.0f) {
    theViewGlobals().cameraHeightAboveSurface = height;
    EXPECT_EQ(sm.PlayEffect(kBoom, nullptr, kBooms, &p), 0);
  };
  // Keys are tenths of a second: 105 starts at 10.5 s, and its check below listens from 10.55 to
  // 11.1.
  const std::map<int, std::function<void()>> script = {
      {0, [&] { sm.SetMusicVolume(70); sm.PlayMusic("main_menu.mp3", 4.0f, true); }},
      {50, [&] { sm.DuckMusic(true); }},
      {90, [&] { boom(SourceAt(-128, 0)); }},   // left
      {105, [&] { boom(SourceAt(128, 0)); }},   // right
      {120, [&] { boom(SourceAt(0, -60)); }},   // near, behind: centred
      {135, [&] { boom(SourceAt(0, 400)); }},   // far ahead
      {150, [&] { EXPECT_EQ(sm.PlayEffect("c027.wav", nullptr, "data\\sounds\\voice", nullptr), 0); }},
      {165, [&] { boom(SourceAt(0, 50, SoundPosition::kWorldSound), 32.0f); }},
      {180, [&] { boom(SourceAt(0, 50, SoundPosition::kWorldSound), 248.0f); }},
      {195, [&] { boom(SourceAt(0, 50, SoundPosition::kWorldSound), 464.0f); }},
      {210, [&] { sm.DuckMusic(false); }},
  };
  // The order matters: the action, the timer's tick, then the rendering, so an action at tick 90
  // is heard from second 9.0 of the mix.
  for (gTenths = 0; gTenths < 260; ++gTenths) {
    if (auto it = script.find(gTenths); it != script.end()) it->second();
    sm.OnTimer();
    const std::vector<int16_t> step = Render(kStep);
    mix_.insert(mix_.end(), step.begin(), step.end());
  }
  WriteWav(testsupport::TestOutputDir("sound") + "/scripted_mix.wav", mix_);

  // The last half second before the first explosion: music alone, under the duck begun at 5.0 s.
  // Later checks use it as their floor.
  const double ducked = Energy(8.5, 9.0);
  EXPECT_GT(Energy(3.5, 4.5), 4 * Energy(0.3, 1.0)) << "the music fades in";
  EXPECT_GT(Energy(4.0, 5.0), 20 * ducked) << "the briefing ducks it";
  // The ducked music still plays underneath, so the other side need not be silent. A ratio of 50
  // in energy is about 7 in amplitude.
  EXPECT_GT(Energy(0, 9.05, 9.6), 50 * Energy(1, 9.05, 9.6)) << "left";
  EXPECT_GT(Energy(1, 10.55, 11.1), 50 * Energy(0, 10.55, 11.1)) << "right";
  EXPECT_NEAR(Energy(0, 12.05, 12.6) / Energy(1, 12.05, 12.6), 1.0, 0.5) << "behind: centred";
  EXPECT_GT(Energy(12.05, 12.6), 10 * Energy(13.55, 14.1)) << "near and far";
  EXPECT_GT(Energy(13.55, 14.1), 5 * ducked) << "far but heard";
  EXPECT_GT(Energy(15.05, 15.5), 20 * ducked) << "the ADPCM voice";
  EXPECT_GT(Energy(16.55, 17.1), 2.5 * Energy(18.05, 18.6)) << "world sound from 32 and from 248";
  // The explosion may add less than the floor's own energy, so it must be practically inaudible
  // from this height.
  EXPECT_LT(Energy(19.55, 20.1), 2 * ducked) << "from 464: silent";
  // The duck is lifted at 21.0 s, and the window opens four seconds later to leave the music time
  // to rise.
  EXPECT_GT(Energy(25.0, 26.0), 20 * ducked) << "the music is back";
}

}  // namespace
