#pragma once
// An order given to several units at once and carried out over frames, one unit per step: a move
// along waypoints in formation or along the route, boarding a transporter, attacking one object,
// and the two transport legs of a user path. Every step gives at most one unit an ordinary move,
// attack, enter or unload order through GameServer, so network peers see only unit orders.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ai/TAIUnitList.h"
#include "units/PathPointList.h"

class Entity;
class UnitBase;

enum GroupOrderType {
  GROUP_ORDER_NONE = 0,       // control groups: a step finishes at once
  GROUP_ORDER_MOVE = 1,       // along the waypoints
  GROUP_ORDER_BOARD = 2,      // into the transporter target_id
  GROUP_ORDER_ATTACK = 3,     // the object target_id
  GROUP_ORDER_LOAD_LEG = 4,   // transport leg ending at the building target_id
  GROUP_ORDER_UNLOAD_LEG = 5  // transport leg ending at (target_x, target_y)
};

// Results of Step.
enum GroupStepResult { GROUP_STEP_WAITING = 0, GROUP_STEP_RUNNING = 1, GROUP_STEP_FINISHED = 2, GROUP_STEP_INTERRUPTED = 3 };

class GroupOrder {
 public:
  // Takes the list over (values: the member states, 1 active); drops the static units.
  GroupOrder(TAIUnitList* unitList, int orderId);
  virtual ~GroupOrder();
  GroupOrder(const GroupOrder&) = delete;
  GroupOrder& operator=(const GroupOrder&) = delete;

  // points: count n, then n (x, y) grid points. 0 no route, 1 a partial route, 2 the full route.
  int SetWaypoints(const int32_t* points, bool fromLead, int targetId);
  void SetTargetObject(int orderType, int targetId);
  void SetTargetPoint(int orderType, int x, int y, int targetId);
  // The first unit's grid position, then the waypoints; empty without waypoints.
  const std::vector<int32_t>& BuildWaypointsWithStart();
  // The movement type the land search plans the whole group with.
  int GetDominantMoveType();

  Entity* GetUnit(int i) const;
  int GetUnitCount() const;
  int GetUnitState(int i) const;
  bool IsActiveMember(Entity* unit) const;
  void RemoveUnit(Entity* unit);
  void AddUnit(Entity* unit);
  void ClearUnitState(int i);
  int IndexOfUnit(Entity* unit) const;
  // Takes the list over in place of the old one.
  void ResetUnits(TAIUnitList* unitList);

  // 0 waiting, 1 running, 2 finished, 3 interrupted (the unit handled was intercepted).
  int Step();
  // The next step starts the current phase afresh; a transport phase goes on.
  void Cancel();

  // Tests plan against a scripted search: (domain, x0, y0, x1, y1, move type) -> route or null.
  using LegSearch = std::function<std::unique_ptr<PathPointList>(int, int, int, int, int, int)>;
  static LegSearch& LegSearchOverride();

  int32_t domain = 0;  // 0 air, 1 water, 2 land
  std::unique_ptr<TAIUnitList> units;
  std::unique_ptr<PathPointList> route;  // grid units
  std::vector<int32_t> waypoints;        // count, then the points; empty: none
  std::vector<int32_t> waypoints_with_start;
  int32_t reserved_a = 0;
  int32_t air_dir = -1;
  int32_t reserved_b = 0;
  std::vector<std::pair<int32_t, int32_t>> formation_offsets;  // by index in units
  int32_t target_id = 0;
  int32_t type = GROUP_ORDER_NONE;
  int32_t move_dx = 0, move_dy = 0;
  uint8_t prepared = 0;
  uint8_t follow_route = 0;
  uint8_t pass_moved = 0;
  uint8_t route_done = 0;
  uint8_t formation_set = 0;
  uint8_t phase_load_turn = 0, phase_approach = 0, phase_land = 0, phase_inside = 0;
  int32_t target_x = 0, target_y = 0;
  int32_t id = 0;
  std::unique_ptr<TAIUnitList> ordered;
  uint16_t cursor = 0;

 private:
  void ComputeDomain();
  int PlanRoute(int startX, int startY);
  std::unique_ptr<PathPointList> FindLeg(int x0, int y0, int x1, int y1);
  bool IsWaypoint(int gx, int gy) const;
  // Units with the value, sorted; statics and gone units left out.
  void OrderByDistanceTo(int x, int y);

  int FormationStart();
  int FormationStep();
  int RouteStart();
  int RouteStep();
  int RouteStepUnit(UnitBase* u);
  int AttackStart();
  int AttackStep();
  int BoardStart();
  int BoardStep();
  int LoadTurnStart();
  int LoadTurnStep();
  int ApproachStep();
  int LandStep();
  int InsideStep();

  void SetPhase(uint8_t* flag, uint8_t prepare);
  void EnterLoadTurn();
  void EnterApproach();
  void EnterLand();
  void EnterInside();
  void ReturnToLoadTurn();
  // The unit the cursor points at in ordered, null when none.
  UnitBase* Current() const;
  // The first checks on the unit a step handles: 3 when its move was intercepted (the flag is
  // cleared unless it is still busy; dropRoute also drops the route), 1 while it is busy; -1 when
  // the step goes on. interceptedFirst: the interception is seen even while the unit is busy.
  int CheckCurrent(UnitBase* u, bool interceptedFirst, bool dropRoute);
  // U exists, is in units and its member value is not 0.
  bool Acts(UnitBase* u) const;
  bool AnyPhase() const { return phase_load_turn || phase_approach || phase_land || phase_inside; }
};

// Grid units of 8 world units, the world centred on 0.
inline int WorldToGrid(int v) { return (v + 65536) >> 3; }
inline int GridToWorld(int g) { return g * 8 - 65536; }
