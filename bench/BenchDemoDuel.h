#pragma once
// The AI duel of the demo archive, started once per benchmark program on the recording device.
// The archive comes from KORV_RUN_DIR, else build/run (`make build` first).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchCrSession.h"
#include "BenchDemoMission.h"
#include "services/FileLibrary.h"

struct BenchDemoDuel {
  std::unique_ptr<BenchCrSession> session = std::make_unique<BenchCrSession>();
  bool ok = false;
  BenchDemoDuel() {
    const char* env = std::getenv("KORV_RUN_DIR");
    const std::string run = std::filesystem::absolute(env && *env ? env : "build/run").string();
    ok = session->ok && theFileLibrary().MountHostFile((run + "/data/system.fs").c_str(), 0) == 1 &&
         PrepareDemoScenario("ai_duel");
  }
};

inline BenchDemoDuel& TheDuel() {
  static BenchDemoDuel duel;
  return duel;
}
