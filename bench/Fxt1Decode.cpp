// FXT1 decode throughput of a 1024 x 1024 texture, beside a plain copy of as many ARGB texels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/FxtFile.h"

namespace {

constexpr uint32_t kSide = 1024;

// A file of blocks in every mode, built once by hand (encoding a megapixel is slow).
const std::vector<uint8_t>& TextureFile() {
  // The lambda runs on the first call, which the benchmark makes before its timed loop.
  static std::vector<uint8_t> file = [] {
    // The header starts zeroed; the fields below overwrite its first 16 bytes.
    std::vector<uint8_t> f(kCxetHeaderSize);
    std::memcpy(f.data(), "CXET", 4);
    Fxt1StoreWord(f.data() + 4, 3);
    Fxt1StoreWord(f.data() + 8, kSide);
    Fxt1StoreWord(f.data() + 12, kSide);
    uint32_t seed = 1;
    // A 16-byte block covers 8 x 4 texels, so the texture takes 128 x 256 = 32768 blocks, or
    // 524288 bytes after the header.
    const size_t blocks = size_t(kSide / 8) * (kSide / 4);
    for (size_t b = 0; b < blocks; ++b) {
      uint8_t block[16];
      for (int k = 0; k < 4; ++k) {
        // Unsigned arithmetic wraps, and the fixed starting seed gives the same blocks in each
        // run.
        seed = seed * 1664525u + 1013904223u;
        Fxt1StoreWord(block + 4 * k, seed);
      }
      f.insert(f.end(), block, block + 16);
    }
    return f;
  }();
  return file;
}

void BM_Fxt1DecodeCxet(benchmark::State& state) {
  const std::vector<uint8_t>& file = TextureFile();
  // Declared outside the loop so that its storage can be reused between iterations.
  std::vector<uint32_t> pixels;
  uint32_t w, h;
  int kind;
  for (auto _ : state) {
    Fxt1DecodeCxet(file.data(), file.size(), &w, &h, &pixels, &kind);
    benchmark::DoNotOptimize(pixels.data());
  }
  // One iteration counts as 1.048576 Mpixel; kIsRate divides the total by the elapsed time.
  state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide / 1e6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fxt1DecodeCxet)->Unit(benchmark::kMillisecond);

void BM_CopyArgb(benchmark::State& state) {
  std::vector<uint32_t> src(size_t(kSide) * kSide, 0x80402010u), dst;
  for (auto _ : state) {
    // dst allocates in the first iteration; after that its capacity suffices and this is a plain
    // copy.
    dst.assign(src.begin(), src.end());
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide / 1e6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyArgb)->Unit(benchmark::kMillisecond);

}  // namespace
