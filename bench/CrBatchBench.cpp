// Triangles per second through the render layer's batches: 100,000 triangles per frame in batches
// of 3,000 vertices, drawn directly through crVertexPtr and through the deferred path, on the
// recording device (the layer's own CPU cost plus the fake's bookkeeping) and on OpenGL headless
// at 640 x 480.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/cr.h"
#include "tests/support/DemoDevice.h"

using namespace d3d7;

namespace {

constexpr int kTriangles = 100000;
constexpr int kBatchVertices = 3000;

struct Session {
  std::string dir;
  bool ok = false;
  explicit Session(System* system) {
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    pfs::SetProgramDir(dir);
    SetSystem(system);
    if (testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234)) < 0) return;
    crSetRenderMode(0);
    crTBind(-1, 0);
    ok = true;
  }
  ~Session() {
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    SetSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void WriteTriangles(int vertices, float z) {
  // Small triangles: the frame measures submission, not fill rate.
  StdVertex v = {0.0f, 0.0f, z, 0xFF80C0FFu, 0xFF000000u, 0.0f, 0.0f};
  for (int i = 0; i < vertices; ++i) {
    v.x = float(i % 3 == 1) * 0.5f - 0.25f;
    v.y = float(i % 3 == 2) * 0.5f - 0.25f;
    std::memcpy(crVertexPtr, &v, sizeof v);
    crVertexPtr += sizeof v;
  }
}

void Frame(bool deferred, RecordingSystem* fake) {
  crBeginFrame();
  int left = kTriangles * 3;
  int batch = 0;
  while (left > 0) {
    int n = left < kBatchVertices ? left : kBatchVertices;
    if (deferred) {
      crBeginDeferred(5, 6, 4, -1, 1);
      WriteTriangles(n, 50.0f + float(batch % 17));
      crEndDeferred();
    } else {
      crBeginPrimitive(n, 4);
      WriteTriangles(n, 50.0f);
      crEndPrimitive(false);
    }
    left -= n;
    ++batch;
  }
  crEndFrame(true);
  if (fake) fake->ClearCalls();
}

void Run(benchmark::State& state, System* system, RecordingSystem* fake, bool deferred) {
  // The fake keeps a copy of every drawn vertex until its log is cleared; without this the
  // allocator hands those pages back and faults them in again every frame.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  Session s(system);
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) Frame(deferred, fake);
  state.SetItemsProcessed(state.iterations() * kTriangles);
  state.counters["triangles/s"] =
      benchmark::Counter(double(state.iterations()) * kTriangles, benchmark::Counter::kIsRate);
}

void BM_FakeDirect(benchmark::State& state) {
  RecordingSystem fake;
  Run(state, &fake, &fake, false);
}
void BM_FakeDeferred(benchmark::State& state) {
  RecordingSystem fake;
  Run(state, &fake, &fake, true);
}
void BM_GlDirect(benchmark::State& state) { Run(state, GlSystem(GlMode::Headless), nullptr, false); }
void BM_GlDeferred(benchmark::State& state) { Run(state, GlSystem(GlMode::Headless), nullptr, true); }

BENCHMARK(BM_FakeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FakeDeferred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlDeferred)->Unit(benchmark::kMillisecond);

}  // namespace
