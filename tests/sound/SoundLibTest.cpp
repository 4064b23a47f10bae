// The sound library wrapper: voices and the loop pool, streams, buffer sizes, the output device on
// SDL's drivers, and the microphone input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "SoundFixture.h"
#include "core/CGameApp.h"
#include "net/GameServer.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/Mixer.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "sound/VoiceChat.h"

namespace {

using soundtest::SoundTest;

// Adds only the suite's name. These tests run on the mixer without a device, while SoundDevice
// below opens SDL's drivers.
class SoundLibTest : public SoundTest {};

TEST_F(SoundLibTest, VoicesBeyondChannelsPlusTwoAreRefused) {
  for (int channels : {8, 12, 16}) {
    SCOPED_TRACE(channels);
    const ChannelSplit split = SoundChannelSplit(static_cast<uint32_t>(channels));
    Start(22050, channels, split.effects);
    theSoundManager().SetChannelSplit(split.environmentLoops, split.entityLoops);
    SoundLib& lib = theSoundLib();
    // With 8 channels the limit is 10: the manager holds 8 voices, the two allocations below take
    // the rest, and the next one gets 0 and a log line.
    const int limit = channels + 2;
    ASSERT_EQ(lib.Driver()->VoiceLimit(), limit);
    // The effects and the pool leave two voices: the music stream and the voice chat's sample.
    EXPECT_EQ(lib.Driver()->VoicesInUse(), limit - 2);
    EXPECT_NE(lib.AllocateSample(), 0u);
    EXPECT_NE(lib.AllocateSample(), 0u);
    testsupport::LogCapture log;
    EXPECT_EQ(lib.AllocateSample(), 0u);
    EXPECT_NE(log.text.find("SoundLib::AllocateSample: all " + std::to_string(limit) + " voices are in use\n"),
              std::string::npos);
    // Each round needs a fresh start, because the voice limit comes from the channel count given
    // to Init.
    theSoundManager().Shutdown();
  }
  // A negative count asks for ten.
  Start(22050, -1, 3);
  // Ten is the whole limit here, with no two voices added on top.
  EXPECT_EQ(theSoundLib().Driver()->VoiceLimit(), 10);
}

TEST_F(SoundLibTest, ThePoolHandsOutFreeHandlesOnly) {
  Start();
  SoundLib& lib = theSoundLib();
  // Returns how many voices the pool got. With the three effect voices from Start this stays
  // within the limit of ten.
  ASSERT_EQ(lib.AllocatePool(5), 5);
  std::vector<SampleHandle> taken;
  for (int i = 0; i < 5; ++i) taken.push_back(lib.AcquirePoolSample());
  for (SampleHandle h : taken) EXPECT_NE(h, 0u);
  EXPECT_EQ(lib.AcquirePoolSample(), 0u);
  // A handle from outside the pool frees nothing.
  const SampleHandle outside = theSoundManager().Channel(0).sample;
  // Channel 0 belongs to the effects. If its handle entered the pool, a loop could later take over
  // a voice that an effect is using.
  lib.ReleasePoolSample(outside);
  EXPECT_EQ(lib.AcquirePoolSample(), 0u);
  lib.ReleasePoolSample(taken[3]);
  // Only this handle is free, so the pool has to return exactly it, and only once.
  EXPECT_EQ(lib.AcquirePoolSample(), taken[3]);
  EXPECT_EQ(lib.AcquirePoolSample(), 0u);
}

TEST_F(SoundLibTest, StreamsReadThroughTheFileLibrary) {
  WriteFile("data/music/quiet.mp3", soundtest::SilentMp3(60.0f));
  // Bytes of 0x55 never form the run of set bits that starts an MPEG frame, so the file exists but
  // cannot be decoded. It gives 0, just as a missing file does.
  WriteFile("data/music/broken.mp3", std::vector<uint8_t>(5000, 0x55));
  Start();
  SoundLib& lib = theSoundLib();
  EXPECT_EQ(lib.OpenStream("data\\music\\missing.mp3"), 0u);
  EXPECT_EQ(lib.OpenStream("data\\music\\broken.mp3"), 0u);
  const StreamHandle s = lib.OpenStream("data\\music\\quiet.mp3");
  ASSERT_NE(s, 0u);
  // The image has whole frames only: 60 s needs 1667 of them at 36 ms, which is 60.012 s, hence
  // the tolerance.
  EXPECT_NEAR(lib.GetStreamLength(s), 60.0f, 0.05f);
  struct Case {
    int percent, volume;
  } cases[] = {{100, 127}, {50, 63}, {0, 0}, {150, 127}, {-5, 0}};
  for (const Case& c : cases) {
    lib.SetStreamVolume(s, c.percent);
    // Percent is scaled to 0..127 and rounded down, 50 giving 63 from 63.5. Values outside 0..100
    // are clamped.
    EXPECT_EQ(lib.Driver()->StreamVolume(s), c.volume) << c.percent;
  }
  lib.StartStream(s, 1);
  const std::vector<int16_t> out = Render(22050);
  EXPECT_EQ(soundtest::Peak(out, 0), 0);
  EXPECT_EQ(lib.Driver()->StreamStatus(s), paudio::kStatusPlaying);
  lib.CloseStream(s);
  // A closed handle may still be asked about: status and length both come back as 0.
  EXPECT_EQ(lib.Driver()->StreamStatus(s), 0);
  EXPECT_EQ(lib.GetStreamLength(s), 0.0f);
}

TEST_F(SoundLibTest, MinimumBufferSizeIsWholeVoiceFrames) {
  Start();
  // The sizes are about a tenth of a second: 8000 samples of 2 bytes make 1600. At 11025 Hz that
  // would be 2205 bytes, an odd number that would split a sample, and 2210 is expected. A rate of
  // 0 gives 0.
  struct Case {
    int type, rate, bytes;
  } cases[] = {{1, 8000, 1600}, {0, 8000, 800}, {3, 8000, 3200}, {1, 11025, 2210}, {1, 22050, 4410}, {1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(theSoundLib().MinimumBufferSize(c.type, c.rate), c.bytes) << c.type << " " << c.rate;
}

// The output device on SDL's drivers: the disk driver writes what the mixer plays into a file;
// a driver that does not exist leaves start-up without sound.
class SoundDevice : public ::testing::Test {
 protected:
  // The sound is shut down before the variables change. They belong to the whole process, so
  // without the reset later tests would write to the disk driver's file.
  void TearDown() override {
    theSoundManager().Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
  }
  testsupport::TempProgramDir dir_;
};

TEST_F(SoundDevice, TheDiskDriverReceivesAnEffect) {
  const std::string raw = dir_.path() + "/output.raw";
  // SDL reads these variables when it opens the audio, so they must be set before Init.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  // Half a second at 22050 Hz, swinging between 12000 and -12000. PlayEffect below gets no
  // directory and finds the file here.
  dir_.WriteFile("data/sounds/_effects/beep.wav", soundtest::Wav(1, 1, 22050, 16, 2, soundtest::Square16(11025, 50, 12000)));
  testsupport::LogCapture log;
  ASSERT_EQ(theSoundManager().Init(nullptr, 0, SoundRequestFor(1, 8), 0), 0);
  EXPECT_NE(log.text.find("SoundLib::Startup: sound output on the default device (driver disk) at 22050 Hz, 10 voices\n"),
            std::string::npos)
      << log.text;
  ASSERT_EQ(theSoundManager().SetEffectChannels(3), 0);
  EXPECT_EQ(theSoundManager().PlayEffect("beep.wav", nullptr, nullptr, nullptr), 0);
  // The driver writes as fast as it would play: the half second comes in real time.
  int loud = 0;
  // The file is still growing while it is read, so each try reads it from the start and counts
  // anew.
  testsupport::WaitUntil(
      [&] {
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        loud = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
          // Low byte first. The casts to uint8_t keep a char with its top bit set from spreading
          // ones over the high byte: 12000 is 0x2EE0, and its 0xE0 would otherwise turn the result
          // negative.
          const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
          // Both halves of the wave count, and 10000 leaves room below the amplitude of 12000.
          loud += s > 10000 || s < -10000;
        }
        return loud >= 2000;
      },
      testsupport::kWaitMs, 50);
  // Checked again because the wait may also end by running out of time.
  EXPECT_GE(loud, 2000);
}

TEST_F(SoundDevice, AnUnknownDriverFailsTheStart) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  testsupport::LogCapture log;
  EXPECT_EQ(theSoundManager().Init(nullptr, 0, SoundRequestFor(1, 8), 0), -1);
  EXPECT_FALSE(theSoundManager().Started());
  EXPECT_NE(log.text.find("SoundLib::Startup: cannot open the sound output: "), std::string::npos) << log.text;
  // Everything after it does nothing.
  EXPECT_EQ(theSoundManager().SetEffectChannels(3), 0);
  // 0 does not mean that a sound was played: this test never even writes beep.wav.
  EXPECT_EQ(theSoundManager().PlayEffect("beep.wav", nullptr, nullptr, nullptr), 0);
  // Switched off, there is nothing to fail.
  EXPECT_EQ(theSoundManager().Init(nullptr, 0, SoundRequestFor(1, 8), 1), 0);
}

// Sets no driver itself and expects dummy in the log, so SDL_AUDIODRIVER must already say so, as
// this fixture's TearDown leaves it.
TEST_F(SoundDevice, AChosenDeviceThatIsGoneGivesWayToTheDefault) {
  testsupport::LogCapture log;
  ASSERT_EQ(theSoundManager().Init(nullptr, static_cast<int>(paudio::DeviceReference("A card long gone")),
                                   SoundRequestFor(1, 8), 0),
            0);
  EXPECT_TRUE(theSoundManager().Started());
  EXPECT_NE(log.text.find("SoundLib::Startup: the chosen sound device is gone, the default one plays\n"), std::string::npos)
      << log.text;
  EXPECT_NE(log.text.find("SoundLib::Startup: sound output on the default device (driver dummy)"), std::string::npos);
}

// A microphone that counts up, or one that cannot be opened.
class CountingSource : public paudio::CaptureSource {
 public:
  // Has to be set before Start, which is when the microphone is opened.
  bool fail = false;
  int rate = 0;
  int16_t next = 0;
  bool Open(int r, std::string* error) override {
    rate = r;
    if (fail) *error = "no microphone here";
    return !fail;
  }
  // The count runs on across calls, so a lost, repeated or swapped block shows up as a wrong
  // value. It never waits and always fills the whole request.
  int Read(int16_t* out, int frames) override {
    for (int i = 0; i < frames; ++i) out[i] = next++;
    return frames;
  }
};

class Microphone : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Must come before Start, or the sound manager would open a microphone other than this one.
    paudio::SetCaptureSourceForTests(&source_);
  }
  // Recording and the manager stop first, while the source is still in place. The pointer is
  // cleared last, before source_ is destroyed with the fixture.
  void TearDown() override {
    VoiceChat::StopRecording();
    SoundTest::TearDown();
    paudio::SetCaptureSourceForTests(nullptr);
  }
  CountingSource source_;
};

TEST_F(Microphone, BlocksOf1024BytesReachTheVoiceChat) {
  Start();
  EXPECT_EQ(source_.rate, 8000);
  EXPECT_EQ(theGameServer().voiceInputAvailable, 1);
  EXPECT_TRUE(theSoundLib().InputOpen());
  // Empties the slots so that a full one below can only come from this recording.
  VoiceChat::ClearMicRing();
  theSoundLib().StartInput();
  // The third slot is the last one compared, so the wait is for that one.
  testsupport::WaitUntil([] { return VoiceChat::micRing[2].full != 0; });
  // Input stops before the blocks are compared, so that they are not overwritten meanwhile.
  theSoundLib().StopInput();
  ASSERT_TRUE(VoiceChat::micRing[2].full);
  // Three blocks of 512 samples each, one after the other.
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 512; i += 97) {
      // Sample i starts at byte 2 * i of its block. Slot 2 at i = 97 must hold 2 * 512 + 97 =
      // 1121, which also requires that nothing was read before StartInput.
      int16_t s;
      std::memcpy(&s, VoiceChat::micRing[b].data + 2 * i, 2);
      EXPECT_EQ(s, b * 512 + i) << b << " " << i;
    }
}

TEST_F(Microphone, AMissingMicrophoneIsLoggedAndStartupGoesOn) {
  source_.fail = true;
  testsupport::LogCapture log;
  Start();
  EXPECT_TRUE(theSoundManager().Started());
  EXPECT_EQ(theGameServer().voiceInputAvailable, 0);
  EXPECT_NE(log.text.find("\nVC - Init Error: AIL_open_input failed !\nVC - Error number: no microphone here"),
            std::string::npos)
      << log.text;
  // Without an input, recording is refused with 0 while the rest of the sound stays started.
  EXPECT_EQ(VoiceChat::StartRecording(), 0);
}

}  // namespace
