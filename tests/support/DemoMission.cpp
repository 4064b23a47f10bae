#include "support/DemoMission.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/ObjectClasses.h"
#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

namespace testsupport {

namespace {

std::string* theCapturedLog = nullptr;
void CaptureLog(const char* text) {
  if (theCapturedLog) *theCapturedLog += text;
}

// The constants a headless mission changed, put back when it ends.
std::vector<std::pair<int*, int>>& ChangedConstants() {
  static std::vector<std::pair<int*, int>> changed;
  return changed;
}

// The system tick of the frames: the turn timer and the carriers' unloading wait count in system
// milliseconds, and follow the frames' time here as the game and real clocks do, so that a slow
// machine (a sanitizer build) runs the same turns, only slower.
uint64_t theMissionTick = 0;
uint64_t MissionTicks() { return theMissionTick; }

void SetClocks(float time) {
  SetClockOverride(time, time);
  theMissionTick = static_cast<uint64_t>(std::llround(static_cast<double>(time) * 1000.0));
}

}  // namespace

DemoMission::DemoMission(d3d7::System* system, std::string* log, int width, int height, d3d7::WindowHandle window,
                         void (*beforeStart)()) {
  Start(DemoMissionOptions(), log, system, width, height, window, beforeStart);
  if (!started) return;
  // m1's view stays off the isle, where it has been for these sessions. Open: after a quick load
  // the terrain under a camera that stood over the isle is drawn differently
  // (MissionRun.QuickSaveAndQuickLoadShowTheSameScene fails then).
  theGameView().PlaceCamera(Vec3{4100.0f, 300.0f, 4000.0f});
}

DemoMission::DemoMission(const DemoMissionOptions& options, std::string* log) {
  // Nobody reads the headless frames: the device neither logs the calls nor moves pixels, which
  // took half of a long run's time.
  recording_ = std::make_unique<d3d7::NullSystem>();
  Start(options, log, recording_.get(), 640, 480, nullptr, nullptr);
}

DemoMission::DemoMission(const DemoMissionOptions& options, d3d7::System* system, std::string* log, int width,
                         int height) {
  Start(options, log, system, width, height, nullptr, options.beforeStart);
}

void DemoMission::Start(const DemoMissionOptions& options, std::string* log, d3d7::System* system, int width,
                        int height, d3d7::WindowHandle window, void (*beforeStart)()) {
  theCapturedLog = log;
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(log ? CaptureLog : nullptr);
  theLogManager().Init();
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  use_ = std::make_unique<d3d7::ScopedSystem>(system);
  buffer = StartDevice(width, height, window);
  if (buffer < 0 || Prepare() != 0) return;
  // The demo data turns the economic AI on; these runs keep it off unless they ask for it.
  std::vector<std::pair<std::string, int>> constants = {{"EAI_IsActive", 0}};
  constants.insert(constants.end(), options.constants.begin(), options.constants.end());
  for (const auto& [key, value] : constants) {
    const GameConstantEntry* c = FindGameConstant(key.c_str());
    if (!c || c->type != GC_Int) {
      ADD_FAILURE() << "no int game constant " << key;
      continue;
    }
    int* at = static_cast<int*>(c->address);
    ChangedConstants().emplace_back(at, *at);
    *at = value;
  }
  if (options.aiLogFiles) {
    theLogManager().SetToFile(CLogManager::ChEai, true);
    theLogManager().SetToFile(CLogManager::ChTai, true);
  } else {
    const LogSettings s = GetLogSettingsFromConstants();
    theLogManager().SetToFile(CLogManager::ChEai, s.Log_DisableEai == 0);
    theLogManager().SetToFile(CLogManager::ChTai, s.Log_DisableTai == 0);
  }
  if (beforeStart) beforeStart();
  theGameServer().NetworkGameActive = false;
  papp::SetTickSource(MissionTicks);
  SetClocks(time);
  korv::srand(options.seed);
  if (theGameServer().StartMission(options.scenario.c_str(), options.mission.c_str(), nullptr) != 0 ||
      theGameState != GS_InGame || !theGrid)
    return;
  // A briefing would hold the economy, the turn timer and the AI still for its first seconds; the
  // frames of these sessions play without it (a test of the briefing loads it again).
  BriefingPlayer::ClearSteps();
  started = true;
}

DemoMission::~DemoMission() {
  // An autosave still being written goes into the program directory the test is about to remove.
  WaitForSaveWriter();
  AiFastForward = false;
  if (theGrid) UnloadMission(true);
  SetClockOverride(-1.0f, -1.0f);
  papp::SetTickSource(nullptr);
  theGameState = GS_MainMenu;
  ReleaseGameData();
  if (buffer >= 0) crFreeVertexBuffer(buffer);
  crShutdown();
  use_.reset();
  recording_.reset();
  theFileLibrary().UnmountAll();
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(nullptr);
  theCapturedLog = nullptr;
  for (auto it = ChangedConstants().rbegin(); it != ChangedConstants().rend(); ++it) *it->first = it->second;
  ChangedConstants().clear();
  // The closed logs of the run beside its pictures.
  namespace fs = std::filesystem;
  for (const std::string& dir : runDirs_)
    for (const char* name : {"log.log", "eai.log", "tai.log"}) {
      std::error_code ec;
      const fs::path from = fs::path(pfs::ProgramDir()) / "logs" / name;
      if (fs::exists(from, ec)) fs::copy_file(from, fs::path(dir) / name, fs::copy_options::overwrite_existing, ec);
    }
}

::testing::AssertionResult DemoMission::Run(const RunLimits& limits) {
  for (int n = 0;; ++n) {
    if (limits.until && limits.until()) return ::testing::AssertionSuccess();
    if (limits.turns > 0 && turnsBegun >= limits.turns) return ::testing::AssertionSuccess();
    if (n >= limits.maxFrames) {
      if (!limits.until && limits.turns <= 0) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the run reached its bound of " << limits.maxFrames << " frames ("
                                           << time << " s of game time, " << turnsBegun << " turns begun) before "
                                           << (limits.until ? "its condition held" : "its turns were over");
    }
    if (theGameState != GS_InGame)
      return ::testing::AssertionFailure() << "the game left the running mission (state " << theGameState << ") after "
                                           << n << " frames";
    time += limits.step;
    SetClocks(time);
    AiFastForward = limits.fastForward;
    const int alliance = theGameStateStruct().TurnAlliance();
    RunFrame();
    AiFastForward = false;
    if (theGameStateStruct().TurnAlliance() != alliance) ++turnsBegun;
    ++frames;
  }
}

std::string DemoMission::SaveRun(const std::string& name, const TopView& view, const std::string& summary) {
  const std::string dir = TestOutputDir("ai/" + name);
  if (!view.Write(dir + "/" + name + ".png")) return std::string();
  std::ofstream(dir + "/" + name + ".txt", std::ios::binary) << summary;
  runDirs_.push_back(dir);
  return dir;
}

void RunFrames(int n, float* time, float step) {
  for (int i = 0; i < n && theGameState == GS_InGame; ++i) {
    *time += step;
    SetClocks(*time);
    RunFrame();
  }
}

}  // namespace testsupport
