#pragma once
// STUB: the economic AI controller of a player, reduced to its release between missions, the
// nets and technology tree it owns, the removal of a lost building, and its connection operations
// and site searches; the economy controller with its planner and supply watch replaces the rest.
#include <cstdint>
#include <memory>

#include "ai/TubeSearchWindows.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"

class Entity;
class EnergyNet;
struct PlayerRecord;
struct UnitTemplate;

class EAIController {
 public:
  EAIController();
  ~EAIController();
  // Builds the player's economy at mission load: its nets, planner and items net (built, marked
  // with the player's objects, then the saved tree file).
  void OnLoad(PlayerRecord* player);
  // Writes the nets' plan files and the items net into the save directory: 0, or -1 when one of
  // them failed (logged).
  int OnSave();
  // Deletes the nets, buffers, planner and pending orders.
  void Release();
  // The economy step of one player; skipped (and restartClock set) while paused or in a briefing.
  void Tick(float gameTime);
  // Notifications of the player's buildings.
  void OnBuildingPlaced(Entity* building);
  void OnBuildingBuilt(Entity* building);
  void OnProductionDone(const UnitTemplate* t, Entity* entity);
  // Runs the planner while the controller is active; nothing until the planner exists.
  void UpdatePlan() {}
  // Clears every entity's tubes-connected flag and marks those that reach the headquarters.
  void CheckHQConnections();
  PlayerRecord* player = nullptr;  // none until loaded
  // The player's index, -1 without a player.
  int PlayerIndex() const;
  uint8_t restartClock = 0;
  bool active = false;
  int ticks = 0;
  ItemsNet* GetItemsNet() { return &itemsNet; }
  // Takes a destroyed or scrapped building out of the planning, the pipelines and the energy net.
  void RemoveBuilding(Entity* building);
  // True while the pipelines or the energy net keep a reference to the entity.
  bool Holds(const Entity* e) const;
  // The player's energy net; null until the mission is loaded.
  EnergyNet* GetEnergyNet() { return energyNet.get(); }
  // Makes the empty net when there is none yet.
  EnergyNet* CreateEnergyNet();
  // Clear and scan again, without the building being removed.
  void RebuildEnergyNet(const Entity* removing = nullptr);
  float lastTime = -1.0f;
  // The player's pipelines, made at the mission load and freed with the release.
  std::unique_ptr<TubesNet> tubesNet;
  int releases = 0;
  int removedBuildings = 0;

  // ---- Connection operations (EAIConnections.cpp) ----
  // Asks for a chain of relay posts when the building stands too far from the energy net and no
  // unfinished relay post is near it.
  void LinkToEnergyNet(Entity* building);
  // A tube route (the caller's) from the building to the nearest connection of the net, or to the
  // economy headquarters; null when there is none.
  TubePath* RouteTubeToHQ(Entity* building);
  // Keeps the route as routedPath (freeing the one before) and lays it into the tubes net.
  void TakeRoutedPath(TubePath* path);
  // Whether a tube could be laid from tile (x, y), its footprint as the start rectangle: the
  // single-call router, and the stepped searcher (with the water side of a shore site).
  bool CanRouteTubeFromArea(int x, int y, const TubeRect& rect);
  bool CanRouteTubeFrom(int x, int y, const TubeRect& rect, const TubeRect& waterRect);
  static constexpr long kMaxRouteSteps = 2000000;
  static constexpr long kPollSteps = 65536;
  // The last route laid towards the headquarters.
  std::unique_ptr<TubePath> routedPath;

  // ---- Placement and relay chains (EAIPlacement.cpp) ----
  // Spiral search for a site around the world point (x, y): on success (x, y) is the site's
  // top-left corner in world units and the orientation is 0, 2, 4 or 6. Width and depth are in
  // world units; the rule is the building type's placement rule 1-5.
  bool FindNearestPlace(int& x, int& y, int width, int depth, int rule, int& orientation, bool needsTube);
  // The planned sites of the template in the tubes net's building plan, nearest to (x, y) first.
  bool FindNearestPlaceInPlan(int& x, int& y, int width, int depth, int rule, int& orientation, const UnitTemplate* t);
  // The full placement test of one site (top-left corner in world units); flags bit 0 counts
  // moving objects.
  bool CheckPlace(int x, int y, int width, int depth, int rule, int orientation, int flags, bool needsTube);
  // Orders energy relay posts on a chain of tiles from the first world point to the second.
  bool ConnectTwoPlaces(int x0, int y0, int x1, int y1);
  // One relay post ordered on a tile of a chain.
  void OrderRelayPost(int tileX, int tileY);

 private:
  ItemsNet itemsNet;
  std::unique_ptr<EnergyNet> energyNet;
};

// A building that leaves the game by any path (dead when loaded, freed without dying): every
// player's economy that still holds it lets it go before it is freed.
void ForgetBuildingInEconomies(Entity* building);
