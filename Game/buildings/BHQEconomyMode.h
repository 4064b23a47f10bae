#pragma once
// STUB: the economy headquarters of the buildings subsystem ("Economy headquarters") replaces
// this least form: the builder drones' side of it (registration, requests, the hand-out of free
// drones, the gate and the drones' points at the pad). Income, storage, the build menu, building
// placement, the first four drones and saving its lists are missing.
#include <cstdint>
#include <vector>

#include "buildings/BuildingBase.h"
#include "services/Vec3.h"

class UnitCreator;

class BHQEconomyMode : public BuildingBase {
 public:
  static constexpr int kMaxCreators = 254;
  static constexpr size_t kMaxRequests = 256;
  static constexpr int kAllCreators = 255;  // a request that never runs out
  static constexpr float kReleaseSpacing = 6.0f;
  enum GateState { kGateOpening = 0, kGateClosing = 1, kGateOpen = 2, kGateClosed = 3 };

  struct CreatorRequest {
    int building = -1;
    uint32_t serial = 0;
    int count = 0;
    int sent = 0;
  };

  bool CanTurnOnOff() override { return false; }
  void BindMeshNodes() override;
  int Update(float now) override;
  // Its drones die with it.
  void StartDestruction(float duration) override;

  // The request's serial, or -1: a count of 0, an id of no building, or a full queue.
  int AskForCreator(int buildingId, int count);
  // With kMaxCreators registered already the new drone is destroyed.
  void RegisterCreator(UnitCreator* drone);
  void ReturnCreator(UnitCreator* drone);
  // Drones out at work whose work building or flight target is the building.
  int CountCreatorsFor(const Entity* building) const;
  void OpenGate();
  Vec3 GetCreatorExitPoint() const;
  Vec3 GetCreatorPadPoint() const;

  std::vector<int> free_creators;
  std::vector<int> working_creators;
  int registered = 0;
  int next_slot = 0;
  std::vector<CreatorRequest> requests;
  uint32_t next_serial = 0;
  float next_release = 0.0f;
  int gate_state = kGateClosed;
  float gate_open_time = 0.0f;
  Vec3 creator_offset = {0, 0, 0};  // the "Creatorpos" node, relative to the building

 private:
  void HandOutFreeCreators(float now);
};
