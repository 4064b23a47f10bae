// The interface's frame cost: GuiManager::Draw of 40 windows with 20 children each on the
// recording device, and the hover update of one mouse move over the same tree. Beside the draw,
// its peer: the same number of device calls made directly, which is what the recording device's
// own bookkeeping costs; the ratio of the two is the interface's share.
#include <benchmark/benchmark.h>

#include "BenchCrSession.h"
#include "gui/GuiManager.h"
#include "render/CrVertexBuffer.h"

namespace {

// 40 overlapping windows of 20 children in a 5 x 4 grid.
void BuildWindows() {
  GuiManager& gui = theGuiManager();
  gui.RemoveAllWindows();
  for (int w = 0; w < 40; ++w) {
    const int x = (w % 8) * 70, y = (w / 8) * 80;
    auto* window = new GuiWidget(GuiRect{x, y, x + 200, y + 160});
    for (int c = 0; c < 20; ++c) {
      const int cx = (c % 5) * 38, cy = (c / 5) * 38;
      window->AddChild(new GuiWidget(GuiRect{cx, cy, cx + 34, cy + 34}));
    }
    gui.AddWindow(window);
  }
}

// The end of a frame. The device's call log is emptied each frame, as a long run would need to;
// otherwise it grows by every call of every frame.
void EndFrame(BenchCrSession& session) {
  crEndFrame(false);
  crBeginFrame();
  session.fake.ClearCalls();
}

struct FrameCalls {
  size_t draws = 0, others = 0;
};

// Builds the windows and counts the device calls of one interface frame, by kind; false (the
// benchmark skipped) without a device.
bool StartFrames(BenchCrSession& session, benchmark::State& state, FrameCalls* n) {
  if (!session.ok) {
    state.SkipWithError("no device");
    return false;
  }
  BuildWindows();
  session.fake.ClearCalls();
  theGuiManager().Draw();
  crEndFrame(false);
  for (const d3d7::Call& c : session.fake.calls()) (c.method.find("Draw") != std::string::npos ? n->draws : n->others)++;
  crBeginFrame();
  session.fake.ClearCalls();
  state.counters["device_calls"] = double(n->draws + n->others);
  state.counters["draw_calls"] = double(n->draws);
  return true;
}

void BM_GuiDraw(benchmark::State& state) {
  BenchCrSession session;
  FrameCalls n;
  if (!StartFrames(session, state, &n)) return;
  for (auto _ : state) {
    theGuiManager().Draw();
    EndFrame(session);
  }
  theGuiManager().RemoveAllWindows();
}
BENCHMARK(BM_GuiDraw)->Unit(benchmark::kMicrosecond);

// The peer: as many four-vertex fans and other calls as one interface frame makes, straight to the
// device, with the same frame end.
void BM_GuiDrawPeerRawDeviceCalls(benchmark::State& state) {
  BenchCrSession session;
  FrameCalls n;
  if (!StartFrames(session, state, &n)) return;
  theGuiManager().RemoveAllWindows();
  const StdVertex fan[4] = {{0, 0, 0, 0xff808080u, 0, 0, 0},
                            {34, 0, 0, 0xff808080u, 0, 0, 0},
                            {34, 34, 0, 0xff808080u, 0, 0, 0},
                            {0, 34, 0, 0xff808080u, 0, 0, 0}};
  for (auto _ : state) {
    d3d7::Device* device = crGetDevice();
    for (size_t i = 0; i < n.draws; ++i) device->DrawPrimitive(d3d7::prim::TriangleFan, 0x1C2, fan, 4, 0);
    for (size_t i = 0; i < n.others; ++i) device->SetRenderState(d3d7::rs::AlphaRef, 0);
    EndFrame(session);
  }
}
BENCHMARK(BM_GuiDrawPeerRawDeviceCalls)->Unit(benchmark::kMicrosecond);

void BM_GuiHoverPerMouseMove(benchmark::State& state) {
  BuildWindows();
  int i = 0;
  for (auto _ : state) {
    // Across the tree, so that hovered widgets change on most moves.
    theGuiManager().OnMouseMove((i * 37) % 640, (i * 23) % 480);
    ++i;
  }
  theGuiManager().RemoveAllWindows();
}
BENCHMARK(BM_GuiHoverPerMouseMove);

}  // namespace
