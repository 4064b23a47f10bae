// One frame of the command bar on the recording device: the demo skin's bar, its ten buttons, the
// six counters and the running turn timer, drawn through the GUI manager.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCrSession.h"
#include "gui/GuiManager.h"
#include "gui/GuiResourceCounter.h"
#include "gui/GuiServices.h"
#include "gui/MissionHud.h"
#include "services/FileLibrary.h"

namespace {

void BM_CommandBarDraw(benchmark::State& state) {
  const char* env = std::getenv("KORV_RUN_DIR");
  const std::string archive = std::filesystem::absolute(env && *env ? env : "build/run").string() + "/data/system.fs";
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no recording device");
    return;
  }
  if (theFileLibrary().MountHostFile(archive.c_str(), 0) != 1) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return;
  }
  theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
  CreateCommandBar();
  theHud().bottomBar->GetTurnTimer()->Start(300);
  for (GuiResourceCounter* c : theHud().resourceCounters) c->SetValue(12345, false);
  for (auto _ : state) {
    theGuiManager().Draw();
    crEndFrame(false);
    crBeginFrame();
    session.fake.ClearCalls();
  }
  theGuiManager().RemoveAllWindows();
  theHud().ForgetAll();
  theFileLibrary().UnmountAll();
}
BENCHMARK(BM_CommandBarDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
