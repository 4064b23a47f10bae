#include "support/DemoMission.h"

#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/ObjectClasses.h"
#include "render/cr.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

namespace testsupport {

namespace {

std::string* theCapturedLog = nullptr;
void CaptureLog(const char* text) {
  if (theCapturedLog) *theCapturedLog += text;
}

}  // namespace

DemoMission::DemoMission(d3d7::System* system, std::string* log, int width, int height, d3d7::WindowHandle window,
                         void (*beforeStart)()) {
  theCapturedLog = log;
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(CaptureLog);
  theLogManager().Init();
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  use_ = std::make_unique<d3d7::ScopedSystem>(system);
  buffer = StartDevice(width, height, window);
  if (buffer < 0 || Prepare() != 0) return;
  if (beforeStart) beforeStart();
  theGameServer().NetworkGameActive = false;
  SetClockOverride(time, time);
  korv::srand(5);
  if (theGameServer().StartMission("demo", "m1", nullptr) != 0 || theGameState != GS_InGame || !theGrid) return;
  // m1's briefing would hold the economy, the turn timer and the AI still for its first seconds;
  // the frames of these sessions play without it (a test of the briefing loads it again), and
  // without the start over its first camera step: the view stays off the isle, where it has been
  // for these sessions. Open: after a quick load the terrain under a camera that stood over the
  // isle is drawn differently (MissionRun.QuickSaveAndQuickLoadShowTheSameScene fails then).
  BriefingPlayer::ClearSteps();
  theGameView().cameraPos = Vec3{4100.0f, 300.0f, 4000.0f};
  started = true;
}

DemoMission::~DemoMission() {
  if (theGrid) UnloadMission(true);
  SetClockOverride(-1.0f, -1.0f);
  theGameState = GS_MainMenu;
  ReleaseGameData();
  if (buffer >= 0) crFreeVertexBuffer(buffer);
  crShutdown();
  use_.reset();
  theFileLibrary().UnmountAll();
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(nullptr);
  theCapturedLog = nullptr;
}

void RunFrames(int n, float* time, float step) {
  for (int i = 0; i < n && theGameState == GS_InGame; ++i) {
    *time += step;
    SetClockOverride(*time, *time);
    RunFrame();
  }
}

}  // namespace testsupport
