#pragma once
// The economic AI of one player: the nets and technology tree of its economy, the build-order
// planner, the watch over its six stocks, and the hooks through which its buildings and the
// tactical AI reach them.
#include <cstdint>
#include <memory>

#include "ai/TubeSearchWindows.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"

class EAIPlanner;
class Entity;
class EnergyNet;
struct PlayerRecord;
struct UnitTemplate;

// An order the supply watch waits for: timeLeft < 0 drops it at the next tick; item -1 matches no
// finished object.
struct PendingOrder {
  float timeLeft = -1.0f;
  int item = -1;
  PendingOrder* next = nullptr;
  int level = 0;
};

class EAIController {
 public:
  // The watch's resources, in its order; Stock() maps them to the player's stocks.
  enum Supply { kEnergy = 0, kWater, kSteel, kHighSteel, kAldinium, kIron, kSupplies };
  // supplyAlarm.
  enum Alarm { kAlarmNone = 0, kAlarmLow = 1, kAlarmEmpty = 2, kAlarmBlackout = 3 };
  // The building counters.
  enum Counter {
    kProducers = 0, kPowerPlants, kOtherPowerSources, kPumpingStations, kSteelWorks, kSpecialSteelWorks,
    kAldiniumMines, kIronMines, kCounters
  };
  // The template types the economy knows by number.
  enum Type {
    kTypeIronMine = 48, kTypeAldiniumMine = 49, kTypeLightFactory = 50, kTypeHeavyFactory = 51,
    kTypeAirplaneFactory = 52, kTypeShipyard = 53, kTypeStructuresFactory = 54, kTypeSteelWorks = 55,
    kTypeSpecialSteelWorks = 56, kTypePowerPlant = 57, kTypeWindmill = 58, kTypeSolarPlant = 59,
    kTypeTidalPlant = 60, kTypePumpingStation = 61, kTypeEconomyHQ = 62, kTypeAcademy = 63,
    kTypeBigAirport = 64, kTypeHarbour = 65, kTypeRelayPost = 66, kTypeRailwayTube = 67,
    kTypeMilitaryHQ = 68, kTypePillbox = 69, kTypeSmallAirport = 71, kTypeTubeCentre = 72, kTypeERPMilitary = 79
  };
  static constexpr float kPlanInterval = 5.0f;
  // How long the watch's order of a placed building waits for it to stand at most (its finishing
  // drops the order sooner); a site that never gets there ends the episode after it.
  static constexpr float kPlacedOrderTime = 300.0f;

  EAIController();
  ~EAIController();
  EAIController(const EAIController&) = delete;
  EAIController& operator=(const EAIController&) = delete;

  // ---- Lifecycle ----
  // Builds the player's economy at mission load: the energy net, the pipelines with their saved
  // routes, the planner, the counted buildings, and the technology tree with its saved file.
  void OnLoad(PlayerRecord* player);
  // Writes the routes, the building plan and the technology tree into the save directory: 0, or
  // -1 when one of them failed (logged; the others are still written).
  int OnSave();
  // Deletes the nets, the planner and the pending orders and zeroes every field.
  void Release();
  // The economy step of one player.
  void Tick(float gameTime);
  // Restarts the planner while active; while held, once the last hold is released.
  void UpdatePlan();
  // Held while a building is created, whose creation asks for the restart: a step run before it
  // stands would not see its site or its creators and could place the next building over it.
  void HoldPlan() { ++planHolds; }
  void ReleasePlan();

  // ---- Building hooks ----
  void OnBuildingPlaced(Entity* building);
  void OnBuildingBuilt(Entity* building);
  // Takes a destroyed or scrapped building out of the counters, the pipelines, the planner and
  // the energy net.
  void RemoveBuilding(Entity* building);
  // A production, research or construction of the template finished (entity: the finished
  // building, or none).
  void OnProductionDone(const UnitTemplate* t, Entity* entity);
  // Clears every entity's tubes-connected flag and marks those that reach the headquarters.
  void CheckHQConnections();
  void CountBuilding(Entity* building);
  void UncountBuilding(Entity* building);

  // ---- The tactical AI's unit requests ----
  bool CanProduce(const UnitTemplate* t);
  bool IsRequested(const UnitTemplate* t) const;
  // -1 when the type has no template or the template no item; else 0.
  int AddUnitRequest(int typeId, int count);
  void ClearUnitRequests();
  int GetRequestedTotal() const;
  int GetRequestedCount(const UnitTemplate* t) const;
  // The planner's phase 0-3; 0 without a planner.
  int GetPlannerPhase() const;

  // ---- Supply watch (EAISupplyWatch.cpp) ----
  void WatchSupplies();
  // Ages the pending orders by the step; an emptied list ends the episode.
  void AgePendingOrders(float step);
  void ReactToShortage();
  void SecureSupply(int count, int type, int level, int item);
  void SwitchOffProduction();
  void SwitchOnProduction();
  void LowStockMode();
  void EmergencyShutdown();
  // While a building that makes a short resource, and needs it to be built, is under
  // construction, the other sites of the player, and its academies whose research draws that
  // resource, wait for it.
  void LetMakersBuildFirst();
  // A fresh order at the head of the list.
  PendingOrder* PushOrder(float timeLeft, int item, int level);
  void ClearPending();
  int PendingCount() const;
  // The player's stock of a watched resource.
  float Stock(int supply) const;

  // ---- Fields ----
  uint8_t aldiniumExhausted = 0;
  uint8_t ironExhausted = 0;
  float planTimer = 0.0f;
  uint8_t recovering = 0;
  uint8_t needHighSteel = 0;
  uint8_t restartClock = 1;
  PendingOrder* pending = nullptr;
  int supplyAlarm = 0;
  int supplyState[kSupplies] = {};
  float peak[kSupplies] = {};
  int counters[kCounters] = {};
  // The economy headquarters as last counted, by id (kNoEntityId: none); looked up at each use.
  uint32_t economyHQ = 0xFFFFFFFFu;
  float lastTime = 0.0f;
  bool active = false;
  PlayerRecord* player = nullptr;  // none until loaded
  // Holds on the plan restart (buildings being created), and a restart asked for meanwhile.
  int planHolds = 0;
  bool planAsked = false;
  std::unique_ptr<EAIPlanner> planner;
  // The tree lives as long as the controller, so that its readers never meet a missing one.
  ItemsNet itemsNet;
  std::unique_ptr<EnergyNet> energyNet;
  std::unique_ptr<TubesNet> tubesNet;
  // The last route laid towards the headquarters.
  std::unique_ptr<TubePath> routedPath;

  // Counts for the tests and the economy summary.
  int ticks = 0;
  int releases = 0;
  int removedBuildings = 0;

  // The player's index, -1 without a player.
  int PlayerIndex() const;
  // The isle whose ground the economy builds on and counts as its own: the player's isle, or, on a
  // map that gives the player no isle of its own (one isle for all), the isle its economy
  // headquarters stands on.
  int OwnIsle() const;
  // The counted headquarters if it still exists.
  Entity* EconomyHQ() const;
  ItemsNet* GetItemsNet() { return &itemsNet; }
  // True while the pipelines or the energy net keep a reference to the entity.
  bool Holds(const Entity* e) const;
  // The player's energy net; null until the mission is loaded.
  EnergyNet* GetEnergyNet() { return energyNet.get(); }
  // Makes the empty net when there is none yet.
  EnergyNet* CreateEnergyNet();
  // Clear and scan again, without the building being removed.
  void RebuildEnergyNet(const Entity* removing = nullptr);

  // ---- Connection operations (EAIConnections.cpp) ----
  // Asks for a chain of relay posts when the building stands too far from the energy net and no
  // unfinished relay post is near it.
  void LinkToEnergyNet(Entity* building);
  // A tube route (the caller's) from the building to the nearest connection of the net, or to the
  // economy headquarters; null when there is none.
  TubePath* RouteTubeToHQ(Entity* building);
  // Keeps the route as routedPath (freeing the one before) and lays it into the tubes net.
  void TakeRoutedPath(TubePath* path);
  // Joins a building to the pipelines: from the plan, else by a route of its own (logged).
  void ConnectToTubes(Entity* building);
  // Whether a tube could be laid from tile (x, y), its footprint as the start rectangle: the
  // single-call router, and the stepped searcher (with the water side of a shore site).
  bool CanRouteTubeFromArea(int x, int y, const TubeRect& rect);
  bool CanRouteTubeFrom(int x, int y, const TubeRect& rect, const TubeRect& waterRect);
  static constexpr long kMaxRouteSteps = 2000000;
  static constexpr long kPollSteps = 65536;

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
};

// A building that leaves the game by any path (dead when loaded, freed without dying): every
// player's economy that still holds it lets it go before it is freed.
void ForgetBuildingInEconomies(Entity* building);
