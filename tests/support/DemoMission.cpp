#include "support/DemoMission.h"

#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "net/GameServer.h"
#include "objects/ObjectClasses.h"
#include "platform/d3d7/GlSystem.h"
#include "render/Cr2D.h"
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

DemoMissionSession::DemoMissionSession(std::string* captured) : log(captured) {
  theCapturedLog = log;
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(CaptureLog);
  theLogManager().Init();
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  use = std::make_unique<d3d7::ScopedSystem>(d3d7::GlSystem(d3d7::GlMode::Headless));
  buffer = StartDevice(kWidth, kHeight);
  if (buffer < 0 || Prepare() != 0) return;
  crBuildFogTable(4.0f);
  theGameServer().NetworkGameActive = false;
  SetClockOverride(time, time);
  korv::srand(5);
  if (theGameServer().StartMission("demo", "m1", nullptr) != 0 || theGameState != GS_InGame || !theGrid) return;
  crSelectVertexBuffer(buffer);
  crFadeRange = float(theGrid->get_view_distance());
  crFadeScale = 256.0f / crFadeRange;
  started = true;
}

DemoMissionSession::~DemoMissionSession() {
  if (theGrid) UnloadMission(true);
  SetClockOverride(-1.0f, -1.0f);
  theGameState = GS_MainMenu;
  ReleaseGameData();
  if (buffer >= 0) crFreeVertexBuffer(buffer);
  crShutdown();
  use.reset();
  theFileLibrary().UnmountAll();
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(nullptr);
  theCapturedLog = nullptr;
}

}  // namespace testsupport
