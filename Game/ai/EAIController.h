#pragma once
// STUB: the economic AI controller of a player, reduced to its release between missions, the
// nets and technology tree it owns and the removal of a lost building; the computer player AI
// replaces it.
#include <cstdint>
#include <memory>

#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"

class Entity;
class EnergyNet;
struct UnitTemplate;

class EAIController {
 public:
  EAIController();
  ~EAIController();
  // Builds the player's economy at mission load: its nets, planner and items net (built, marked
  // with the player's objects, then the saved tree file).
  void OnLoad(int player);
  // Writes the nets' plan files and the items net into the save directory: 0, or -1 when one of
  // them failed (logged).
  int OnSave();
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
  // True while the pipelines or the energy net keep a reference to the entity.
  bool Holds(const Entity* e) const;
  // The player's energy net; null until the mission is loaded.
  EnergyNet* GetEnergyNet() { return energy_net_.get(); }
  // Makes the empty net when there is none yet.
  EnergyNet* CreateEnergyNet();
  // Clear and scan again, without the building being removed.
  void RebuildEnergyNet(const Entity* removing = nullptr);
  float last_tick_time = -1.0f;
  // The player's pipelines, made at the mission load and freed with the release.
  std::unique_ptr<TubesNet> tubes_net;
  int releases = 0;
  int removedBuildings = 0;

 private:
  ItemsNet items_;
  std::unique_ptr<EnergyNet> energy_net_;
};

// A building that leaves the game by any path (dead when loaded, freed without dying): every
// player's economy that still holds it lets it go before it is freed.
void ForgetBuildingInEconomies(Entity* building);
