#pragma once
// STUB: the economic AI controller of a player, reduced to its release between missions, the
// technology tree it holds and the removal of a lost building; the computer player AI replaces it.
#include "buildings/ItemsNet.h"

class Entity;
class EnergyNet;

class EAIController {
 public:
  EAIController() = default;
  // Deletes the nets, buffers, planner and pending orders.
  void Release();
  ItemsNet* GetItemsNet() { return &items_; }
  // Takes a destroyed or scrapped building out of the planning, the pipelines and the energy net.
  void RemoveBuilding(Entity* building);
  // STUB: the controller owns the player's energy net; until then the local player's is the one
  // stand-in net and another player has one only when energy_net is set.
  EnergyNet* GetEnergyNet(int player);
  EnergyNet* energy_net = nullptr;
  int releases = 0;
  int removedBuildings = 0;

 private:
  ItemsNet items_;
};
