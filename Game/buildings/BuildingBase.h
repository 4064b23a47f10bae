#pragma once
// STUB: the building base class, reduced to the values the core reads and writes; the buildings
// subsystem replaces it.
#include <cstdint>

#include "objects/Entity.h"

class UnitCreator;
class SidebarPage;
struct UnitTemplate;

// The building states.
enum BuildingState {
  AwaitingCreator = 0,
  SiteClearing = 1,
  Levelling = 2,
  UnderConstruction = 3,
  Working = 4,
  DismantleOrdered = 5,
  Dismantling = 6,
};

// Bits of BuildingBase::flags.
constexpr uint32_t kBuildingReadyMade = 0x04;  // carried in complete by a Klaywor
constexpr uint32_t kBuildingNoTubeConnect = 0x10;

// The lack indicators: 0 none, 1 short, 2 empty or impossible.
enum BuildingLack {
  kLackWater = 0,
  kLackEnergy = 1,
  kLackIron = 2,
  kLackAldinium = 3,
  kLackHighSteel = 4,
  kLackSteel = 5,
  kLackPlacement = 6,
  kLackCount = 7,
};

class BuildingBase : public Entity {
 public:
  bool IsBuilding() const override { return true; }
  int state = 0;         // building state; 4 while it works
  uint32_t flags = 0;
  float spawn_delay = 0.0f;
  uint8_t lack[kLackCount] = {};
  float last_work_time = -1.0f;
  float last_panel_refresh = -1.0f;
  void ClearLackIndicators();
  // Mask bits: water 1, iron 2, aldinium 4, energy 8, steel 16, high steel 32.
  void AutoSwitch(uint32_t mask);

  // The supply slowdown: 0 no work, 1 full speed, above 1 the elapsed time is divided by it.
  virtual float GetWorkRate();
  // Production (BuildingProduction.cpp).
  void ProductionStep(float now);
  void OnProductionClick(int command, int listType, unsigned index);
  void FillQueueList(SidebarPage* page, bool research);
  // Elapsed / time of the first queue item; 0 when the queue is empty or the time is 0.
  float GetProductionProgress(bool research, float* time = nullptr) const;
  void SetDefaultCreationTarget();
  // The upgrade level a product leaves the factory with: 1-3 when the owner's tree has its
  // upgrade done, else 0.
  int GetProductUpgradeLevel(const UnitTemplate* item) const;
  uint8_t busy = 0;      // academy: something is being trained
  // STUB: the buildings' own update replaces this: a new building removes the owner's Klaywor
  // that unfolded into it (within 2 units), once.
  int Update(float now) override;
  uint8_t klaywor_removed = 0;

  // STUB: the buildings subsystem replaces these least forms of what a peer's entity parameters
  // and an upgrade reach; until then each logs and changes nothing.
  // The upgrade model of level 1-3.
  void ShowUpgradeModel(int level);
  // A building placed by its player starts its construction site.
  void StartConstruction();
  // Construction progress sent by the controlling machine (parameter 2).
  void SetRemoteProgress(float fraction);
  // Demolish order and its cancellation (parameter 3).
  virtual void AdvanceBuildState(int arg);
  // Creator request and release (parameters 4 and 5).
  virtual void RequestCreator(int arg);
  virtual void ReleaseCreators(int arg);
  // The tube centre's connection word and direction bits (parameters 7 and 6); BTubeCenter's.
  // The connection word is kept: its bits 30 and 31 make the tube centre solid.
  void SetConnections(int word);
  uint32_t tube_connections = 0;
  void SetDirectionBits(int bits);

  // STUB: the buildings subsystem's creator list replaces this least form. The drones flying to
  // and working at this building, chained newest first through their previous_creator.
  void AddMovingCreator(UnitCreator* drone);
  void AddWorkingCreator(UnitCreator* drone);
  // The newest drone leaves the chain.
  void RemoveWorkingCreator();
  int working_creators = 0, moving_creators = 0;
  int first_creator = -1, last_creator = -1;

 protected:
  // The finished head of the queue leaves the factory: false when it cannot be placed and the
  // step goes on to accumulate, true when the step ends here.
  bool PlaceProduct(const UnitTemplate* item, float f, float now);
};
