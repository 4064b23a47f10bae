#pragma once
// STUB: the building base class, reduced to the values the core reads and writes; the buildings
// subsystem replaces it.
#include <cstdint>

#include "objects/Entity.h"

class UnitCreator;

class BuildingBase : public Entity {
 public:
  bool IsBuilding() const override { return true; }
  int state = 0;         // building state; 4 while it works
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
  // STUB: the production clock of the buildings subsystem replaces this: the creation time spent
  // on the head of the queue (the time value booked in creation_resources) over the item's time,
  // 0 for an item time of 0.
  float GetProductionProgress(unsigned itemTime) const;

  // STUB: the buildings subsystem's creator list replaces this least form. The drones flying to
  // and working at this building, chained newest first through their previous_creator.
  void AddMovingCreator(UnitCreator* drone);
  void AddWorkingCreator(UnitCreator* drone);
  // The newest drone leaves the chain.
  void RemoveWorkingCreator();
  int working_creators = 0, moving_creators = 0;
  int first_creator = -1, last_creator = -1;
};
