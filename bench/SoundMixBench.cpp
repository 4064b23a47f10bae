// The sound output's hot paths: mixing 32 resampled voices into 44100 Hz stereo, decoding IMA
// ADPCM, and decoding an MP3 music stream. "realtime" is seconds of sound made per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/ImaAdpcm.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/WavImage.h"
#include "services/FileLibrary.h"

namespace {

constexpr int kOut = 44100;

// Builds mono 16-bit samples, low byte first, so 22050 frames take 44100 bytes. The value rises by
// 2000 per frame and starts again every period frames.
std::vector<uint8_t> Tone(int frames, int period) {
  std::vector<uint8_t> d;
  for (int i = 0; i < frames; ++i) {
    const int v = ((i % period) * 2000) - period * 1000;
    d.push_back(static_cast<uint8_t>(v));
    d.push_back(static_cast<uint8_t>(v >> 8));
  }
  return d;
}

void BM_Mix32VoicesResampled(benchmark::State& state) {
  // The voices all share this one buffer. The mixer is handed its raw address, and being static it
  // outlives the mixer.
  static const std::vector<uint8_t> tone = Tone(22050, 40);
  paudio::Mixer mixer(kOut, 32);
  // Eight rates over 32 voices give each rate to four voices. Only 44100 equals the output rate,
  // so the other 28 voices differ from it.
  const int rates[] = {11025, 22050, 32000, 16000, 44100, 8000, 48000, 24000};
  for (int i = 0; i < 32; ++i) {
    const paudio::Handle h = mixer.AllocateSample();
    mixer.InitSample(h);
    mixer.SetSampleAddress(h, tone.data(), tone.size());
    mixer.SetSampleType(h, paudio::kMono16, 0);
    mixer.SetSampleRate(h, rates[i % 8]);
    mixer.SetSampleVolume(h, 40 + i);
    // Spreads the voices over 0..127 without a repeat, as 17 and 128 share no factor: voice 7 gets
    // 119 and voice 8 gets 136 % 128 = 8.
    mixer.SetSamplePan(h, (i * 17) % 128);
    mixer.SetSampleLoopCount(h, 0);
    mixer.StartSample(h);
  }
  // Two samples per stereo frame, for the 1024 frames asked of each Render call.
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    mixer.Render(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // Frames made divided by the output rate are seconds of sound; kIsRate then divides by the
  // elapsed time. 10000 iterations make about 232 seconds of sound.
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1024 / kOut, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix32VoicesResampled);

void BM_DecodeImaAdpcm(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const int block = 512 * channels;
  std::vector<uint8_t> data(static_cast<size_t>(block) * 256);
  uint32_t x = 1;
  // A generator with a fixed start gives the same bytes in every run. The shift takes bits 16 to
  // 23 because the lowest bits of such a generator repeat after short periods. The first byte is
  // 198.
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  // Holds the samples of one block for all channels together; each decoded block overwrites the
  // one before.
  std::vector<int16_t> pcm(static_cast<size_t>(paudio::AdpcmFramesPerBlock(block, channels) * channels));
  for (auto _ : state) {
    // The data is exactly 256 blocks long, so the last step ends at the end of the buffer.
    for (size_t at = 0; at < data.size(); at += static_cast<size_t>(block))
      benchmark::DoNotOptimize(paudio::DecodeAdpcmBlock(data.data() + at, static_cast<size_t>(block), channels, pcm.data()));
  }
  // Counts the compressed input bytes, not the samples produced.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_DecodeImaAdpcm)->Arg(1)->Arg(2);

// The menu music of the demo archive.
const std::vector<uint8_t>& MenuMusic() {
  // The archive is read on the first call and the result is kept for the process. A failed mount
  // leaves an empty vector, which is kept as well, so callers must test for empty.
  static const std::vector<uint8_t> bytes = [] {
    const char* env = std::getenv("KORV_RUN_DIR");
    // An unset or empty variable falls back to build/run, taken relative to the working directory.
    const std::string archive = std::filesystem::absolute(env && *env ? env : "build/run").string() + "/data/system.fs";
    std::vector<uint8_t> b;
    FileLibrary lib;
    if (lib.MountHostFile(archive.c_str(), 0) == 1) lib.ReadWholeFile("data\\music\\main_menu.mp3", &b);
    return b;
  }();
  return bytes;
}

void BM_DecodeMp3Stream(benchmark::State& state) {
  const std::vector<uint8_t>& mp3 = MenuMusic();
  if (mp3.empty()) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return;
  }
  std::vector<int16_t> out(2 * 4096);
  int64_t frames = 0;
  int rate = 44100;
  for (auto _ : state) {
    // A new decoder per iteration starts the stream from its beginning, so the time includes
    // opening it.
    paudio::Mp3Decoder d;
    if (!d.Open(std::make_unique<paudio::MemorySource>(mp3.data(), mp3.size()), nullptr)) {
      state.SkipWithError("the menu music does not open");
      return;
    }
    rate = d.Rate();
    // Each read asks for up to 4096 frames, which fill the 2 * 4096 samples of out. Zero or a
    // negative result ends the stream.
    for (int n; (n = d.Read(out.data(), 4096)) > 0;) frames += n;
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMp3Stream)->Unit(benchmark::kMillisecond);

}  // namespace
