#pragma once
// The economy headquarters: a small steady income, the owner's storage capacities by its level,
// the builder drones (creators) it makes, keeps and hands out to the buildings that ask for them,
// its gate, and the build menu from which the player places new buildings.
#include <cstdint>
#include <string>
#include <vector>

#include "buildings/BuildingBase.h"
#include "services/Vec3.h"

class ConstAnim;
class GuiSidebar;
class UnitCreator;

class BHQEconomyMode : public BuildingBase {
 public:
  static constexpr int kMaxCreators = 254;
  static constexpr size_t kMaxRequests = 256;
  static constexpr int kAllCreators = 255;  // a request that never runs out
  static constexpr float kReleaseSpacing = 6.0f;
  static constexpr int kInitialCreators = 4;
  static constexpr int kBuildPages = 3;
  static constexpr int kModePlaceBuilding = 12;  // the pending command mode while placing
  enum GateState { kGateOpening = 0, kGateClosing = 1, kGateOpen = 2, kGateClosed = 3 };

  // Five words in a save line: building id, a reserved 0, serial, creators still wanted (255: all
  // there are), creators sent.
  struct CreatorRequest {
    int building = -1;
    uint32_t reserved = 0;
    uint32_t serial = 0;
    int count = 0;
    int sent = 0;
  };

  // One page of the build menu: its tab and texts, and (type id, row, column) cells.
  struct BuildMenuCell {
    int type, row, column;
  };
  struct BuildMenuPage {
    int icon;
    const char* tooltip;
    const char* help;
    const BuildMenuCell* cells;  // ended by a type of -1
  };
  static const BuildMenuPage kBuildMenu[kBuildPages];

  BHQEconomyMode();
  ~BHQEconomyMode() override;

  // Root operations.
  bool CanTurnOnOff() override { return false; }
  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void SetTabScroll(int tab, int position) override;
  void DoWork(float now) override;
  void BindMeshNodes() override;
  void BuildActionPanel() override;
  void ExecuteTargetAction(Entity* target) override;
  int InitModel() override;
  int Update(float now) override;
  void RebaseTimers(float now) override;
  // Its drones die with it.
  void StartDestruction(float duration) override;

  // The request's serial, or -1: a count of 0, an id of no building, or a full queue.
  int AskForCreator(int buildingId, int count);
  // Takes n creators back from the building's requests, oldest first.
  void CancelCreatorRequests(int buildingId, int n);
  // The sum of the building's requests (255 counts as 255); -1 sums them all.
  int CountRequestedCreators(int buildingId) const;
  void RemoveCreatorRequest(int buildingId);
  // With kMaxCreators registered already the new drone is destroyed.
  void RegisterCreator(UnitCreator* drone);
  void ReturnCreator(UnitCreator* drone);
  // Drones out at work whose work building or flight target is the building.
  int CountCreatorsFor(const Entity* building) const;
  void CreateCreator();
  // The first drones, once. A network game makes them while the mission loads, alike on every
  // machine; otherwise the first update does.
  void MakeInitialCreators();
  void OpenGate();
  Vec3 GetCreatorExitPoint() const;
  Vec3 GetCreatorPadPoint() const;
  Vec3 GetCreatorSpawnPoint() const;
  // Drops free ids that no longer name a living creator (after a load).
  void PruneFreeCreators();

  // The panel's clicks: kind 0 the grid, 1 list row 0, 2 list row 1.
  void OnBuildingTabClick(int id, int kind, int index) override;
  void OnPageSelected(int page);
  // Ground 1, iron deposit 2, aldinium deposit 3, water nearby 4, shore 5.
  static int BuildPlaceKindOfType(int typeId);
  // The placement's creator count: *to go out*, or 255 when it exceeds the total.
  int CreatorsToSend() const;

  uint8_t initial_creators_made = 0;
  int grid_scroll[kBuildPages] = {};
  uint8_t beam_state = 0;
  int next_slot = 0;
  int beam_node = -1, antibeam_node = -1, target_node01 = -1;
  Vec3 creator_offset = {0, 0, 0};  // the "Creatorpos" node, relative to the building
  std::vector<int> free_creators;
  std::vector<int> working_creators;
  int registered = 0;
  std::vector<CreatorRequest> requests;
  uint32_t next_serial = 0;
  uint32_t to_go_out = 1;  // above the total: all of them
  float next_release = 0.0f;
  int gate_state = kGateClosed;
  float gate_position = 0.0f;
  float gate_open_time = 0.0f;
  ConstAnim* open_anim = nullptr;

 private:
  void HandOutFreeCreators(float now);
  void AnimateGate(float dt, float now);
  void SetBeams(bool on);
  // Row 0 of the page: *to go out*, the free count left after it, the total.
  void FillCreatorEntries(SidebarPage* page) const;
  void PlaceBuilding();
  float last_frame_time_ = -1.0f;
};
