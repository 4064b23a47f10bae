// The tactical AI's real-time machine: during its alliance's turn a computer player walks its
// isles a small step per call, lets its towers fire, drives its groups unit by unit through the
// units' own real-time steps, lets its ungrouped units fire and ends the turn itself. Every unit
// operation returns the state the machine continues in; the return states wait on the stack.
#include <algorithm>
#include <cstdint>
#include <tuple>

#include "ai/AIT.h"
#include "ai/TAICommandState.h"
#include "ai/TAIFight.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "units/PathPointList.h"
#include "units/UnitBase.h"

namespace {

// A state number and a stack of return states carry one computer player's turn from call to call.
// RealTimeStep runs RealTimeState, which sends the number to its step; the step leaves the next
// number in state, often one that a unit or building operation returned. Before such an operation
// a step pushes the state to come back to. isleCursor, walkIndex and groupUnitCursor keep the
// place among the isles, in an isle's towers or groups, and in the current group. A turn goes from
// 1 through 2 (isles, towers before groups), 3 (ungrouped units) and 4 (end) to rest in 0.
constexpr int kTypeCreator = 10, kTypeCrashA = 45, kTypeCrashB = 46;
constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
constexpr float kInterceptReach = 99000.0f;

// Zero and kNoUnit both mean no unit and give null without a lookup, so a stored id can be passed
// as it is. The steps look units up by id on each call because one may be gone by then.
Entity* Find(uint32_t id) { return id && id != kNoUnit ? theGameServer().FindEntityById(id) : nullptr; }
// Also null for an entity that exists but is not a UnitBase, since the dynamic_cast then fails.
UnitBase* FindUnit(uint32_t id) { return dynamic_cast<UnitBase*>(Find(id)); }
const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }
bool Dying(const Entity* e) { return e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }
bool IsUnit(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT; }
// A carrier that is not itself a unit does not count, so only a unit riding in another unit is
// passed over by the move and fight steps.
bool InUnit(const Entity* e) {
  const Entity* c = e->Carrier();
  return c && IsUnit(c);
}
// Creators and the two wreck types never act in a group.
bool IsCrashType(const Entity* e) {
  const int t = e->TypeId();
  return t == kTypeCreator || t == kTypeCrashA || t == kTypeCrashB;
}
// StepTowerWalk starts only buildings of these types; a type missing here never gets to scan or
// fire in the tower walk.
bool IsArmedTower(const Entity* e) {
  switch (e->TypeId()) {
    case 20: case 25: case 29: case 32: case 34: return true;
    default: return false;
  }
}
// The move threshold: action points of at least the unit's share of its per-turn points.
bool CanMoveThisTurn(const UnitBase* u) {
  // With 20 points per turn and a fraction of 0.25 a unit needs 5 points: 5 is enough, 4 is not.
  return static_cast<float>(u->props.ap) >= static_cast<float>(u->props.ap_per_turn) * u->min_ap_fraction;
}
// Statuses whose group end runs the group walk at once.
bool WalksOnAtOnce(const TAIGroup* g) {
  if (!g) return false;
  switch (g->status) {
    case TAIGroup::FREE: case TAIGroup::WAIT_FOR_CONTACT: case TAIGroup::DEFENCE: case TAIGroup::KAMIKAZE_DEFENCE:
    case TAIGroup::INTER_ISLE: return true;
    default: return false;
  }
}
TAIUnitList* UnitsOf(TAIGroup* g) { return g ? g->units.get() : nullptr; }
TAIUnitList* DangerOf(TAIGroup* g) { return g ? g->dangerList.get() : nullptr; }

// The one unit the growing step handled last, for every player alike.
uint32_t theGrowingLastUnit = 0;

}  // namespace

// A call normally takes one step. RealTimeState returns true only after a passed tower and around
// groups whose status has nothing to act out, and then the next step runs in the same call.
void AIT::RealTimeStep() {
  if (!running) return;
  ++realTimeSteps;
  // What a step moves on: a step that leaves all of it as it was polls the world, except in the
  // states of a unit's range-map work, which goes on in the unit from one call to the next.
  auto mark = [this] {
    return std::make_tuple(state, isleCursor, walkIndex, walkCount, groupUnitCursor, stateStack->Count(),
                           currentUnitId);
  };
  const auto before = mark();
  waitsOnGame = false;
  // The looping steps go on within the call; every other step ends it.
  while (running && RealTimeState()) {
  }
  // StepEndOfTurn waiting for its minimal time leaves the mark as it was, so the flag is set. In
  // states 68 to 77 an unchanged mark means that range work is still going on, so it does not
  // count as waiting.
  waitsOnGame = waitsOnGame || (mark() == before && (state < 68 || state > 77));
}

// Returns true when the next state should run within the same call. The unit and building
// operations return these same numbers, so renumbering a case here means changing them there too.
bool AIT::RealTimeState() {
  switch (state) {
    case 0: return false;
    case 1:
      realTimeStart = GetGameClock();
      isleCursor = 0;
      state = 2;
      return false;
    case 2: StepIsleWalk(); return false;
    case 3: StepFreeUnits(); return false;
    case 4: StepEndOfTurn(); return false;
    case 5:
      // An isle index out of range gives a count of 0, so the tower walk ends at once without
      // reading a list.
      walkCount = IsleIndexOk() ? ownBuildings[isleCursor].Count() : 0;
      walkIndex = 0;
      state = 7;
      return false;
    case 6: return StepGroupWalk();
    case 7: StepTowerWalk(); return false;
    case 8:
      ++isleCursor;
      state = 2;
      return false;
    case 9: StepTowerStart(); return false;
    case 10: StepTowerFire(); return false;
    case 11:
      ++walkIndex;
      state = 7;
      return true;
    case 12: {
      TAIBuilding* entry = IsleIndexOk() ? ownBuildings[isleCursor].Get(walkIndex) : nullptr;
      // If the building is gone, 13 pops the 9 that StepTowerFire pushed, and StepTowerStart then
      // passes the empty entry through 11.
      state = entry && entry->GetEntity() ? entry->AfterFireState() : 13;
      return false;
    }
    case 13: case 78: case 48: case 71:
      state = stateStack->Pop();
      return false;
    case 14: return StepGroupStart();
    case 15: StepGroupMoving(); return false;
    case 16: StepGroupMovingRun2(); return false;
    case 17: {
      LogTai("\n\t\t\t\tGroup : moving execution [Run3]");
      UnitBase* u = FindUnit(workingUnitId);
      if (!u) {
        // The unit vanished between its path step and its move. Clearing the stack drops the 15
        // that waited for the end of the move, so 15 is set directly; the cursor stays on the same
        // slot, which StepGroupMoving checks again.
        stateStack->Clear();
        state = 15;
        return false;
      }
      // With rt_action at 0, state 81 pops the return state after the move; any other value would
      // send the unit on to StepExecuteAction.
      u->rt_action = 0;
      state = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
      return false;
    }
    case 19: StepFightDefence(); return false;
    case 20:
      LogTai("\n\t\t\t\tGroup : building execution");
      state = 27;
      return false;
    case 21: StepDamagedGroup(); return false;
    case 22: StepRepairingGroup(); return false;
    case 23:
      LogTai("\n\t\t\t\tGroup : Collecting group execution");
      state = 27;
      return false;
    case 24:
      LogTai("\n\t\t\t\tGroup : Convoy move execution");
      state = 27;
      return false;
    case 25:
      LogTai("\n\t\t\t\tGroup : Convoy run execution");
      state = 27;
      return false;
    case 26: StepGrowing(); return false;
    case 27: return StepGroupEnd();
    case 28: case 29: case 30: case 31: case 32: case 33: StepConvoyLoading(); return false;
    case 34: case 35: case 36: case 37: case 38: case 39: StepConvoyUnloading(); return false;
    case 40:
      stateStack->Clear();
      state = 35;
      return false;
    case 42: StepFightDefence2(); return false;
    case 55: case 56: case 57: case 58: case 59: case 60: case 61: case 62: case 63: case 64:
      StepRepairService();
      return false;
    case 65: case 66: StepKeepDistance(); return false;
    case 67: StepLeaveShipyard(); return false;
    default: break;
  }
  // Numbers in this range with a case of their own above, such as 48, 55 to 67, 71 and 78, do not
  // get here.
  if (state >= 47 && state <= 82) return StepUnitState();
  StepUnknownState();
  return false;
}

bool AIT::IsleIndexOk() const { return isleCursor < kIsles; }

// A state the machine cannot take a step in would hold the alliance's turn until its time limit
// (for ever where turns have none): the sequence is dropped and the turn goes on with the free
// units' pass, so that it still ends.
void AIT::StepUnknownState() {
  LogTai("\n\t\t\tRealTimeStep : no step for state %d, the sequence is dropped, free units fire", state);
  stateStack->Clear();
  StartFreeUnitPass();
}

void AIT::StartFreeUnitPass() {
  PlayerRecord* rec = thePlayerTable().get(player);
  currentUnit = rec ? rec->first_entity : nullptr;
  // The id is what StepFreeUnits resumes from; if it finds no entity for it, the pass starts again
  // at the player's first entity.
  currentUnitId = currentUnit ? currentUnit->props.id : kNoUnit;
  state = 3;
}

// ---- The isles and their towers ----

void AIT::StepIsleWalk() {
  // One isle is handled per call, and an isle that does not exist only moves the cursor. A cursor
  // equal to kIsles means all isles are done.
  if (isleCursor > kIsles - 1) {
    StartFreeUnitPass();
    return;
  }
  if (isleKind[isleCursor] == kIsleExists)
    state = 5;
  else
    ++isleCursor;
}

void AIT::StepTowerWalk() {
  // The fallback to isle 0 only keeps the reference valid: for a bad index state 5 has set
  // walkCount to 0, so the loop reads no entry.
  TAIBuildingList& list = ownBuildings[IsleIndexOk() ? isleCursor : 0];
  for (; walkIndex < walkCount; ++walkIndex) {
    TAIBuilding* entry = list.Get(walkIndex);
    Entity* e = entry ? entry->GetEntity() : nullptr;
    if (e && IsArmedTower(e)) {
      state = 9;
      return;
    }
  }
  // The towers are finished, so walkCount and walkIndex are reused for the same isle's groups.
  // From here until state 8 they refer to ownGroups.
  walkCount = IsleIndexOk() ? ownGroups[isleCursor].Count() : 0;
  walkIndex = 0;
  state = 6;
}

// Runs again after every shot, because 9 is the return state of StepTowerFire. The tower keeps its
// turn until the scan or GetBestTarget finds nothing; then 11 advances walkIndex.
void AIT::StepTowerStart() {
  TAIBuilding* entry = IsleIndexOk() ? ownBuildings[isleCursor].Get(walkIndex) : nullptr;
  Entity* tower = entry ? entry->GetEntity() : nullptr;
  if (!tower) {
    state = 11;
    return;
  }
  tower->ScanAttackTargetsHere();
  const TAIUnitList* targets = tower->props.attackable_list.get();
  state = targets && targets->Count() > 0 ? 10 : 11;
}

void AIT::StepTowerFire() {
  TAIBuilding* entry = IsleIndexOk() ? ownBuildings[isleCursor].Get(walkIndex) : nullptr;
  if (!entry || !entry->GetEntity()) {
    state = 11;
    return;
  }
  Entity* target = entry->GetBestTarget();
  if (!target) {
    state = 11;
    return;
  }
  stateStack->Push(9);
  state = entry->RTCommandAttack(target);
}

// ---- Free units and the end of the turn ----

void AIT::StepFreeUnits() {
  // Nothing comes back into this pass through the stack. The clear also removes the 3 that the
  // previous call pushed for its attack.
  stateStack->Clear();
  Entity* e = Find(currentUnitId);
  if (!e) {
    PlayerRecord* rec = thePlayerTable().get(player);
    e = rec ? rec->first_entity : nullptr;
  }
  for (; e; e = e->next) {
    // Grouped units fight in their groups' sequences; this pass is for the others. Asking every
    // unit again here cost a turn-mask pass per unit and turn.
    if (!IsUnit(e) || (player < kEntityPlayers && e->props.ai_groups[player]) || e->GetAttacksLeft() == 0 || Dying(e))
      continue;
    currentUnit = e;
    currentUnitId = e->props.id;
    auto* u = dynamic_cast<UnitBase*>(e);
    Entity* target = nullptr;
    if (u) {
      u->UpdateTurnMask();
      u->ScanAttackTargetsHere();
      target = u->GetBestTarget();
    }
    if (target) {
      // The same unit is asked again on the next call, until it has no target left; the attack
      // plays out first.
      stateStack->Push(3);
      // The state returned by the attack is not taken over, so the machine stays in 3 and the next
      // call looks up the same unit through currentUnitId.
      u->RTCommandAttack(target);
      waitsOnGame = true;
      return;
    }
  }
  currentUnit = nullptr;
  currentUnitId = kNoUnit;
  state = 4;
}

void AIT::StepEndOfTurn() {
  // The time is measured from state 1. A computer player that finishes early stays in state 4
  // until the minimal turn time has passed.
  if (GetGameClock() - realTimeStart < static_cast<float>(TAI_TURN_MINIMAL_TIME)) return;
  LogTai("\n  END OF TAI REAL TIME WORKING \n");
  // The machine is idle and its stack empty before EndTurn runs, so whatever that call sets off
  // does not meet a half-finished turn.
  state = 0;
  stateStack->Clear();
  theGameServer().EndTurn(0, player);
}

// ---- The group walk ----

bool AIT::StepGroupWalk() {
  TAIGroupList& list = ownGroups[IsleIndexOk() ? isleCursor : 0];
  if (walkIndex >= walkCount) {
    state = 8;
    return false;
  }
  LogTai("\n\t\tWSIsleRunExecution : group = %d ( isle = %d )", walkIndex, isleCursor);
  currentGroup = list.Get(walkIndex);
  // A free or empty entry uses up one call and leaves the state at 6; other groups are started by
  // state 14 with currentGroup set.
  if (currentGroup && currentGroup->status != TAIGroup::FREE) {
    state = 14;
    return false;
  }
  LogTai(" group_status is free, skip to next group");
  ++walkIndex;
  return false;
}

bool AIT::StepGroupEnd() {
  LogTai("\n\t\t\t\tGroupEndExecution [ return to war level ]");
  // The group's sequence is over: no return state of it is wanted any more.
  stateStack->Clear();
  ++walkIndex;
  state = 6;
  // The status is read at the end of the sequence, not at its start: a fight that has just
  // restored a DEFENCE status walks on at once too. For a group that was in DEFENCE from the
  // start, 14, 27 and 6 all run in one call.
  return WalksOnAtOnce(currentGroup);
}

bool AIT::StepGroupStart() {
  LogTai("\n\t\t\tWSGroupStartExecution :");
  TAIGroup* g = currentGroup;
  if (!g) {
    state = 27;
    return false;
  }
  // A removal shifts the entries behind it, so the scan starts over after each one until a full
  // pass finds no such unit.
  for (bool removed = true; removed;) {
    removed = false;
    for (uint16_t i = 0; i < g->units->Count(); ++i) {
      Entity* e = g->units->Get(i);
      if (e && IsCrashType(e)) {
        LogTai("\n\t\t\tCrash situation : in group was unit \"%s\"", NameOf(e));
        g->RemoveUnitAt(i);
        removed = true;
        break;
      }
    }
  }
  // Counted after the removals. State 14 is also the restart point of a group, so each entry
  // begins again at the first unit.
  groupUnitCount = g->units->Count();
  LogTai("\n Group unit count : %d", groupUnitCount);
  groupUnitCursor = 0;
  const bool moving = (g->flags & TAIGroup::MOVING) != 0;
  switch (g->status) {
    case TAIGroup::FREE: case TAIGroup::WAIT_FOR_CONTACT: case TAIGroup::INTER_ISLE:
      LogTai(" free group");
      state = 27;
      return true;
    case TAIGroup::DEFENCE:
      LogTai(" defence group");
      state = 27;
      return true;
    case TAIGroup::KAMIKAZE_DEFENCE:
      LogTai(" kamikaze defence group");
      state = 27;
      return true;
    case TAIGroup::EXPLORE: case TAIGroup::MOVE: case TAIGroup::JOIN: case TAIGroup::PATROL:
      LogTai(" explore / move / join / patrol");
      GroupMoveStep(g);
      return false;
    case TAIGroup::DEFEND_POINT:
      LogTai(" defend point group");
      state = 27;
      return false;
    case TAIGroup::DEFEND_UNIT:
      LogTai(" defend unit group");
      state = 27;
      return false;
    case TAIGroup::BUILDING:
      LogTai(" building");
      if (moving)
        GroupMoveStep(g);
      else
        state = 20;
      return false;
    case TAIGroup::FIGHT:
      LogTai(" fight status : ");
      StartGroupFight(g);
      return false;
    case TAIGroup::DESTROYED: case TAIGroup::FLEE: state = 27; return false;
    case TAIGroup::DAMAGED:
      LogTai(" damaged group");
      StartDamaged(g);
      return false;
    case TAIGroup::REPAIR:
      LogTai(" repair");
      if (moving) {
        GroupMoveStep(g);
      } else {
        // Only the group's first unit goes on the order list, so a repair group that has stopped
        // moving acts through that one unit.
        g->orderList->Clear();
        if (Entity* first = g->FirstUnit()) g->orderList->Add(first);
        state = 22;
      }
      return false;
    case TAIGroup::COLLECT:
      LogTai(" collect");
      if (moving)
        GroupMoveStep(g);
      else
        state = 23;
      return false;
    case TAIGroup::CONVOY:
      LogTai(" convoy group");
      StartConvoy(g);
      return false;
    case TAIGroup::GROWING:
      LogTai(" growing group");
      OrderListOfUnits(g);
      state = 26;
      return false;
    default:
      // No step for this status: the state would stay here for ever; the group is passed.
      LogTai("\n\t\t\tWSGroupStartExecution : no step for status %d, group passed", g->status);
      state = 27;
      return false;
  }
}

void AIT::OrderListOfUnits(TAIGroup* g) {
  g->orderList->Clear();
  // Empty entries are left out, so a position in the order list need not match the same position
  // in units.
  for (uint16_t i = 0; i < g->units->Count(); ++i)
    if (Entity* e = g->units->Get(i)) g->orderList->Add(e);
}

// Moves a group one stage along its path. While it has not arrived, state 15 drives its units; on
// arrival OnArrival decides what follows, and state 14 starts the group again under its new
// status.
void AIT::GroupMoveStep(TAIGroup* g) {
  const uint8_t before = g->status;
  if (GroupMove(g) != kMoveArrived) {
    state = 15;
    return;
  }
  // OnArrival may make another group current. The test after it therefore compares currentGroup
  // with g first and reads g only if they still match.
  OnArrival(g);
  // An arrival that resolved nothing would bring the group straight back here every call: its
  // step for this turn is over.
  state = currentGroup == g && g->status == before && !(g->flags & TAIGroup::MOVING) &&
                  (before == TAIGroup::EXPLORE || before == TAIGroup::MOVE || before == TAIGroup::JOIN ||
                   before == TAIGroup::PATROL)
              ? 27
              : 14;
}

void AIT::StartGroupFight(TAIGroup* g) {
  opponentGroup = g->enemyGroup;
  g->flags &= ~TAIGroup::HELP;
  // Attack and defend modes differ only in their log text here; both continue in state 19. Only a
  // fight against a building has to prepare an opponent first.
  switch (g->fightStatus) {
    case 1: case 2: case 3: LogTai("attack mode"); break;
    case 4: case 5: case 6: case 7: LogTai("defend mode"); break;
    case TAIGroup::FIGHT_BUILDING: {
      LogTai("fight building");
      Entity* building = Find(g->targetId);
      if (!building) {
        state = 27;
        return;
      }
      // The fight steps work against a group, so the target building is wrapped in a temporary
      // one. Its ENEMY_AROUND_BUILDING status is how DropBuildingOpponent recognises it later.
      auto* around = new TAIGroup();
      around->AddUnit(building);
      around->status = TAIGroup::ENEMY_AROUND_BUILDING;
      // Kept with the dropped groups, so that a fight cut short never leaks it.
      droppedEnemyGroups.push_back(around);
      if (player < kEntityPlayers) building->props.ai_groups[player] = nullptr;
      opponentGroup = around;
      g->enemyGroup = around;
      break;
    }
    default:
      // No step for this fight status: the state would stay here for ever; the group is passed.
      LogTai("\n\t\t\tfight status %d has no step, group passed", g->fightStatus);
      state = 27;
      return;
  }
  if (!opponentGroup) {
    state = 27;
    return;
  }
  // Has to come before state 19 is entered, since StepFightDefence chooses its branch by the
  // danger list.
  PrepareDangerList(g, opponentGroup, true);
  state = 19;
}

// ---- Moving ----

void AIT::StepGroupMoving() {
  LogTai("\n\t\t\t\tGroup : moving execution");
  TAIGroup* g = currentGroup;
  if (!g) {
    state = 27;
    return;
  }
  while (groupUnitCursor < groupUnitCount) {
    // The stack is last in, first out: the range search comes back to 16, which picks the
    // destination, and 15 stays below it for the end of the move. A skipped unit must take both
    // entries off again, or the stack would grow with each one.
    stateStack->Push(15);
    stateStack->Push(16);
    Entity* e = g->orderList->Get(groupUnitCursor);
    auto* u = dynamic_cast<UnitBase*>(e);
    bool skip = !u || InUnit(e);
    if (u && IsCrashType(u)) {
      LogTai("\n\t\t\t\tGroup : crash situation; in group was unit \"%s\"", NameOf(u));
      skip = true;
    }
    if (!skip) {
      workingUnitId = u->props.id;
      // A unit below its threshold is passed and the loop goes on to the next one within the same
      // call.
      if (CanMoveThisTurn(u)) {
        lowLevelUnitId = u->props.id;
        LogTai("\n\t\t\t\t\tWSLowFindRangeStartExecution ( working unit : %s )", NameOf(u));
        state = u->RTFindRangeStart();
        return;
      }
    }
    stateStack->Pop();
    stateStack->Pop();
    ++groupUnitCursor;
  }
  // The end of the order list: the group goes on along its path while every unit could move
  // and the path advanced.
  bool counted = false, belowThreshold = false;
  // One usable unit below its threshold is enough to end the group's movement for this turn, which
  // keeps the group together. Carried units and crash types are not asked.
  for (uint16_t i = 0; i < g->orderList->Count(); ++i) {
    auto* u = dynamic_cast<UnitBase*>(g->orderList->Get(i));
    if (!u || InUnit(u) || IsCrashType(u)) continue;
    counted = true;
    if (!CanMoveThisTurn(u)) belowThreshold = true;
  }
  if (g->units->Count() == 0 || belowThreshold || !counted || !g->pathChanged) {
    LogTai("\n\t\t\t\tgroup end this turn path");
    state = 27;
    return;
  }
  LogTai("\n\t\t\t\tgroup continue turn path");
  // The next round starts from the point that the slowest unit reached. pathChanged is reset so
  // that a round in which nobody moves ends the movement.
  g->pathPoint = g->nextPathPoint;
  g->pathChanged = false;
  groupUnitCursor = 0;
}

// Both entries of the moving step come off: the unit's sequence is over.
void AIT::PopMovingEntries() {
  // The test of Count keeps this from popping an empty stack.
  for (int i = 0; i < 2 && stateStack->Count() > 0; ++i) stateStack->Pop();
}

void AIT::StepGroupMovingRun2() {
  // Pushed before the checks so that each early exit finds the same two entries, 15 and 17, to
  // take off.
  stateStack->Push(17);
  TAIGroup* g = currentGroup;
  UnitBase* u = FindUnit(workingUnitId);
  if (!u || !g) {
    PopMovingEntries();
    state = 15;
    return;
  }
  LogTai("\n\t\t\t\tGroup : moving execution [Run2] unit's last point : %d, unit's energy : %d", u->tai_last_path_point,
         u->props.energy);
  int reached = g->pathPoint;
  const int next = u->RTFollowPath(g->path.get(), &reached);
  // A destination equal to the present position means that the unit cannot get further, and only
  // then does the cursor advance. A unit that moves comes back through 17 and 15 to the same slot
  // and tries again.
  if (u->rt_dest_x != u->props.x || u->rt_dest_y != u->props.y) {
    g->pathChanged = true;
    // The first result replaces the starting point, and after that only a lower one does. From
    // point 3, units reaching 7, 5 and 6 set the next point to 7, then 5, and leave it at 5, so no
    // unit is left behind.
    if (g->pathPoint == g->nextPathPoint || reached < g->nextPathPoint) {
      LogTai(" --> setting next path point from %d to %d", g->nextPathPoint, reached);
      g->nextPathPoint = reached;
    } else {
      LogTai(" --> old path point %d remains, lost %d", g->nextPathPoint, reached);
    }
    state = next;
    return;
  }
  ++groupUnitCursor;
  PopMovingEntries();
  state = 15;
}

// ---- Fights ----

void AIT::StepFightDefence() {
  TAIGroup* g = currentGroup;
  if (!g) {
    state = 27;
    return;
  }
  // The first pass over the units is over; state 42 goes over the order list a second time, so
  // that units can act again on what the first pass changed.
  if (groupUnitCursor >= groupUnitCount) {
    groupUnitCursor = 0;
    state = 42;
    return;
  }
  // Checked before every unit, because an earlier unit of the same pass may have finished the
  // opponent. The group then takes back the status it had before the fight.
  if (opponentGroup && opponentGroup->status == TAIGroup::ENEMY_DESTROYED) {
    g->enemyGroup = nullptr;
    g->status = g->savedStatus;
    g->savedStatus = TAIGroup::FREE;
    state = 27;
    return;
  }
  Entity* unit = g->units->Get(groupUnitCursor);
  if (!unit || InUnit(unit)) {
    ++groupUnitCursor;
    return;
  }
  lowLevelUnitId = unit->props.id;
  if (opponentGroup) ChooseUnitTargets(g, opponentGroup, false, unit->props.id);
  if (g->dangerList && g->dangerList->Count() > 0) {
    if (g->flags & TAIGroup::STATE_CHANGED) {
      LogTai("\n Changed state of my or enemy group, continue as in enemy interception");
      // Acted on once: a mark left set would restart the fight at every unit.
      g->flags &= ~TAIGroup::STATE_CHANGED;
      state = 14;
      return;
    }
    Entity* entry = g->orderList->Get(groupUnitCursor);
    if (!entry || InUnit(entry)) {
      ++groupUnitCursor;
      return;
    }
    LogTai("\n\t\t\t\tGroup fight defence execution ( %s )", NameOf(entry));
    // The unit first gets its range map in 68, then 47 starts its fight run, and 19 resumes the
    // pass. The cursor is already advanced, so 19 finds the next unit.
    stateStack->Push(19);
    stateStack->Push(47);
    ++groupUnitCursor;
    state = 68;
    return;
  }
  // An empty danger list ends the fight only if the enemy group has no units left either.
  // Otherwise the unit goes through 49 and looks for an enemy to approach.
  if (!g->enemyGroup || g->enemyGroup->units->Count() == 0) {
    LogTai("\n\t\t\tNo enemy units in dangerouslist, end of group working");
    DropBuildingOpponent(g);
    g->enemyGroup = nullptr;
    g->status = g->savedStatus;
    state = 27;
    return;
  }
  LogTai("\n\t\t\tNo enemy units in dangerous list, but in group are some");
  stateStack->Push(19);
  stateStack->Push(49);
  ++groupUnitCursor;
  state = 68;
}

// The temporary group around a target building goes with the fight against it.
void AIT::DropBuildingOpponent(TAIGroup* g) {
  TAIGroup* around = opponentGroup;
  // Ordinary enemy groups are left alone. For the temporary one both pointers to it, enemyGroup
  // and opponentGroup, are cleared along with the deletion so that no later step reads it.
  if (!around || around->status != TAIGroup::ENEMY_AROUND_BUILDING) return;
  if (g) g->enemyGroup = nullptr;
  DeleteGroup(around);
  opponentGroup = nullptr;
}

// Works like the first pass but without choosing targets anew, and it walks the order list. State
// 54 does the same as 47, while 42 below it brings the machine back here for the next unit.
void AIT::StepFightDefence2() {
  TAIGroup* g = currentGroup;
  if (!g) {
    state = 27;
    return;
  }
  for (; groupUnitCursor < g->orderList->Count(); ++groupUnitCursor) {
    Entity* e = g->orderList->Get(groupUnitCursor);
    if (!e || InUnit(e)) {
      stateStack->Clear();
      continue;
    }
    LogTai("\n\t\t\t\tGroup fight defence execution2 ( %s )", NameOf(e));
    lowLevelUnitId = e->props.id;
    stateStack->Push(42);
    stateStack->Push(54);
    ++groupUnitCursor;
    state = 68;
    return;
  }
  DropBuildingOpponent(g);
  state = 27;
}

// ---- Growing groups ----

void AIT::StepGrowing() {
  TAIGroup* g = currentGroup;
  for (; g && groupUnitCursor < g->orderList->Count(); ++groupUnitCursor) {
    auto* u = dynamic_cast<UnitBase*>(g->orderList->Get(groupUnitCursor));
    if (!u || InUnit(u)) continue;
    LogTai("\n\t\t\t\tGroup growing run execution ( %s )", NameOf(u));
    const int type = u->tmpl ? u->tmpl->unit_type : 0;
    // The cursor is not advanced when a ship starts to leave the yard, so state 26 meets the same
    // unit again. The remembered id then stops a second start, is reset to 0, and the loop goes on
    // to the next unit.
    if ((type == UNIT_WATER || type == UNIT_DEEP_WATER) && u->FindNearbyShipyard() &&
        theGrowingLastUnit != u->props.id) {
      theGrowingLastUnit = u->props.id;
      workingUnitId = lowLevelUnitId = u->props.id;
      stateStack->Push(26);
      stateStack->Push(67);
      u->rt_action = 0;
      state = 68;
      return;
    }
    theGrowingLastUnit = 0;
  }
  groupUnitCursor = 0;
  state = 27;
}

// ---- The unit states ----

bool AIT::StepUnitState() {
  UnitBase* u = FindUnit(lowLevelUnitId);
  if (!u) {
    // A unit lost while its action is awaited lets the wait end normally, so the state below it on
    // the stack still runs. In any other state the sequence has lost its unit and the group starts
    // over from 14.
    if (state == 80) {
      state = 81;
      return false;
    }
    if (state == 81) {
      state = stateStack->Pop();
      return false;
    }
    stateStack->Clear();
    groupUnitCursor = 0;
    state = 14;
    return false;
  }
  TAIGroup* g = currentGroup;
  switch (state) {
    case 47:
      stateStack->Push(51);
      state = u->RTFightDefendRun(UnitsOf(g), DangerOf(g));
      return false;
    case 49:
      state = u->RTFindEnemy(g && g->enemyGroup ? g->enemyGroup->units.get() : nullptr);
      return false;
    case 51:
      // Decided by points per turn, not by points left: with 20 per turn and 25 per attack a unit
      // can never attack and takes the non-fight choice. A cost of 0 marks a unit without an
      // attack.
      if (u->props.ap_per_turn >= u->props.ap_per_attack && u->props.ap_per_attack != 0) {
        LogTai("\n\t\t\t\tWSUnitChooseDefendFightActionExecution ( working unit : %s )", NameOf(u));
        state = u->RTChooseDefendFightAction(DangerOf(g));
      } else {
        LogTai("\n\t\t\t\tWSUnitChooseDefendNonFightActionExecution ( working unit : %s )", NameOf(u));
        state = u->RTChooseDefendNonFightAction(DangerOf(g));
      }
      return false;
    case 52: StepExecuteAction(u); return false;
    case 54:
      stateStack->Push(51);
      state = u->RTFightDefendRun(UnitsOf(g), DangerOf(g));
      return false;
    case 68: state = u->RTFindRangeStart(); return false;
    case 69: state = u->RTFindRangeRun1(); return false;
    case 70: state = u->RTFindRangeRun2(); return false;
    case 72: state = u->RTFindRangeFillStart(); return false;
    case 73: state = u->RTFindRangeFillTerrain(); return false;
    case 74: state = u->RTFindRangeFillUnits(); return false;
    case 76: state = u->RTFindAttackRangeMap(DangerOf(g), UnitsOf(g)); return false;
    case 77: state = u->RTFindRangeMap(DangerOf(g), UnitsOf(g)); return false;
    case 79: state = u->RTWaitStartUnitAction(); return false;
    case 80: state = u->RTWaitEndUnitAction(); return false;
    case 81:
      LogTai("\n\t\t\t\t\tWaitEndActionExecution ( %s )", NameOf(u));
      // A nonzero rt_action is the follow-up that StepExecuteAction left for itself, so 52 runs
      // again; 0 ends the unit's sequence.
      state = u->rt_action != 0 ? 52 : stateStack->Pop();
      return false;
    case 82: StepInterception(); return false;
    default:
      // 50, 53 and the rest of the attack chain, 75: no step.
      StepUnknownState();
      return false;
  }
}

// Carries out rt_action and leaves the next one in the same field: a move with attack goes from 3
// to 5, a move with special action from 4 to 6, and 0 ends the chain. Unless an operation returns
// another state, 79 waits for the action.
void AIT::StepExecuteAction(UnitBase* u) {
  const EntityProps& p = u->props;
  // The scarcer of the two supplies decides: 25 action points at 10 each allow 2 attacks, 30
  // energy at 10 each allow 3, so the result is 2. A cost of 0 gives no attacks and avoids a
  // division by zero.
  const int attacks =
      p.ap_per_attack == 0 || p.energy_per_attack == 0 ? 0 : std::min(p.ap / p.ap_per_attack, p.energy / p.energy_per_attack);
  TAIUnitList* targets = u->targets.get();
  int next = 79;
  switch (u->rt_action) {
    case 0: TAICommandState::Clear(p.owner); break;
    case 2:
      LogTai(" move ");
      u->rt_action = 0;
      next = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
      break;
    case 3:
      if (Entity* first = targets && targets->Count() ? targets->Get(0) : nullptr) {
        LogTai(" move_attack on %s", NameOf(first));
        u->rt_action = 5;
        next = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
      } else {
        LogTai("attack on nonexist target");
        u->rt_action = 0;
      }
      break;
    case 4:
      LogTai(" move_spec ");
      TAICommandState::Clear(p.owner);
      u->rt_action = 6;
      next = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
      break;
    case 5:
      LogTai("\n attacks_count %s = %d", NameOf(u), attacks);
      if (targets && targets->Count() > 0 && attacks > 0) {
        // Targets destroyed since the choice was made leave empty entries at the front, which have
        // to go before the first one is used.
        while (targets->Count() > 0 && !targets->Get(0)) {
          LogTai("\n  enemy from target list doesn't exist ");
          targets->RemoveAt(0);
        }
        if (targets->Count() == 0) {
          LogTai("\n  no enemy from target list exist ");
          u->rt_action = 0;
          state = 80;
          return;
        }
        Entity* target = targets->Get(0);
        // The value beside a target is the number of attacks still planned on it. With 2, two
        // visits fire and store 1 and then 0, and the third removes the target so that the next
        // one comes first.
        const int32_t left = targets->GetValue(0);
        LogTai("\n  attack on %s, remainig attacks : %d", NameOf(target), left - 1);
        if (left > 0) {
          targets->SetValue(0, left - 1);
          next = u->RTCommandAttack(target);
        } else {
          targets->RemoveAt(0);
        }
      } else {
        u->rt_action = 0;
      }
      break;
    case 6:
      LogTai(" spec ");
      TAICommandState::Clear(p.owner);
      u->rt_action = u->RTCommandSpecial() ? 6 : 0;
      break;
    default: u->rt_action = 0; break;
  }
  state = next;
}

// Runs when an enemy interrupts a unit's move. The popped return state tells which sequence was
// cut short and so whether it goes on or the group starts over.
void AIT::StepInterception() {
  LogTai("\n\t\t\tWSUnitEnemyInterceptionExecution");
  const int32_t r = stateStack->Pop();
  TAIGroup* g = currentGroup;
  Entity* working = Find(workingUnitId);
  TAIGroup* link = working && player < kEntityPlayers ? working->props.ai_groups[player] : nullptr;
  if (link && link->status == TAIGroup::CONVOY) {
    // For a convoy returning to 39 the cursor goes back one place, so that state 35 handles the
    // interrupted unit again; other convoy sequences resume where they were.
    if (r == 39) {
      if (groupUnitCursor > 0) --groupUnitCursor;
      state = 35;
    } else {
      state = r;
    }
    return;
  }
  // 15 is on top of the stack while a move ordered by state 17 is running, so this is a moving
  // group that was stopped.
  if (r == 15 && g) {
    LogTai(" -->Moving group was interupted by enemy group");
    if (g->status == TAIGroup::BUILDING || g->status == TAIGroup::DAMAGED || g->status == TAIGroup::CONVOY) {
      state = 15;
      return;
    }
    UnitBase* u = FindUnit(lowLevelUnitId);
    Entity* interceptor = u ? Find(static_cast<uint32_t>(u->interceptor_id)) : nullptr;
    // Cleared once read, so the same contact is not answered a second time.
    if (u) u->interceptor_id = 0;
    TAIGroup* enemy = interceptor && player < kEntityPlayers ? interceptor->props.ai_groups[player] : nullptr;
    if (enemy && !enemy->IsOwn() && IsEnemyGroupListed(enemy) && CanFight(g, enemy) &&
        GroupDistance(g, enemy) <= kInterceptReach) {
      LogTai("\n\t\t\t\tStart attack enemy group : %u", enemy->serial);
      StartAttack(g, enemy, 0);
    }
  }
  // Whether or not an attack was started, the group is dispatched again from its first unit, by
  // the status it has now.
  groupUnitCursor = 0;
  state = 14;
}
