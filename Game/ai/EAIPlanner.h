#pragma once
// The build-order planner of a computer player's economy: three work lists (the build order, the
// quickest research, the tactical AI's unit requests) with wanted shares of the effort, twelve
// fixed build-order blocks fed into the first list phase by phase, and the producers that work on
// the entries (the headquarters' creators for buildings, factories for units, academies for
// research).
#include <cstdint>

class EAIController;
class Entity;
class ItemsNet;
struct UnitTemplate;

struct WorkEntry {
  int item = -1;
  int count = 0;
  WorkEntry* next = nullptr;
  uint8_t done = 0;
  uint8_t inProgress = 0;
};

// A producer is held by its id and looked up at each use: it may leave the game by a path that
// never tells the planner.
struct ProducerSlot {
  uint32_t producer = 0xFFFFFFFFu;
  int item = -1;  // -1: free
  WorkEntry* entry = nullptr;
  ProducerSlot* next = nullptr;
};

struct BuildBlock {
  WorkEntry* entries = nullptr;
  uint8_t done = 0;
};

class EAIPlanner {
 public:
  static constexpr int kBlocks = 12;
  static constexpr int kKeyItems = 37;
  static constexpr int kMaxPasses = 256;
  // blockEnabled: naval (block 9), air (10), light factory (6), military structures (7), heavy
  // factory (8).
  enum { kNaval = 0, kAir, kLightFactory, kStructures, kHeavyFactory };
  // keyItems: the building items, then three upgrade levels of each upgraded type.
  enum Key {
    kKeyHQ = 0, kKeyAldiniumMine, kKeyIronMine, kKeyPumpingStation, kKeyPowerPlant, kKeySteelWorks,
    kKeySpecialSteelWorks, kKeyAcademy, kKeyRelayPost, kKeyWindmill, kKeySolarPlant, kKeyTidalPlant,
    kKeyLightFactory, kKeyStructuresFactory, kKeyHeavyFactory, kKeyAirplaneFactory, kKeyBigAirport,
    kKeyShipyard, kKeyHarbour, kKeyUpgrades
  };
  static constexpr int kBuildingKeys = kKeyUpgrades;
  // The types of the building keys, and of the upgraded ones (key kKeyUpgrades + 3 * i + level - 1).
  static const int kKeyTypes[kBuildingKeys];
  static const int kUpgradeTypes[6];

  explicit EAIPlanner(EAIController* controller);
  ~EAIPlanner();
  EAIPlanner(const EAIPlanner&) = delete;
  EAIPlanner& operator=(const EAIPlanner&) = delete;

  void FindKeyItems();
  void MakeBuildBlocks();
  // The key item of a building type, or of its upgrade level 1-3; -1 when missing.
  int KeyItemOfType(int type, int level = 0) const;

  void Step(const UnitTemplate* finished, Entity* entity);
  void Restart();
  void AddBuilding(Entity* building);
  void RemoveBuilding(Entity* building);
  ProducerSlot* FindProducer(int item);
  bool CreateBuilding(int item, bool create, int creators, uint8_t* placedFlag);
  void CreateBuildingAt(int tileX, int tileY, int item, bool create, int creators);
  bool ApplyToDoBlc(BuildBlock& block);
  void AdvancePhase();
  void AddQuickestResearch();

  // The creators one building order may take: half the headquarters' creators in phases 1 and 2,
  // a quarter in phase 3, one in phase 0; at least 1 and never more than are free.
  static int CreatorLimit(int phase, int free, int total);
  // Whether some slot works for the item.
  bool IsInProgress(int item) const;
  bool IsFailed(const UnitTemplate* t) const;
  // The item can only be had through a building that found no site: its first missing requirement
  // is on the failed list.
  bool WaitsOnFailed(int item);
  // Appends a copy at the end of a list.
  static WorkEntry* Append(WorkEntry** list, int item, int count);
  static void DeleteList(WorkEntry** list);
  static void DeleteSlots(ProducerSlot** list);
  // Frees every slot (HQ and producers) that works for an entry of the list.
  void ReleaseSlots(const WorkEntry* list);

  // ---- Fields ----
  int phase = 0;
  float targets[3] = {};
  float baseWeights[3] = {0.33333331f, 0.33333331f, 0.33333331f};
  float effort[3] = {};
  uint8_t blockEnabled[5] = {1, 1, 1, 1, 1};
  EAIController* controller = nullptr;
  // Templates without a site, newest first.
  struct FailedPlacement {
    const UnitTemplate* tmpl;
    FailedPlacement* next;
  };
  FailedPlacement* failedPlacements = nullptr;
  ProducerSlot* hqSlots = nullptr;
  ProducerSlot* producers = nullptr;
  WorkEntry* workList = nullptr;
  WorkEntry* researchList = nullptr;
  WorkEntry* unitRequests = nullptr;
  BuildBlock blocks[kBlocks];
  int keyItems[kKeyItems];

  // For the economy summary and the tests: orders given by kind, units queued.
  int buildingOrders = 0, unitOrders = 0, researchOrders = 0;

 private:
  ItemsNet* Net() const;
  int ItemKind(int item) const;
  const UnitTemplate* ItemTemplate(int item) const;
  // A building item of the types that the planner treats as units.
  bool CountsAsUnit(int item) const;
  void StepAt(const UnitTemplate* finished, int depth);
  // Refills a finished list (all counts 0): true when it was finished.
  bool FinishList(int list);
  WorkEntry** List(int list);
  ProducerSlot* FreeHQSlot();
  void FillDeliveryTargets(Entity* producer, const UnitTemplate* unit);
  int CountOwned(const UnitTemplate* t) const;
  void AddFailed(const UnitTemplate* t);
  int stepDepth_ = 0;
  bool inStep_ = false;
  bool restartAsked_ = false;
};
