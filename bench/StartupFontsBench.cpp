// The start-up's fonts on OpenGL headless at 640 x 480: the five fonts of the demo archive created
// and their codes 32..255 preloaded as start-up does (each page locked once for its glyphs),
// beside the same glyphs loaded one at a time as drawing loads them (a lock, and so a page upload,
// per glyph). Reported: the milliseconds of each and their ratio. Needs the demo archive: `make
// build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/BenchDeviceSession.h"
#include "platform/d3d7/GlSystem.h"
#include "render/CharCache.h"
#include "render/CrFont.h"
#include "render/StartupFonts.h"

namespace {

const struct {
  int slot;
  const char* name;
} kFonts[] = {{0, "menufont"}, {3, "normal"}, {4, "normal_b"}, {2, "gfx"}, {1, "normal"}};

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The fonts as start-up loads them.
double Preloaded() {
  const auto t = std::chrono::steady_clock::now();
  for (const auto& f : kFonts) LoadStartupFont(f.slot, f.name);
  const double ms = Ms(t);
  crFontFreeAll();
  return ms;
}

// The same glyphs, each through its first use.
double OneByOne() {
  const auto t = std::chrono::steady_clock::now();
  for (const auto& f : kFonts) {
    crFontCreate(f.slot, "data\\layout\\fonts", f.name, 5, 256);
    CharCache* cache = crFontGet(f.slot);
    TextureSlot page;
    float l, r, top, b;
    for (int code = 32; code < 256; ++code) cache->get_glyph(code, &page, &l, &r, &top, &b);
  }
  const double ms = Ms(t);
  crFontFreeAll();
  return ms;
}

void BM_StartupFontsGl(benchmark::State& state) {
  d3d7::GlInfo info;
  if (!d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  benchsupport::DeviceSession session(d3d7::GlSystem(d3d7::GlMode::Headless), 640, 480);
  double preloaded = 0.0, oneByOne = 0.0;
  if (!session.ok) {
    state.SkipWithError(session.why);
    return;
  }
  for (auto _ : state) {
    preloaded += Preloaded();
    oneByOne += OneByOne();
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["preloaded_ms"] = preloaded / n;
    state.counters["one_by_one_ms"] = oneByOne / n;
    state.counters["one_by_one_per_preloaded"] = preloaded > 0.0 ? oneByOne / preloaded : 0.0;
  }
}
BENCHMARK(BM_StartupFontsGl)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
