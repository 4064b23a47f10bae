#pragma once
// The class of every movable unit: it carries out the head of its action buffer, plans on the
// range map of its bound work buffers, follows paths, attacks, and runs the real-time steps the
// tactical AI drives. The movement classes (aircraft, infantry, vehicles, ships) fill in the
// terrain-specific operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/Entity.h"
#include "units/UnitWorkBuffers.h"

class TAIUnitList;
class PathPointList;
class GuiSidebar;
class GuiActionPopup;
struct UnitPath;

// What the unit still has on arriving at a range-map cell, per slot.
struct ReachInfo {
  uint32_t dir_mask = 0;            // bit s: slot s is reachable
  uint16_t ap_left[8] = {};         // action points left
  uint16_t energy_left[8] = {};     // energy left
  int32_t attacks_left[8] = {};     // attacks still possible with both
};

// Where a path move has brought the unit this frame.
struct MoveFrame {
  float x = 0.0f, y = 0.0f;
  float yaw = 0.0f;          // body heading in [0, 2 pi)
  float lead_offset = 0.0f;  // the lead heading minus yaw, in [0, 2 pi)
  int32_t zero = 0;
  float fraction = 0.0f;  // linear progress through the segment
  float eased = 0.0f;
  float speed = 0.0f;
  float lean = 0.0f;
};

// The states of the attack sequence (AttackRecord::state).
enum AttackState { UAST_START = 0, UAST_TURN, UAST_PRE_FIRE, UAST_FIRE, UAST_TURN_BACK, UAST_DONE };

// The pose of the attack sequence this frame.
struct AttackFrame {
  int32_t unused[2] = {};
  float yaw = 0.0f;     // body heading
  float turret = 0.0f;  // relative to the body
  float gun_pitch = 0.0f;
  float state = 0.0f;
  float fraction = 0.0f;
  float eased = 0.0f;
  int32_t zero[2] = {};
  float rear_fire = 0.0f;
};

class UnitBase : public Entity {
 public:
  static constexpr int kMaxMoveRetries = 28;

  UnitBase();
  ~UnitBase() override;

  // Root operations the unit replaces.
  void ProcessActions(float now) override;
  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void UpdateInfoPanel() override;
  void OnCargoTabClick(int command, int kind, int index) override;
  void BindMeshNodes() override;
  void RegisterCommands() override;
  int InitModel() override;
  // The unit stands on the 3-unit lattice: the position is aligned toward zero.
  void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) override;
  // The action-point bar of the local player's units.
  bool GetStatusBar(float* value, uint32_t* colour) override;
  bool IsUnit() const override { return true; }
  // The player's commands: the pending mode a button sets, the unit panel, the popup over a
  // clicked object and the click itself.
  void OnCommand(int command) override;
  void BuildActionPanel() override;
  // The unit panel, opened at the mouse or with an empty rectangle, with or without the cargo list.
  void BuildUnitPanel(bool atMouse, bool withCargo);
  void ShowCommandMenu(Entity* target) override;
  int GetTargetAction(Entity* target) override;
  int GetTargetCursor(Entity* target) override;
  void ExecuteTargetAction(Entity* target) override;
  static void PanelTabScrollCallback(GuiSidebar* panel, UnitBase* unit);
  static void PanelListCallback(GuiSidebar* panel, SidebarPage* page, int kind, int index, UnitBase* unit);
  static void PopupCommandCallback(GuiActionPopup* popup, SidebarPage* page, int kind, int index, UnitBase* unit);

  // The unit's own operations, in the order of its table; the movement classes append theirs.
  virtual void FireShot(float time, int targetId);
  virtual void ReservedUnitOperation();
  virtual void AttackFrameHook();
  // 0 while an attack runs, -1 when none does.
  virtual int AttackSequenceStep(float time, AttackFrame* out);
  // The path stays the caller's; enterTargetId -1 enters nothing at the end. 0, or -1 when the
  // path is refused (a direction above 7, an end outside the world) and nothing changed.
  virtual int StartPathMove(float time, UnitPath* path, int enterTargetId);
  // 0 while on the way, -1 when no move runs or it has just ended.
  virtual int PathMoveStep(float time, MoveFrame* out);
  virtual void OnMoveStart(float time);
  virtual void OnMoveStop(float time);
  virtual void MoveFrameHook();
  virtual void ShowMoveEffects(bool on, float time);
  virtual void ComputeMoveRange();
  // A new path to the world point, or null when the range map does not reach it.
  virtual UnitPath* MakePath(int x, int y, int arrivalDir);
  virtual UnitPath* MakePathWithSighting(int x, int y, int arrivalDir);
  // Newly allocated or null; the caller frees it.
  virtual ReachInfo* GetReachInfo(int x, int y);
  virtual ReachInfo* GetReachInfoAtCell(int cellX, int cellY);
  virtual void UpdateTurnMask();
  virtual void ComputeExits(int x, int y, const UnitTemplate* t, int height);
  virtual void FillExitMaskTerrain(int x, int y, float referenceHeight);
  // The real-time steps return the tactical AI's next state.
  virtual int RTFindRangeStart();
  virtual int RTFindRangeRun1();
  virtual int RTFindRangeRun2();
  virtual int RTFindRangeFillStart();
  virtual int RTFindRangeFillTerrain();
  virtual int RTFindRangeFillUnits();
  virtual int RTFightAttackRun(TAIUnitList* allies, TAIUnitList* enemies);
  virtual int RTFindAttackRangeMap(TAIUnitList* enemies, TAIUnitList* allies);
  virtual int RTFightDefendRun(TAIUnitList* allies, TAIUnitList* enemies);
  virtual int RTFindRangeMap(TAIUnitList* enemies, TAIUnitList* allies);
  virtual int EvaluatePlaceForTargets(const Vec3* pos, int cellMarks, int dir, int slotMask, int apLeft,
                                      int energyLeft, TAIUnitList* enemies, TAIUnitList* allies, int attacks,
                                      PlaceRating* out);
  virtual int EvaluatePlaceForCell(const Vec3* pos, int cellMarks, int dir, int ignoredA, int ignoredB, int ignoredC,
                                   TAIUnitList* enemies, TAIUnitList* allies, PlaceRating* out);
  virtual void ChooseTargets(TAIUnitList* allies, int attacks, TAIUnitList* candidates);
  virtual int RTFindEnemy(TAIUnitList* enemies);
  virtual int RTFollowPath(PathPointList* path, int* index);
  // 0, 1 or 2 (safe).
  virtual int RatePlaceDanger(const Vec3* pos, int dir, TAIUnitList* enemies);
  virtual int RTChooseAttackFightAction(TAIUnitList* enemies);
  virtual int RTChooseDefendFightAction(TAIUnitList* enemies);
  int CloseIn(TAIUnitList* enemies);
  virtual int RTChooseDefendNonFightAction(TAIUnitList* enemies);
  virtual int RTCommandMoveEnter(int x, int y, int dir, int objectId);
  virtual int RTCommandMove(int x, int y, int dir);
  virtual int RTCommandAttack(Entity* target);
  virtual int RTCommandSpecial();
  virtual int RTWaitStartUnitAction();
  virtual int RTWaitEndUnitAction();
  // 0..7, 200 unreachable.
  virtual int GetArrivalDir(int x, int y);
  virtual void DrawMoveRange(int textureSlot);
  virtual void DrawFootprint(int dir, int textureSlot);
  virtual void UnusedUnitOperationA();
  // The number of carriers the unit can reach, listed in its transporter list.
  virtual int FindTransporters();
  virtual bool FindPlaceNearObject(Entity* object, int squaredDistance, bool preferInside);
  virtual bool FindMovePlace(int cellX, int cellY, int* x, int* y, int* slot);
  // A place on the route to a goal this turn's points do not reach, found on a map searched with
  // more points; goal(&i, &j) names the goal's cell on that map. False leaves the choice to
  // FindMovePlace.
  virtual bool FindRoutePlace(const std::function<bool(int*, int*)>&, int*, int*, int*) { return false; }
  virtual void FindApproachPlace(Entity* target, int* x, int* y, int* dir);
  virtual void UpdateSightAfterMove();
  virtual void UnusedUnitOperationB();
  virtual void UnusedUnitOperationC();
  // A null template means the unit's own.
  virtual void BuildFootprintMask(const UnitTemplate* t);
  virtual void BuildExitFootprintMask(const UnitTemplate* t);
  virtual void BindPlayerWorkBuffers();
  virtual void BindSharedWorkBuffers();
  virtual Entity* GetBestTarget();
  virtual void FillRangeMapTerrain();

  // Water and deep-water units plan on the short range.
  bool IsWaterUnit() const;
  // World units per range-map cell: 6 for aircraft, 9 for ships, 3 for the others.
  int GetCellSize() const;
  // A ship's own shipyard close enough to dock at, or null.
  Entity* FindNearbyShipyard();
  // Starts the attack sequence of a shot already created; without a bullet it only clears the
  // damaged-last-turn flag.
  void BeginAttack(Bullet* bullet, Entity* target);

  int move_retries = 0;          // move orders issued for the move entry at the head of the buffer
  float move_retry_time = 0.0f;  // no further move order before this game time; 0 none
  std::vector<int> move_smoke_nodes;   // "_MoveSmoke..." mesh nodes
  std::vector<int> start_smoke_nodes;  // "_StartSmoke..." mesh nodes
  std::unique_ptr<TAIUnitList> targets;  // with values: attacks planned per target
  int rt_action = 0;       // what the tactical AI carries out next
  int interceptor_id = 0;  // 0 none
  int rt_dest_x = 0, rt_dest_y = 0;
  int tai_last_path_point = -1;
  int tai_path_advance = -1;
  // A place the unit heads for by a route beyond one turn's points, once the path's next point
  // left it nowhere to go (a ship in a dead end or its dock). Dropped when reached, or when a whole
  // turn's points find no way there; a unit put into a new convoy starts without one.
  bool tai_detour = false;
  int tai_detour_x = 0, tai_detour_y = 0;
  int rt_dest_dir = 0;
  uint8_t reserved_attacks = 0;
  float min_ap_fraction = 0.0f;  // below this share of APTurn the AI treats the unit as spent
  // The ranging point of indirect fire (x, height, y) and the shots fired at it.
  struct TargetPos {
    float x = 0.0f, height = 0.0f, y = 0.0f;
    int32_t shots = 0;
  } target_pos;
  // The bound work buffers; not owned.
  RangeCell* range_map = nullptr;
  uint8_t* range_bytes = nullptr;
  PlaceRating* place_grid = nullptr;
  uint8_t* footprint_mask = nullptr;
};
