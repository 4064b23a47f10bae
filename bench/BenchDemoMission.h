#pragma once
// The start-up data of the demo archive for the mission benchmarks: every object class the game
// registers at start-up, the prepared data and the demo scenario selected.
#include "buildings/BuildingClasses.h"
#include "objects/ObjectClasses.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "units/UnitClasses.h"

inline void PrepareDemoScenario() {
  // Without the classes only the building stand-ins come into being: units, trees and helpers
  // log "Failed to create object".
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  Prepare();
  for (ScenarioInfo& s : theScenarioList())
    if (s.name == "demo") theCurrentScenario() = &s;
}
