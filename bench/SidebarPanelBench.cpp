// The open building panel: drawing it with a full page on the recording device, and showing a
// page again (what every scroll click and the owner's refresh cost).
#include <benchmark/benchmark.h>

#include "BenchCrSession.h"
#include "gui/GuiManager.h"
#include "gui/GuiSidebar.h"

namespace {

// A panel of eight pages, each with a full grid, five row-0 and six row-1 entries.
GuiSidebar* OpenFullPanel() {
  auto* panel = new GuiSidebar(1);
  for (int p = 0; p < GuiSidebar::kMaxPages; ++p) {
    auto* page = new SidebarPage;
    for (int n = 0; n < SidebarPage::kCommands; ++n)
      page->SetCommand(n % 4, n / 4, 0x2000040 + n % 60, "command", "what the command does");
    page->SetListSize(0, 5);
    page->SetListSize(1, 6);
    for (int i = 0; i < 6; ++i) {
      page->SetListEntry(0, i, 0x2000040 + i, "entry", nullptr);
      page->SetListEntry(1, i, 0x2000048 + i, "queued", nullptr);
    }
    panel->AddPage(page);
  }
  panel->SetInfoText(0, "Factory");
  panel->SelectPage(0);
  theGuiManager().AddWindow(panel);
  return panel;
}

// The panel alone on the screen; null (the benchmark skipped) without a device.
GuiSidebar* Start(const BenchCrSession& session, benchmark::State& state) {
  if (!session.ok) {
    state.SkipWithError("no device");
    return nullptr;
  }
  theGuiManager().RemoveAllWindows();
  return OpenFullPanel();
}

void BM_SidebarDraw(benchmark::State& state) {
  BenchCrSession session;
  GuiSidebar* panel = Start(session, state);
  if (!panel) return;
  for (auto _ : state) {
    panel->Draw(nullptr);
    crEndFrame(false);
    crBeginFrame();
    session.fake.ClearCalls();
  }
  theGuiManager().RemoveAllWindows();
}
BENCHMARK(BM_SidebarDraw)->Unit(benchmark::kMicrosecond);

void BM_SidebarSelectPage(benchmark::State& state) {
  BenchCrSession session;
  GuiSidebar* panel = Start(session, state);
  if (!panel) return;
  int p = 0;
  for (auto _ : state) {
    panel->SelectPage(p);
    p = (p + 1) % GuiSidebar::kMaxPages;
  }
  theGuiManager().RemoveAllWindows();
}
BENCHMARK(BM_SidebarSelectPage)->Unit(benchmark::kMicrosecond);

}  // namespace
