// The sound manager's effects: level, volume and pan rules, the effect channels, loading WAV
// files (good and broken ones) and playing whole files.
#include <gtest/gtest.h>

#include "SoundFixture.h"
#include "core/CGameApp.h"
#include "core/RunFrame.h"
#include "platform/audio/Mixer.h"
#include "support/CorruptInput.h"

namespace {

using soundtest::SoundTest;
using soundtest::SourceAt;

// Fixture for tests that change the manager's global settings. The manager and the view outlive a
// test, so TearDown sets stereo order, both volumes and camera height back. At 465 a world sound
// is silent, so a test that wants to hear one must lower the camera first.
class Effects : public SoundTest {
 protected:
  void TearDown() override {
    theSoundManager().SetReverseStereo(0);
    theSoundManager().SetEffectVolume(100);
    theSoundManager().SetEnvironmentVolume(100);
    theViewGlobals().cameraHeightAboveSurface = 465.0f;
    SoundTest::TearDown();
  }
  // Reads the mixer itself, so the checks see what reached the output and not just what the
  // manager remembers. It dereferences the driver, so sound must have been started.
  const paudio::Mixer& Mix() { return *theSoundLib().Driver(); }
  int ChannelVolume(int i) { return Mix().SampleVolume(theSoundManager().Channel(i).sample); }
  int ChannelPan(int i) { return Mix().SamplePan(theSoundManager().Channel(i).sample); }
};

TEST(EffectRules, LevelFallsWithTheSquaredDistance) {
  // The level falls linearly with the squared distance, from 127 at 16384 (128 squared) to 0 at
  // 197136 (444 squared), a span of 180752. Halfway, 90376 past the near edge, 63.5 is cut to 63;
  // at 150000, 127 * 47136 / 180752 gives 33. Nearer or farther values are clamped.
  struct Case {
    float d2;
    int level;
  } cases[] = {{0, 127},           {16383, 127}, {16384, 127}, {16384 + 90376, 63}, {150000, 33},
               {197136, 0},        {197137, 0},  {1e12f, 0}};
  for (const Case& c : cases) EXPECT_EQ(SoundManager::EffectLevel(c.d2), c.level) << c.d2;
}

TEST(EffectRules, TheListenerSeesSidesAndDistance) {
  float front = 0, side = 0, d2 = 0;
  // Facing +z: a source ahead is in front, one at -x lies on the positive (left) side.
  SoundManager::ListenerRelative(100, 200, 100, 100, 0, 1, &front, &side, &d2);
  EXPECT_EQ(front, 100.0f);
  EXPECT_EQ(side, 0.0f);
  EXPECT_EQ(d2, 10000.0f);
  // The arguments are source x and z, listener x and z, then the facing direction. With the source
  // 50 towards -x and the listener facing +z, side is +50. The squared distance is not wanted
  // here, so its pointer is null.
  SoundManager::ListenerRelative(50, 100, 100, 100, 0, 1, &front, &side, nullptr);
  EXPECT_EQ(front, 0.0f);
  EXPECT_EQ(side, 50.0f);
  SoundManager::ListenerRelative(0, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr);  // outs may be null
}

TEST_F(Effects, PanFollowsTheSideAndReverseStereoMirrorsIt) {
  SoundManager& sm = theSoundManager();
  // The expected pan is 64 - side / 2, cut to a whole number and kept within 0 to 127; reversed
  // stereo adds the half instead. Side 64 gives 32 or 96, and side -128 would give 128 but is held
  // at 127.
  struct Case {
    float side;
    int pan, reversed;
  } cases[] = {{128, 0, 127}, {500, 0, 127}, {-128, 127, 0}, {0, 64, 64}, {64, 32, 96}, {-64, 96, 32}, {127.9f, 0, 127}};
  for (const Case& c : cases) {
    // Reset on each pass, because the check below leaves the stereo reversed for the next case.
    sm.SetReverseStereo(0);
    EXPECT_EQ(sm.PanFromSide(c.side), c.pan) << c.side;
    sm.SetReverseStereo(1);
    EXPECT_EQ(sm.PanFromSide(c.side), c.reversed) << c.side;
  }
}

TEST_F(Effects, WorldSoundsFadeWithTheCameraHeight) {
  SoundManager& sm = theSoundManager();
  // World sounds are full up to height 32 and gone from 464, with a linear fade over the 432
  // between: at 248, 127 * 216 / 432 is 63. Other sounds ignore the height.
  struct Case {
    float height;
    int world, other;
  } cases[] = {{10, 127, 127}, {32, 127, 127}, {248, 63, 127}, {464, 0, 127}, {600, 0, 127}};
  for (const Case& c : cases) {
    theViewGlobals().cameraHeightAboveSurface = c.height;
    EXPECT_EQ(sm.PositionalVolume(127, true), c.world) << c.height;
    EXPECT_EQ(sm.PositionalVolume(127, false), c.other) << c.height;
  }
  // The volumes in force: the environment's for world sounds, the effects' for the others.
  theViewGlobals().cameraHeightAboveSurface = 20;
  // Height 20 is below the fade, so only the volumes count. The scale is a percentage of the set
  // volume, 80 * 50 / 100 = 40, which leaves a world sound at 50 of 127; the effect volume of 30
  // leaves the others at 38.
  sm.SetEnvironmentVolume(80);
  sm.ScaleEnvironmentVolume(50);
  sm.SetEffectVolume(30);
  EXPECT_EQ(sm.EnvironmentVolume(), 40);
  EXPECT_EQ(sm.PositionalVolume(127, true), 127 * 40 / 100);
  EXPECT_EQ(sm.PositionalVolume(127, false), 127 * 30 / 100);
}

TEST(EffectRules, StartupChoosesRateAndChannels) {
  // Counts 8 and 12 have splits of their own that add up to the request. The 10 case gets the same
  // 6, 5 and 5 as 16, so the parts may add up to more than was asked for.
  struct Split {
    uint32_t n;
    int effects, env, entity;
  } splits[] = {{8, 3, 3, 2}, {12, 4, 4, 4}, {10, 6, 5, 5}, {16, 6, 5, 5}};
  for (const Split& s : splits) {
    const ChannelSplit c = SoundChannelSplit(s.n);
    EXPECT_EQ(c.effects, s.effects) << s.n;
    EXPECT_EQ(c.environmentLoops, s.env) << s.n;
    EXPECT_EQ(c.entityLoops, s.entity) << s.n;
  }
  for (uint32_t quality : {0u, 1u, 2u, 3u}) {
    const SoundRequest r = SoundRequestFor(quality, 12);
    EXPECT_EQ(r.format.samplesPerSec, quality == 2 ? 44100u : 22050u) << quality;
    // Four bytes a frame: two channels of 16 bits.
    EXPECT_EQ(r.format.avgBytesPerSec, r.format.samplesPerSec * 4);
    EXPECT_EQ(r.format.channels, 2);
    EXPECT_EQ(r.format.bitsPerSample, 16);
    EXPECT_EQ(r.channels, 12);
  }
}

TEST_F(Effects, QualityTwoMixesAt44100) {
  ASSERT_EQ(theSoundManager().Init(nullptr, 0, SoundRequestFor(2, 8), 0), 0);
  EXPECT_EQ(theSoundLib().Driver()->OutputRate(), 44100);
}

TEST_F(Effects, AFourthEffectOnThreeChannelsCutsTheFirst) {
  // Each file gets its own sample rate, a 11025, b 12025, c 13025 and d 14025, so the rate read
  // back from a channel tells which file it is playing.
  for (const char* name : {"a", "b", "c", "d"})
    WriteFile(std::string("data/sounds/_effects/") + name + ".wav",
              soundtest::Wav(1, 1, 11025 + 1000 * (name[0] - 'a'), 16, 2, soundtest::Pcm16(22050, 5000)));
  Start(22050, 8, 3);
  SoundManager& sm = theSoundManager();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) ASSERT_EQ(sm.PlayEffect(name, nullptr, nullptr, nullptr), 0);
  Render(100);
  // All three channels are busy and the turn has come round to channel 0, so d replaces a there
  // and the turn moves on to 1.
  ASSERT_EQ(sm.PlayEffect("d.wav", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(0).sample), 14025);  // d took the first channel
  EXPECT_EQ(Mix().SampleRate(sm.Channel(1).sample), 12025);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(2).sample), 13025);
  EXPECT_EQ(sm.NextEffect(), 1);
  // With c ended, the next effect takes c's channel rather than cutting b.
  theSoundLib().StopSample(sm.Channel(2).sample);
  // The turn stands at channel 1, but b still plays there, so the search goes on to the free
  // channel 2. The turn then wraps from 2 to 0.
  ASSERT_EQ(sm.PlayEffect("a.wav", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(2).sample), 11025);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(1).sample), 12025);
  EXPECT_EQ(sm.NextEffect(), 0);
  sm.StopEffects();
  EXPECT_EQ(sm.NextEffect(), 0);
  EXPECT_FALSE(theSoundLib().IsSamplePlaying(sm.Channel(0).sample));
}

TEST_F(Effects, NamesAreTriedAsGivenThenWithWav) {
  // "x" and "x.wav" both exist: the name as given wins; "y" exists only with ".wav".
  WriteFile("data/sounds/_effects/x", soundtest::Wav(1, 1, 8000, 16, 2, soundtest::Pcm16(100, 1)));
  // Again the rates identify the files: 8000 for the bare name, 9000 for the one with the
  // extension and 10000 for y.
  WriteFile("data/sounds/_effects/x.wav", soundtest::Wav(1, 1, 9000, 16, 2, soundtest::Pcm16(100, 1)));
  WriteFile("data/sounds/voice/y.wav", soundtest::Wav(1, 1, 10000, 16, 2, soundtest::Pcm16(100, 1)));
  Start();
  SoundManager& sm = theSoundManager();
  EXPECT_EQ(sm.PlayEffect("x", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(0).sample), 8000);
  EXPECT_EQ(sm.PlayEffect("x.wav", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(1).sample), 9000);
  EXPECT_EQ(sm.PlayEffect("y", nullptr, "data\\sounds\\voice", nullptr), 0);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(2).sample), 10000);
  // PlayEffect returns 0 on success and 1 when no file is found, the reverse of ParseWav and
  // LoadWav, which return 1 on success.
  EXPECT_EQ(sm.PlayEffect("z", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(sm.NextEffect(), 0);  // a missing file takes no channel
}

TEST_F(Effects, PositionalEffectsTakeLevelAndPanAndFollowTheListener) {
  WriteFile("data/sounds/_effects/long.wav", soundtest::Wav(1, 1, 22050, 16, 2, soundtest::Pcm16(44100, 3000)));
  Start(22050, 8, 4);
  SoundManager& sm = theSoundManager();
  // Halfway down the height fade, so the world sound is halved to 63 while the other positional
  // sounds keep their distance level.
  theViewGlobals().cameraHeightAboveSurface = 248;
  SoundParams params;
  params.volume = 20;
  params.pan = 100;
  params.mask = SoundParams::kVolume | SoundParams::kPan;
  const SoundPosition left = SourceAt(-128, 0), world = SourceAt(0, 50, SoundPosition::kWorldSound),
                      centred = SourceAt(300, 0, SoundPosition::kNoPan);
  sm.PlayEffect("long.wav", nullptr, nullptr, &left);
  sm.PlayEffect("long.wav", nullptr, nullptr, &world);
  sm.PlayEffect("long.wav", nullptr, nullptr, &centred);
  sm.PlayEffect("long.wav", &params, nullptr, nullptr);
  EXPECT_EQ(ChannelVolume(0), 127);  // 128 away: still full, and all to the left
  EXPECT_EQ(ChannelPan(0), 0);
  EXPECT_EQ(ChannelVolume(1), 63);  // a world sound heard from half height
  EXPECT_EQ(ChannelPan(1), 64);
  // 300 away is 90000 squared, which gives level 75. The source lies fully to one side, yet kNoPan
  // holds the pan at 64.
  EXPECT_EQ(ChannelVolume(2), SoundManager::EffectLevel(90000));
  EXPECT_EQ(ChannelPan(2), 64);
  EXPECT_EQ(ChannelVolume(3), 20);  // the caller's parameters as they are
  EXPECT_EQ(ChannelPan(3), 100);
  // Facing -x: the first source is straight ahead, the world sound to the right.
  sm.UpdateEffects(65536, 65536, -1, 0);
  EXPECT_EQ(ChannelPan(0), 64);
  // The world sound is 50 towards +z, which is side -50 for a listener facing -x, so the pan is 64
  // + 25 = 89.
  EXPECT_EQ(ChannelPan(1), 89);
  EXPECT_EQ(ChannelVolume(1), 63);
  // Beside the third source: it is panned now (the no-panning choice lasts one frame), the first
  // is out of hearing, the fourth is not positional and keeps its parameters.
  sm.UpdateEffects(65536 + 340, 65536, 0, 1);
  // The listener has moved 340 towards +x and faces +z again. The third source is now 40 to the
  // left, within the full-level radius, so its pan is 64 - 20 = 44. The first is 468 away, beyond
  // the limit of 444.
  EXPECT_EQ(ChannelVolume(2), 127);
  EXPECT_EQ(ChannelPan(2), 44);
  EXPECT_EQ(ChannelVolume(0), 0);
  EXPECT_EQ(ChannelVolume(3), 20);
  EXPECT_EQ(ChannelPan(3), 100);
}

TEST_F(Effects, PlayFilePlaysWholeImagesUntilStopped) {
  WriteFile("data/briefings/talk.wav", soundtest::Wav(1, 1, 11025, 8, 1, std::vector<uint8_t>(11025, 0xF0)));
  // The MP3 is silent, so the peak measured below comes from talk.wav alone even though both play
  // at once.
  WriteFile("data/briefings/talk.mp3", soundtest::SilentMp3(1.0f));
  WriteFile("data/briefings/empty.wav", std::vector<uint8_t>());
  Start();
  SoundManager& sm = theSoundManager();
  sm.SetEffectVolume(50);
  EXPECT_EQ(sm.PlayFile("nothing.wav", "data\\briefings"), 1);
  // An empty file is not reported as missing, but it starts nothing, so the turn stays at channel
  // 0.
  EXPECT_EQ(sm.PlayFile("empty.wav", "data\\briefings"), 0);
  EXPECT_EQ(sm.NextEffect(), 0);
  ASSERT_EQ(sm.PlayFile("talk.wav", "data\\briefings"), 0);
  ASSERT_EQ(sm.PlayFile("talk.mp3", "data\\briefings"), 0);
  EXPECT_EQ(ChannelVolume(0), 63);
  EXPECT_EQ(Mix().SampleRate(sm.Channel(1).sample), 16000);
  const std::vector<int16_t> out = Render(2000);
  // The 8-bit sample 0xF0 lies 112 above the midpoint 128, or 28672 in 16 bits. Effect volume 50
  // makes the channel volume 63, and 28672 * 63 / 127 is about 14223; the tolerance of 2 allows
  // for rounding.
  EXPECT_NEAR(soundtest::Peak(out, 0), (0xF0 - 128) * 256 * 63 / 127, 2);
  EXPECT_TRUE(theSoundLib().IsSamplePlaying(sm.Channel(0).sample));
  sm.StopFileSounds();
  EXPECT_FALSE(theSoundLib().IsSamplePlaying(sm.Channel(0).sample));
  EXPECT_FALSE(theSoundLib().IsSamplePlaying(sm.Channel(1).sample));
  EXPECT_TRUE(sm.Channel(0).fileData.empty());
  EXPECT_EQ(soundtest::Peak(Render(100), 0), 0);
}

TEST(LoadWav, BrokenFilesCountAsMissing) {
  using soundtest::Wav;
  const std::vector<uint8_t> pcm = soundtest::Pcm16(10, 100);
  std::vector<uint8_t> noData = Wav(1, 1, 22050, 16, 2, pcm);
  // The header puts the fmt chunk at 12, its size at 16, the data chunk at 36, its size at 40 and
  // the samples at 44. Cutting at 36 therefore removes the data chunk with its header.
  noData.resize(36);
  std::vector<uint8_t> noFmt = Wav(1, 1, 22050, 16, 2, pcm);
  noFmt[12] = 'x';
  std::vector<uint8_t> shortFmt = Wav(1, 1, 22050, 16, 2, pcm);
  shortFmt[16] = 14;
  std::vector<uint8_t> hugeFmt = Wav(1, 1, 22050, 16, 2, pcm);
  // Byte 19 is the top byte of the little-endian fmt size, so 16 becomes 0x7F000010.
  hugeFmt[19] = 0x7F;
  std::vector<uint8_t> hugeData = Wav(1, 1, 22050, 16, 2, pcm);
  hugeData[43] = 0x7F;  // the data chunk claims far more than the file holds
  std::vector<uint8_t> oddData = Wav(1, 1, 22050, 16, 2, pcm);
  oddData.pop_back();
  // Ten 16-bit samples make 20 bytes; with one byte lost, 19 is rounded down to 18, a whole number
  // of 2-byte frames. ADPCM blocks carry 4 bytes per channel at a time, so a stereo block of 18 is
  // refused as no multiple of 8. A block size of 512 is accepted although only 20 bytes follow.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool loads;
    uint32_t dataSize;
  } cases[] = {
      {"good", Wav(1, 1, 22050, 16, 2, pcm), true, 20},
      {"no data chunk", noData, false, 0},
      {"no fmt chunk", noFmt, false, 0},
      {"fmt shorter than 16 bytes", shortFmt, false, 0},
      {"fmt beyond the file", hugeFmt, false, 0},
      {"data beyond the file: what is there plays", hugeData, true, 20},
      {"a half frame at the end is dropped", oddData, true, 18},
      {"two bytes", {'R', 'I'}, false, 0},
      {"empty", {}, false, 0},
      {"three channels", Wav(1, 3, 22050, 16, 6, pcm), false, 0},
      {"12 bits", Wav(1, 1, 22050, 12, 2, pcm), false, 0},
      {"rate 0", Wav(1, 1, 0, 16, 2, pcm), false, 0},
      {"a rate no card plays", Wav(1, 1, 1000000, 16, 2, pcm), false, 0},
      {"float samples", Wav(3, 1, 22050, 32, 4, pcm), false, 0},
      {"ADPCM, block size 0", Wav(0x11, 1, 22050, 4, 0, pcm), false, 0},
      {"ADPCM, block size without whole groups", Wav(0x11, 2, 22050, 4, 18, pcm), false, 0},
      {"ADPCM, block size 512", Wav(0x11, 1, 22050, 4, 512, pcm), true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavData w;
    ASSERT_EQ(SoundManager::ParseWav(c.file, &w), c.loads ? 1 : 0);
    if (c.loads) {
      EXPECT_EQ(w.dataSize, c.dataSize);
      EXPECT_LE(w.dataOffset + w.dataSize, w.buffer.size());
    }
  }
  testsupport::TempProgramDir dir;
  EXPECT_EQ(SoundManager::LoadWav("data\\none.wav", nullptr), 0);
  WavData w;
  EXPECT_EQ(SoundManager::LoadWav("data\\none.wav", &w), 0);
}

// Damaged copies of good files of every format load and play within their buffers (under SAN=1
// a read past one is an error).
TEST(LoadWav, DamagedFilesNeverReadPastTheirBuffer) {
  using soundtest::Wav;
  // Two stereo ADPCM blocks of 72 bytes, filled with a repeatable pattern so that a failure can be
  // reproduced.
  std::vector<uint8_t> adpcm(4 * 36, 0);
  for (size_t i = 0; i < adpcm.size(); ++i) adpcm[i] = static_cast<uint8_t>(i * 37);
  const std::vector<std::vector<uint8_t>> goods = {
      Wav(1, 1, 22050, 16, 2, soundtest::Square16(300, 20, 9000)),
      Wav(1, 2, 11025, 8, 2, std::vector<uint8_t>(400, 0x90)),
      Wav(0x11, 2, 22050, 4, 72, adpcm),
  };
  paudio::Mixer mixer(22050, 1);
  const paudio::Handle h = mixer.AllocateSample();
  std::vector<int16_t> out(2 * 400);
  int played = 0;
  for (const std::vector<uint8_t>& good : goods) {
    testsupport::CorruptPlan plan;
    // The edges of the chunks: fmt header, fmt body, data header, samples and the end of the file.
    plan.boundaries = {12, 20, 36, 44, good.size()};
    plan.fields = {{0, 44}};
    plan.randomCopies = 200;
    testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bad, const std::string& what) {
      WavData w;
      // Refusing a damaged file is a correct outcome; the return leaves only this callback, and
      // the next copy follows.
      if (!SoundManager::ParseWav(bad, &w)) return;
      ASSERT_LE(w.dataOffset + w.dataSize, w.buffer.size()) << what;
      // One handle serves all copies, so it is reset before each to drop the previous copy's
      // settings. The rendering also stays inside the callback, while w still owns the sample
      // bytes.
      mixer.InitSample(h);
      mixer.SetSampleAddress(h, w.Data(), w.dataSize);
      if (!mixer.SetSampleType(h, SoundLib::SampleTypeOf(w.format), w.format.formatTag == 0x11 ? w.format.blockAlign : 0))
        return;
      mixer.SetSampleRate(h, static_cast<int>(w.format.samplesPerSec));
      // Two passes make the mixer cross the end of the data and jump back to its start. The
      // undamaged ADPCM file has 130 frames, so 400 output frames at the same rate run through
      // both passes.
      mixer.SetSampleLoopCount(h, 2);
      mixer.StartSample(h);
      mixer.RenderOnDemand(out.data(), 400);
      ++played;
    });
  }
  // Guards against an empty success: if the parser refused nearly every copy, the mixer would
  // hardly have been tried.
  EXPECT_GT(played, 100);
}

}  // namespace
