#pragma once
// STUB: the economic AI controller of a player, reduced to its release between missions, the
// technology tree it holds and the removal of a lost building; the computer player AI replaces it.
#include <cstdint>
#include <memory>

#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"

class Entity;
class EnergyNet;
struct UnitTemplate;

class EAIController {
 public:
  EAIController() = default;
  // Builds the player's economy at mission load: its nets, planner and items net.
  void OnLoad(int player);
  // Writes the nets' plan files and the items net into the save directory.
  void OnSave();
  // Deletes the nets, buffers, planner and pending orders.
  void Release();
  // The economy step of one player; skipped (and the skip flag set) while paused or in a briefing.
  void Tick(float gameTime);
  // Notifications of the player's buildings.
  void OnBuildingPlaced(Entity* building);
  void OnBuildingBuilt(Entity* building);
  void OnProductionDone(const UnitTemplate* t);
  // Runs the planner while the controller is active; nothing until the planner exists.
  void UpdatePlan() {}
  // Clears every entity's tubes-connected flag and marks those that reach the headquarters.
  void CheckHQConnections();
  int player = -1;  // -1 until loaded
  uint8_t skip = 0;
  bool active = false;
  int ticks = 0;
  ItemsNet* GetItemsNet() { return &items_; }
  // Takes a destroyed or scrapped building out of the planning, the pipelines and the energy net.
  void RemoveBuilding(Entity* building);
  // STUB: the controller owns the player's energy net; until then the local player's is the one
  // stand-in net and another player has one only when energy_net is set.
  EnergyNet* GetEnergyNet(int player);
  EnergyNet* energy_net = nullptr;
  // The player's pipelines, made at the mission load and freed with the release.
  std::unique_ptr<TubesNet> tubes_net;
  int releases = 0;
  int removedBuildings = 0;

 private:
  ItemsNet items_;
};
