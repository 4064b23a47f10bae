#pragma once
// The start-up data of the demo archive for the mission benchmarks: every object class the game
// registers at start-up, the prepared data and the demo scenario selected; given a mission, also
// that mission started as the game starts it in single play (rand() seed 5, stopped clocks).
#include "buildings/BuildingClasses.h"
#include "net/GameServer.h"
#include "objects/ObjectClasses.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "screens/GameView.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

// False when the mission did not come up.
inline bool PrepareDemoScenario(const char* mission = nullptr) {
  // Without the classes only the building stand-ins come into being: units, trees and helpers
  // log "Failed to create object".
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  Prepare();
  for (ScenarioInfo& s : theScenarioList())
    if (s.name == "demo") theCurrentScenario() = &s;
  if (!mission) return true;
  theGameServer().NetworkGameActive = false;
  SetClockOverride(0.0f, 0.0f);
  korv::srand(5);
  return theGameServer().StartMission("demo", mission, nullptr) == 0 && theGrid;
}
