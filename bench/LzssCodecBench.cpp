// LZSS decode beside zlib's inflate on the same 16 MB (text-like and binary halves), and LZSS
// encode. The archive decodes 16384-byte blocks, so LZSS is timed that way.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>

#include "BenchData.h"
#include "services/LzssCodec.h"

namespace {

// The encoder and the decoder below both cut the input by this size, so the decoder can work out
// each block's decoded length without storing it.
constexpr int kBlock = 16384;

// The same input in both encodings: LZSS as separately encoded blocks laid end to end, zlib as one
// single stream.
struct Encoded {
  std::vector<uint8_t> input;
  std::vector<uint8_t> lzss;
  std::vector<std::pair<size_t, int>> blocks;  // offset, length in lzss
  std::vector<uint8_t> zlib;
};

// Built on the first call and kept until the process ends. The benchmarks call it before their
// loops, so the encoding is not timed.
const Encoded& Data() {
  static Encoded* e = [] {
    auto* d = new Encoded;
    d->input = benchdata::Mixed16MB();
    LzssCodec codec;
    // Twice the block size, to leave room for a block that grows when encoded.
    std::vector<uint8_t> buf(2 * kBlock);
    for (size_t at = 0; at < d->input.size(); at += kBlock) {
      int len = static_cast<int>(std::min<size_t>(kBlock, d->input.size() - at));
      int n = codec.EncodeBuffer(buf.data(), d->input.data() + at, len);
      // Recorded before the bytes are appended, so the offset is where this block begins: if the
      // first block encodes to 9000 bytes, it gets (0, 9000) and the second starts at 9000.
      d->blocks.emplace_back(d->lzss.size(), n);
      d->lzss.insert(d->lzss.end(), buf.begin(), buf.begin() + n);
    }
    // compressBound gives the worst-case size; compress2 then replaces zlen with the real length,
    // to which the buffer is cut.
    uLongf zlen = compressBound(d->input.size());
    d->zlib.resize(zlen);
    compress2(d->zlib.data(), &zlen, d->input.data(), d->input.size(), Z_DEFAULT_COMPRESSION);
    d->zlib.resize(zlen);
    return d;
  }();
  return *e;
}

// Needs out to hold at least the input's size. Stops at the first block that does not decode to
// its full length.
bool DecodeLzss(const Encoded& d, std::vector<uint8_t>* out) {
  LzssCodec codec;
  size_t at = 0;
  for (const auto& [offset, len] : d.blocks) {
    // The same cut as in Data(): an input of 40000 bytes would give 16384, 16384 and 7232.
    int want = static_cast<int>(std::min<size_t>(kBlock, d.input.size() - at));
    if (codec.DecodeBuffer(out->data() + at, d.lzss.data() + offset, len, want) != want) return false;
    at += static_cast<size_t>(want);
  }
  return true;
}

// n goes in as the room in out and comes back as the bytes written, so a stream that ends short of
// the input also counts as a failure.
bool Inflate(const Encoded& d, std::vector<uint8_t>* out) {
  uLongf n = out->size();
  return uncompress(out->data(), &n, d.zlib.data(), d.zlib.size()) == Z_OK && n == d.input.size();
}

void BM_LzssDecode16MB(benchmark::State& state) {
  const Encoded& d = Data();
  std::vector<uint8_t> out(d.input.size());
  for (auto _ : state) {
    if (!DecodeLzss(d, &out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Compared after the loop, so the comparison is not timed; it checks the output of the last
  // pass.
  if (out != d.input) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.input.size()));
  state.counters["ratio_pct"] = 100.0 * static_cast<double>(d.lzss.size()) / static_cast<double>(d.input.size());
}

void BM_ZlibInflate16MB(benchmark::State& state) {
  const Encoded& d = Data();
  std::vector<uint8_t> out(d.input.size());
  for (auto _ : state) {
    if (!Inflate(d, &out)) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.input.size()));
  state.counters["ratio_pct"] = 100.0 * static_cast<double>(d.zlib.size()) / static_cast<double>(d.input.size());
}

// Both in one run, alternating: speed of LZSS decode over speed of inflate (goal >= 1.0).
void BM_LzssOverInflate(benchmark::State& state) {
  const Encoded& d = Data();
  std::vector<uint8_t> out(d.input.size());
  // Timed by hand, because the framework's own time covers both decoders together.
  double lzssSec = 0, zlibSec = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    DecodeLzss(d, &out);
    auto t1 = Clock::now();
    Inflate(d, &out);
    auto t2 = Clock::now();
    lzssSec += std::chrono::duration<double>(t1 - t0).count();
    zlibSec += std::chrono::duration<double>(t2 - t1).count();
  }
  double mb = static_cast<double>(d.input.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["lzss_MBps"] = mb / lzssSec;
  state.counters["zlib_MBps"] = mb / zlibSec;
  // Both decode the same bytes, so the ratio of speeds is the inverse ratio of times: 2.0 s for
  // inflate and 1.6 s for LZSS give 1.25.
  state.counters["speed_ratio"] = zlibSec / lzssSec;
}

void BM_LzssEncode(benchmark::State& state) {
  const Encoded& d = Data();
  // 2 MB of the text-like half (0) or of the binary half (1).
  auto from = d.input.begin() + (state.range(0) ? (8 << 20) : 0);
  std::vector<uint8_t> in(from, from + (2 << 20));
  std::vector<uint8_t> out(2 * kBlock);
  LzssCodec codec;
  for (auto _ : state) {
    // 2 MB is exactly 128 blocks, so there is no shorter last block to allow for.
    for (size_t at = 0; at < in.size(); at += kBlock)
      benchmark::DoNotOptimize(codec.EncodeBuffer(out.data(), in.data() + at, kBlock));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

}  // namespace

BENCHMARK(BM_LzssDecode16MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate16MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssOverInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
