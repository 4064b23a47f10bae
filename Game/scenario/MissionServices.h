#pragma once
// Start-up data, missions, campaign script, briefing, spawn points and saving: what the
// core calls of the scenario subsystem.
#include <string>

#include "scenario/BriefingPlayer.h"
#include "scenario/EventManager.h"
#include "scenario/MissionLoader.h"
#include "scenario/SaveDirs.h"
#include "scenario/SaveGame.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/SpawnPoints.h"

// 0 on success.
int Prepare();
void ReleaseGameData();

class Entity;
class GroupOrder;

// The general clean-up of a deleted entity; it also frees the entity. Always 0.
int OnEntityDeleted(Entity* e);
// Unlinks an entity from its player's list: 0 ok, -2 not found.
int RemoveFromPlayerList(Entity* e);
// Unlinks it from the cargo list of its carrier: 0 ok, -1 no carrier, -2 not in its cargo.
int RemoveFromCarrierList(Entity* e);


// A unit that enters a carrier leaves the group orders of the user paths and the pending queue,
// and the local player's control groups. entering: the carrier it enters (-1 none); a transport
// leg that ends at that building keeps the unit while it runs.
void RemoveUnitFromPathGroups(Entity* unit, int entering = -1);
void RemoveUnitFromControlGroups(Entity* unit);
// The same for every unit of an order, before a new order of the view is queued.
void RemoveUnitsFromPathGroups(GroupOrder* order);

// The mission loader's globals that the core reads and writes.
struct MissionLoaderState {
  // Mission start request: set by the main menu and LoadGame.
  bool startRequested = false;
  // A campaign the menu chose: the driver starts its script before the frame, outside the menu's
  // own callback (the start removes every window, the menu's among them).
  std::string pendingScenario;
  std::string scenario, mission, saveName;
  bool freshStart = false;       // the next mission is a fresh start, not a loaded save
  int speedUpTime = 0;           // the mission's "speed_up_time": creation times divide by it
  float endCameraHeight = 0.0f;  // the camera height when the mission ended
  bool continuation = false;     // the campaign's next mission: units and stocks carry over
  bool loadedFromSave = false;   // the first frame keeps the events as saved
  float experiencePool = 0.0f;   // shared out among the carried-over armed units
  float unsavedExperience = 0.0f;  // what the player-file writer kept from units it did not write
  std::string missionDir;          // "data\scenarios\<scenario>\<mission>"
  std::string currentMission;      // the loaded mission's name, empty between missions
  std::string currentScenario;     // the scenario directory it was loaded from, empty between missions
  float endTime = 0.0f;            // the game time the mission ended
};
MissionLoaderState& theMissionLoader();
