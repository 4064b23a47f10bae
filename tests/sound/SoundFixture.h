#pragma once
// What the sound tests share: WAV and MP3 images made by hand, and a sound manager started on a
// mixer that renders on demand (no device) in a temporary program directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "services/FileLibrary.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "support/TestSupport.h"

namespace soundtest {

inline void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// A WAV image: RIFF header, a 16-byte "fmt " record, the data chunk.
inline std::vector<uint8_t> Wav(int tag, int channels, int rate, int bits, int blockAlign,
                                const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(36 + data.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * blockAlign));
  Put16(b, blockAlign);
  Put16(b, bits);
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// 16-bit mono PCM of a constant value, frames long.
inline std::vector<uint8_t> Pcm16(int frames, int value) {
  std::vector<uint8_t> d;
  for (int i = 0; i < frames; ++i) Put16(d, value);
  return d;
}

// A square wave of 16-bit mono PCM (period frames), to tell playing from silent.
inline std::vector<uint8_t> Square16(int frames, int period, int amplitude) {
  std::vector<uint8_t> d;
  for (int i = 0; i < frames; ++i) Put16(d, (i % period) < period / 2 ? amplitude : -amplitude);
  return d;
}

// MPEG-2 layer III frames of silence (8 kbit/s, 16000 Hz, mono): 36 ms each.
inline std::vector<uint8_t> SilentMp3(float seconds) {
  std::vector<uint8_t> frame(36, 0);
  frame[0] = 0xFF;
  frame[1] = 0xF3;
  frame[2] = 0x18;
  frame[3] = 0xC0;
  std::vector<uint8_t> b;
  const int n = static_cast<int>(std::ceil(seconds * 16000.0f / 576.0f));
  for (int i = 0; i < n; ++i) b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

// Peak of the absolute samples of one channel (0 left, 1 right) of interleaved stereo.
inline int Peak(const std::vector<int16_t>& s, int channel, size_t from = 0, size_t to = SIZE_MAX) {
  int p = 0;
  for (size_t i = 2 * from + static_cast<size_t>(channel); i < s.size() && i < 2 * to; i += 2)
    p = std::max(p, std::abs(static_cast<int>(s[i])));
  return p;
}

// A positional effect with its source at (dx, dz) from a listener facing +z.
inline SoundPosition SourceAt(float dx, float dz, uint32_t flags = 0) {
  SoundPosition p;
  p.listenerX = p.listenerZ = 65536.0f;
  p.sourceX = 65536.0f + dx;
  p.sourceZ = 65536.0f + dz;
  p.forwardZ = 1.0f;
  p.flags = flags;
  return p;
}

// The sound manager on a mixer that renders on demand, with timers that never tick by themselves;
// files go into a temporary program directory.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundLib::Testing().renderOnDemand = true;
    SoundLib::Testing().manualTimers = true;
    theFileLibrary().UnmountAll();
  }
  void TearDown() override {
    theSoundManager().Shutdown();
    theSoundManager().SetMusicClockForTests(nullptr);
    SoundLib::Testing() = SoundLib::TestOptions();
    theFileLibrary().UnmountAll();
  }
  // Starts the sound manager at the rate with the "NumberOfChannels" value's split.
  void Start(int rate = 22050, int channels = 8, int effects = 3) {
    SoundRequest r;
    r.format.samplesPerSec = static_cast<uint32_t>(rate);
    r.format.avgBytesPerSec = static_cast<uint32_t>(rate * 4);
    r.channels = channels;
    ASSERT_EQ(theSoundManager().Init(nullptr, 0, r, 0), 0);
    ASSERT_EQ(theSoundManager().SetEffectChannels(effects), 0);
  }
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    theSoundLib().Render(out.data(), frames);
    return out;
  }
  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) { dir_.WriteFile(rel, bytes); }

  testsupport::TempProgramDir dir_;
};

}  // namespace soundtest
