// The mixer rendered on demand: levels and pans, rates, loop counts, sample formats, and the
// queued buffers of voice chat.
#include <gtest/gtest.h>

#include <vector>

#include "SoundFixture.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/WavImage.h"

namespace {

using paudio::Handle;
using paudio::Mixer;

std::vector<int16_t> Render(Mixer& m, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  m.RenderOnDemand(out.data(), frames);
  return out;
}

// A voice of 16-bit mono data at a rate, started with volume, pan and loop count.
Handle Play(Mixer& m, const std::vector<uint8_t>& data, int type, int rate, int volume, int pan, int loops) {
  Handle h = m.AllocateSample();
  m.InitSample(h);
  m.SetSampleAddress(h, data.data(), data.size());
  EXPECT_TRUE(m.SetSampleType(h, type, 0));
  m.SetSampleRate(h, rate);
  m.SetSampleVolume(h, volume);
  m.SetSamplePan(h, pan);
  m.SetSampleLoopCount(h, loops);
  m.StartSample(h);
  return h;
}

TEST(Mixer, VolumeAndPanWeighTheChannels) {
  struct Case {
    int volume, pan;
    double left, right;  // of the sample's amplitude
  } cases[] = {
      {64, 0, 64.0 / 127, 0.0},        // half amplitude, left only
      {127, 64, 1.0, 1.0},             // centre: both whole
      {127, 127, 0.0, 1.0},            // right only
      {127, 32, 1.0, 0.5},             // a quarter of the way: the right at half
      {127, 96, 31.0 / 63, 1.0},       // three quarters: the left at half
      {0, 64, 0.0, 0.0},
  };
  const std::vector<uint8_t> data = soundtest::Pcm16(4000, 16000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    Mixer m(22050, 4);
    Play(m, data, paudio::kMono16, 22050, c.volume, c.pan, 1);
    const std::vector<int16_t> out = Render(m, 1000);
    EXPECT_NEAR(out[200], 16000 * c.left, 2.0);
    EXPECT_NEAR(out[201], 16000 * c.right, 2.0);
  }
}

TEST(Mixer, RatesAndLoopCountsSetTheLength) {
  struct Case {
    int rate, loops;
    int playingAfter;  // output frames still playing
  } cases[] = {
      {22050, 1, 1000},
      {11025, 1, 2000},  // half the rate: twice the frames
      {44100, 1, 500},
      {22050, 3, 3000},
  };
  const std::vector<uint8_t> data = soundtest::Pcm16(1000, 8000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.loops << " plays");
    Mixer m(22050, 2);
    Handle h = Play(m, data, paudio::kMono16, c.rate, 127, 64, c.loops);
    std::vector<int16_t> out = Render(m, c.playingAfter);
    EXPECT_EQ(m.SampleStatus(h), paudio::kStatusPlaying);
    EXPECT_EQ(out[2 * static_cast<size_t>(c.playingAfter - 1)], 8000);  // sound to the last frame
    out = Render(m, 1);
    EXPECT_EQ(m.SampleStatus(h), paudio::kStatusDone);
    EXPECT_EQ(out[0], 0);
  }
  // Endless: still playing after three lengths.
  Mixer m(22050, 2);
  Handle h = Play(m, data, paudio::kMono16, 22050, 127, 64, 0);
  const std::vector<int16_t> out = Render(m, 3500);
  EXPECT_EQ(m.SampleStatus(h), paudio::kStatusPlaying);
  EXPECT_EQ(out[2 * 3400], 8000);
}

TEST(Mixer, EightBitStereoKeepsItsSides) {
  // Left at the top of the 8-bit range, right at the bottom.
  std::vector<uint8_t> data;
  for (int i = 0; i < 200; ++i) data.insert(data.end(), {0xFF, 0x00});
  Mixer m(22050, 1);
  Play(m, data, paudio::kStereo8, 22050, 127, 64, 1);
  const std::vector<int16_t> out = Render(m, 100);
  EXPECT_EQ(out[100], 127 << 8);
  EXPECT_EQ(out[101], -32768);
}

TEST(Mixer, ImaAdpcmDecodesKnownBlocks) {
  struct Case {
    const char* name;
    int type, block;
    std::vector<uint8_t> data;
    std::vector<int> left, right;
  } cases[] = {
      // Header 0 / index 0, then codes 7 7 9 15 0 0 0 0 (low nibble first), worked by hand.
      {"mono", paudio::kAdpcmMono, 8, {0, 0, 0, 0, 0x77, 0xF9, 0x00, 0x00},
       {0, 11, 41, 29, -27, -19, -12, -6, 0}, {0, 11, 41, 29, -27, -19, -12, -6, 0}},
      // Left 100 / index 0 with codes 7 0 0 ..., right -100 / index 10 with codes 8 0 0 ...
      {"stereo", paudio::kAdpcmStereo, 16,
       {100, 0, 0, 0, 0x9C, 0xFF, 10, 0, 0x07, 0, 0, 0, 0x08, 0, 0, 0},
       {100, 111, 113, 114, 115, 116, 117, 118, 119}, {-100, -102, -100, -98, -97, -96, -95, -94, -93}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m(22050, 1);
    Handle h = m.AllocateSample();
    m.InitSample(h);
    m.SetSampleAddress(h, c.data.data(), c.data.size());
    ASSERT_TRUE(m.SetSampleType(h, c.type, c.block));
    m.SetSampleRate(h, 22050);
    m.StartSample(h);
    const std::vector<int16_t> out = Render(m, 10);
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(out[2 * i], c.left[i]) << i;
      EXPECT_EQ(out[2 * i + 1], c.right[i]) << i;
    }
    EXPECT_EQ(m.SampleStatus(h), paudio::kStatusDone);
  }
  // Block sizes without whole groups of codes are refused.
  Mixer m(22050, 1);
  Handle h = m.AllocateSample();
  for (int bad : {0, 4, 8, 12, 20, 20000}) EXPECT_FALSE(m.SetSampleType(h, paudio::kAdpcmStereo, bad)) << bad;
}

TEST(Mixer, QueuedBuffersPlayInTurnAndFreeThemselves) {
  Mixer m(8000, 1);
  Handle h = m.AllocateSample();
  m.InitSample(h);
  ASSERT_TRUE(m.SetSampleType(h, paudio::kMono16, 0));
  m.SetSampleRate(h, 8000);
  const std::vector<uint8_t> a = soundtest::Pcm16(100, 1000), b = soundtest::Pcm16(100, -1000);
  ASSERT_EQ(m.SampleBufferReady(h), 0);
  m.LoadSampleBuffer(h, 0, a.data(), a.size());
  ASSERT_EQ(m.SampleBufferReady(h), 1);
  m.LoadSampleBuffer(h, 1, b.data(), b.size());
  EXPECT_EQ(m.SampleBufferReady(h), -1);
  const std::vector<int16_t> out = Render(m, 250);
  EXPECT_EQ(out[2 * 50], 1000);
  EXPECT_EQ(out[2 * 150], -1000);
  EXPECT_EQ(out[2 * 220], 0);  // nothing queued: silence, and the voice waits
  EXPECT_EQ(m.SampleStatus(h), paudio::kStatusPlaying);
  EXPECT_GE(m.SampleBufferReady(h), 0);
}

}  // namespace
