// The interface's frame cost: GuiManager::Draw of 40 windows with 20 children each on the
// recording device, and the hover update of one mouse move over the same tree.
#include <benchmark/benchmark.h>

#include "BenchCrSession.h"
#include "gui/GuiManager.h"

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

void BM_GuiDraw(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no device");
    return;
  }
  BuildWindows();
  for (auto _ : state) {
    theGuiManager().Draw();
    crEndFrame(false);
    crBeginFrame();
  }
  theGuiManager().RemoveAllWindows();
}
BENCHMARK(BM_GuiDraw)->Unit(benchmark::kMicrosecond);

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
