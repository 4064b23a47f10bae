/*
 * Builds a running mission in the constructor and tears it down in the destructor, so a test holds
 * one session for its scope. The constructor returns early when a step fails and leaves started
 * false, which callers must check before touching the mission. The log sink, clock and device are
 * global, so two sessions must not overlap.
 */
#pragma once
// m1 started through the game server on the headless device, and everything undone after: the
// general log is captured into log.
#include <memory>
#include <string>

#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/ObjectClasses.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/Cr2D.h"
#include "screens/GameView.h"
#include "render/cr.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

// The sink lambda captures nothing, so it finds the current session's string through this static
// pointer; null makes it drop the text.
inline std::string*& CapturedMissionLog() {
  static std::string* log = nullptr;
  return log;
}

struct DemoMissionSession {
  explicit DemoMissionSession(std::string* captured, int width = 640, int height = 480) : log(captured) {
    CapturedMissionLog() = log;
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink([](const char* text) {
      if (std::string* l = CapturedMissionLog()) *l += text;
    });
    theLogManager().Init();
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    use = std::make_unique<d3d7::ScopedSystem>(d3d7::GlSystem(d3d7::GlMode::Headless));
    buffer = testsupport::StartDevice(width, height);
    // Returning here still leaves a constructed object, so the destructor runs and must cope with
    // no grid and a negative buffer.
    if (buffer < 0 || Prepare() != 0) return;
    crBuildFogTable(4.0f);
    theGameServer().NetworkGameActive = false;
    SetClockOverride(time, time);
    korv::srand(5);
    if (theGameServer().StartMission("demo", "m1", nullptr) != 0 || theGameState != GS_InGame || !theGrid) return;
    crSelectVertexBuffer(buffer);
    crFadeRange = float(theGrid->get_view_distance());
    // A view distance of 32 would give a scale of 8. The grid exists only once the mission has
    // started.
    crFadeScale = 256.0f / crFadeRange;
    started = true;
  }
  ~DemoMissionSession() {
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
    CapturedMissionLog() = nullptr;
  }
  DemoMissionSession(const DemoMissionSession&) = delete;
  DemoMissionSession& operator=(const DemoMissionSession&) = delete;

  // Not owned: the string must outlive the session, as the destructor's steps may still log into
  // it.
  std::string* log;
  std::unique_ptr<d3d7::ScopedSystem> use;
  int buffer = -1;
  float time = 0.0f;
  bool started = false;
};
