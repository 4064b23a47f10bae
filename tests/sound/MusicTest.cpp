// The music state machine on a clock of the test's: fades, the end of a track and the pause
// before the next, random tracks, fading out, ducking; and the timer thread against the game
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "SoundFixture.h"
#include "platform/audio/Mixer.h"

namespace {

using soundtest::SoundTest;

// Tenths of a second, so that the clock's values are exact.
std::atomic<int> gTenths{0};
float TestClock() { return static_cast<float>(1000 + gTenths.load()) / 10.0f; }

class Music : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    gTenths = 0;
    WriteFile("data/music/main_menu.mp3", soundtest::SilentMp3(30.0f));
    WriteFile("data/music/music01.mp3", soundtest::SilentMp3(60.0f));
    WriteFile("data/music/music02.mp3", soundtest::SilentMp3(60.0f));
    Start();
    theSoundManager().SetMusicClockForTests(TestClock);
    theSoundManager().SetMusicVolume(70);
  }
  // The timer's ticks over that many seconds.
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) {
      ++gTenths;
      theSoundManager().OnTimer();
    }
  }
  float Now() const { return static_cast<float>(gTenths.load()) / 10.0f; }
  SoundManager::MusicStatus M() { return theSoundManager().Music(); }
};

TEST_F(Music, TheMenuMusicFadesIn) {
  theSoundManager().PlayMusic("main_menu.mp3", 4.0f, true);
  EXPECT_EQ(M().state, 1);
  EXPECT_EQ(M().volume, 0);
  Run(2.0f);
  EXPECT_EQ(M().volume, 35);
  Run(2.1f);
  EXPECT_EQ(M().volume, 70);
  EXPECT_EQ(M().state, 2);
  // Looping: long past its end it still plays.
  Run(80.0f);
  EXPECT_EQ(M().state, 2);
  EXPECT_NE(M().stream, 0u);
  EXPECT_EQ(theSoundManager().GetMusicLength(), theSoundLib().GetStreamLength(M().stream));
}

TEST_F(Music, ATrackEndsWithAFadeAndAPauseBeforeTheNext) {
  theSoundManager().ScanMusic();
  ASSERT_EQ(theSoundManager().MusicList().GetCount(), 2);
  theSoundManager().PlayRandomMusic();
  const uint32_t first = M().stream;
  const int firstTrack = M().lastRandomTrack;
  ASSERT_NE(first, 0u);
  while (M().state != 4 && Now() < 70.0f) Run(0.1f);
  EXPECT_NEAR(Now(), 56.0f, 0.15f);
  const float fadeStart = Now();
  Run(2.0f);
  EXPECT_NEAR(M().volume, 35, 2);
  while (M().stream == first && Now() < 70.0f) Run(0.1f);
  EXPECT_NEAR(Now(), 60.0f, 0.25f);
  EXPECT_EQ(M().stream, 0u);
  while (M().stream == 0 && Now() < 200.0f) Run(0.1f);
  EXPECT_GE(Now() - fadeStart, 22.0f);
  EXPECT_LE(Now() - fadeStart, 65.3f);
  EXPECT_EQ(M().state, 1);
  EXPECT_NE(M().lastRandomTrack, firstTrack);
}

TEST_F(Music, RandomTracksNeverRepeatWhenThereIsAChoice) {
  theSoundManager().ScanMusic();
  int last = -1;
  for (int i = 0; i < 20; ++i) {
    theSoundManager().PlayRandomMusic();
    EXPECT_NE(M().lastRandomTrack, last);
    last = M().lastRandomTrack;
  }
  // One track: it plays again.
  std::filesystem::remove(dir_.path() + "/data/music/music02.mp3");
  theSoundManager().ScanMusic();
  ASSERT_EQ(theSoundManager().MusicList().GetCount(), 1);
  for (int i = 0; i < 2; ++i) {
    theSoundManager().PlayRandomMusic();
    EXPECT_EQ(M().lastRandomTrack, 0);
    EXPECT_NE(M().stream, 0u);
  }
}

TEST_F(Music, FadingOutStopsTheMusic) {
  theSoundManager().PlayMusic("main_menu.mp3", 0.0f, true);
  EXPECT_EQ(M().state, 2);
  EXPECT_EQ(M().volume, -1);  // the library's own volume until one is set
  theSoundManager().SetMusicVolume(70);
  EXPECT_EQ(M().volume, 70);
  theSoundManager().FadeOutMusic(8.0f);
  Run(4.0f);
  EXPECT_EQ(M().volume, 35);
  Run(4.1f);
  EXPECT_EQ(M().stream, 0u);
  EXPECT_EQ(M().state, 5);
  theSoundManager().PlayMusic("main_menu.mp3", 0.0f, true);
  theSoundManager().FadeOutMusic(0.0f);
  EXPECT_EQ(M().stream, 0u);
  EXPECT_EQ(M().state, 5);
  theSoundManager().FadeOutMusic(3.0f);  // nothing to fade
  EXPECT_EQ(M().state, 5);
  theSoundManager().PlayMusic("missing.mp3", 2.0f, false);
  EXPECT_EQ(M().stream, 0u);
  EXPECT_EQ(M().state, 5);
}

TEST_F(Music, ABriefingDucksTheMusic) {
  theSoundManager().PlayMusic("main_menu.mp3", 0.0f, true);
  theSoundManager().DuckMusic(true);
  Run(4.1f);
  EXPECT_EQ(M().volume, 2);  // 4 percent of 70
  Run(6.0f);
  EXPECT_EQ(M().volume, 2);
  EXPECT_TRUE(M().duckActive);
  theSoundManager().DuckMusic(false);
  Run(2.0f);
  EXPECT_NEAR(M().volume, 35, 3);
  Run(2.1f);
  EXPECT_EQ(M().volume, 70);
  EXPECT_FALSE(M().duckActive);
  EXPECT_EQ(M().duckLevel, 1.0f);
}

// The timer's thread and the game's play, fade and set the music at once while a third thread
// mixes; under SAN=1 any unguarded use of the stream shows.
TEST_F(Music, TheTimerThreadAndTheGameShareTheMusicSafely) {
  theSoundManager().SetMusicClockForTests(nullptr);
  theSoundManager().ScanMusic();
  SoundLib& lib = theSoundLib();
  const TimerHandle fast = lib.RegisterTimer(SoundTimerCallback);
  lib.SetTimerPeriod(fast, 2000);
  SoundLib::Testing().manualTimers = false;
  lib.StartTimer(fast);
  std::atomic<bool> run{true};
  std::thread mixer([&] {
    std::vector<int16_t> out(2 * 512);
    while (run) lib.Render(out.data(), 512);
  });
  SoundManager& sm = theSoundManager();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    switch (i % 6) {
      case 0: sm.PlayMusic(i % 12 ? "music01.mp3" : "main_menu.mp3", 0.05f * static_cast<float>(i % 3), i % 4 == 0); break;
      case 1: sm.SetMusicVolume(i % 101); break;
      case 2: sm.FadeOutMusic(static_cast<float>(i % 3) * 0.01f); break;
      case 3: sm.OnTimer(); break;
      case 4: sm.DuckMusic(i % 8 < 4); break;
      default: sm.PlayRandomMusic(); break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  run = false;
  mixer.join();
  lib.ReleaseTimer(fast);
  EXPECT_LE(lib.Driver()->VoicesInUse(), lib.Driver()->VoiceLimit());
}

}  // namespace
