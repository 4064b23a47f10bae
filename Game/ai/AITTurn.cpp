// The tactical AI's turn cycle: the mission start that builds its picture of the world, the turn
// start that renews it and gives the turn's commands, the turn close, and the attack order table
// shared by all computer players.
#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "ai/AIT.h"
#include "ai/AITSettings.h"
#include "ai/TAIGroupPath.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "units/PathSearch.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeAlligator = 1, kTypeCrux = 9, kTypeCreator = 10, kTypeExterminator = 13, kTypeSpider = 36;

AttackOrderTable& TheTable() {
  static AttackOrderTable table;
  return table;
}

bool Dying(const Entity* e) { return e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }
bool IsUnitEntity(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT; }
bool IsBuildingEntity(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING; }

// The next entity is read before the call, so the function may take the current one out of the
// player's list. It must not remove the one after it.
template <typename F>
void ForEachOwn(int player, F f) {
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e;) {
    Entity* next = e->next;
    f(e);
    e = next;
  }
}

void ResetUnitCursors(Entity* e) {
  if (!e->IsUnit()) return;
  auto* u = static_cast<UnitBase*>(e);
  u->tai_last_path_point = 0;
  u->tai_path_advance = 0;
  u->tai_detour = false;
}

}  // namespace

// ---- The attack order table ----

int AttackOrderTable::EffectiveValue(const UnitTemplate* t, int targetClass) {
  // Strength times attacks per turn times an energy factor. Strength 10 with 100 action points at
  // 30 per attack gives 3 attacks; energy 40 at 4 per attack gives min(15, 10) / 4 = 2, so the
  // value is 10 * 3 * 2 = 60.
  const int attack = t->attack_strength[targetClass];
  if (t->type_id == kTypeExterminator) return attack;
  const int apAttack = t->action_points[2], accAttack = t->energy_attack;
  int perTurn = apAttack > 0 ? t->action_points[0] / apAttack : 0;
  if (perTurn == 0) perTurn = 1;
  // The cap of 15 holds the energy factor to 3 at most. Both factors are lifted to at least 1, so
  // a unit short of points or energy still counts with its bare strength.
  int byEnergy = accAttack > 0 ? std::min(15, t->energy_acc / accAttack) / 4 : 0;
  if (byEnergy == 0) byEnergy = 1;
  return attack * perTurn * byEnergy;
}

// Ranks the unit types separately for each target class, the strongest in row 0. A type appears at
// most once per column, and types with no strength against the class are left out. Rows beyond the
// last candidate hold null and 0, so readers must check for null.
void AttackOrderTable::Build(const UnitTemplate* const byType[kTypes]) {
  for (int c = 0; c < kColumns; ++c) {
    bool used[kTypes] = {};
    for (int row = 0; row < kRows; ++row) {
      int best = -1, bestValue = 0;
      for (int type = 0; type < kTypes; ++type) {
        const UnitTemplate* t = byType[type];
        if (!t || used[type] || t->attack_strength[c] == 0) continue;
        const int v = EffectiveValue(t, c);
        // The later type id wins a tie.
        if (best < 0 || v >= bestValue) {
          best = type;
          bestValue = v;
        }
      }
      rows[row][c] = best < 0 ? nullptr : byType[best];
      values[row][c] = best < 0 ? 0 : bestValue;
      if (best >= 0) used[best] = true;
    }
  }
  built = true;
}

void AttackOrderTable::Log() const {
  LogTai("\n Units Attacks Order : ");
  for (int row = 0; row < kRows; ++row) {
    std::string line = "\n";
    for (int c = 0; c < kColumns; ++c) {
      char entry[64];
      std::snprintf(entry, sizeof entry, " %-15s %4d ", rows[row][c] ? rows[row][c]->name.c_str() : "null", values[row][c]);
      line += entry;
    }
    LogTai("%s", line.c_str());
  }
}

AttackOrderTable& theAttackOrderTable() { return TheTable(); }

void AIT::BuildAttackOrderTable() {
  AttackOrderTable& table = TheTable();
  const UnitTemplate* byType[AttackOrderTable::kTypes] = {};
  for (int type = 0; type < AttackOrderTable::kTypes; ++type) {
    const UnitTemplate* t = FindUnitTemplateByType(type);
    byType[type] = t && t->kind == TEMPLATE_UNIT ? t : nullptr;
  }
  // Each computer player's mission start comes through here, but the shared table is built again
  // only when a template pointer differs. A template changed in place, at the same address,
  // doesn't count as a difference.
  if (table.built && std::equal(byType, byType + AttackOrderTable::kTypes, table.builtFrom)) return;
  table.Build(byType);
  std::copy(byType, byType + AttackOrderTable::kTypes, table.builtFrom);
  table.crux = FindUnitTemplateByType(kTypeCrux);
  table.spider = FindUnitTemplateByType(kTypeSpider);
  table.alligator = FindUnitTemplateByType(kTypeAlligator);
  table.Log();
}

// ---- Mission start ----

void AIT::StartMission() {
  // The order is fixed by what each step reads: ClassifyIsleClusters walks the records that
  // ScanIsleClusters files, and the group steps ask IsleExists, which needs the isle kinds from
  // the same scan.
  Reset();
  BuildAttackOrderTable();
  const AITSettings& s = theAITSettings();
  maxUnitCount = s.Get(player, AITSettings::kMaxUnitCount);
  minEnemyIsleUnitCount = s.Get(player, AITSettings::kMinEnemyIsleUnitCount);
  maxEnemyIsleUnitCount = s.Get(player, AITSettings::kMaxEnemyIsleUnitCount);
  maxAttackGroupSize = s.Get(player, AITSettings::kMaxAttackGroupSize);
  LogTai("\n Mission start of player %d", player);
  ScanIsleClusters();
  ClassifyIsleClusters();
  for (int i = 0; i < kIsles; ++i) {
    if (!IsleExists(i)) continue;
    FormInitialOwnGroups(i);
    FormInitialEnemyGroups(i);
    UpdateEnemyVisibility(i);
  }
  FormRemainingOwnGroups();
  FormRemainingEnemyGroups();
  for (int i = 0; i < kIsles; ++i)
    if (IsleExists(i)) SplitOutTransporters(i);
}

// ---- Turn start ----

void AIT::DropDestroyedEnemyGroups(int isle) {
  TAIGroupList& list = enemyGroups[isle];
  // Runs backwards so that a removal doesn't shift groups still to be visited. The index is
  // signed: an empty list starts at -1 and ends the loop at once.
  for (int i = list.Count() - 1; i >= 0; --i) {
    TAIGroup* g = list.Get(static_cast<uint16_t>(i));
    if (g->status != TAIGroup::ENEMY_DESTROYED && g->status != TAIGroup::DESTROYED) continue;
    list.RemoveAt(static_cast<uint16_t>(i));
    // The group is only set aside, not deleted, as other groups may still point at it.
    // FreeUnreferencedDroppedGroups deletes it once no link is left.
    droppedEnemyGroups.push_back(g);
  }
}

// Looks through the four group links of all own, enemy and dropped groups and at the AI's two
// current groups. A link from a group to itself doesn't count, but one from another dropped group
// does.
bool AIT::IsReferenced(const TAIGroup* group) const {
  auto refers = [group](const TAIGroup* g) {
    return g != group && (g->targetGroup == group || g->secondTargetGroup == group || g->attackerGroup == group ||
                          g->enemyGroup == group);
  };
  for (int i = 0; i < kIsles; ++i) {
    for (uint16_t k = 0; k < ownGroups[i].Count(); ++k)
      if (refers(ownGroups[i].Get(k))) return true;
    for (uint16_t k = 0; k < enemyGroups[i].Count(); ++k)
      if (refers(enemyGroups[i].Get(k))) return true;
  }
  for (const TAIGroup* g : droppedEnemyGroups)
    if (refers(g)) return true;
  return currentGroup == group || opponentGroup == group;
}

void AIT::FreeUnreferencedDroppedGroups() {
  // Collected first and deleted afterwards, so that no deletion happens while the list is being
  // walked. If dropped group A points at dropped group B, only A can go in this call; B has to
  // wait for a later one.
  std::vector<TAIGroup*> unused;
  for (TAIGroup* g : droppedEnemyGroups)
    if (!IsReferenced(g)) unused.push_back(g);
  for (TAIGroup* g : unused) DeleteGroup(g);
}

// Gathers the player's living units of move types 5 and 6 whose script is "mwu", in any letter
// case, into one convoy and plans its water path to the mission's target point. Creators are left
// out.
void AIT::FormFirstTurnConvoy() {
  std::vector<Entity*> found;
  ForEachOwn(player, [&](Entity* e) {
    if (!IsUnitEntity(e) || e->TypeId() == kTypeCreator || Dying(e) || !e->tmpl) return;
    if (e->tmpl->move_type != 5 && e->tmpl->move_type != 6) return;
    if (strcasecmp(e->props.ai_script.c_str(), "mwu") != 0) return;
    found.push_back(e);
  });
  if (found.empty()) return;
  for (Entity* e : found) {
    // Each unit leaves its former group first, or it would be listed in two groups at once.
    if (player < kEntityPlayers)
      if (TAIGroup* g = e->props.ai_groups[player]) g->RemoveUnit(e);
    SetRegistered(e, true);
  }
  // The last unit found stands for the whole convoy: its isle decides the list, and its square is
  // the start of the path.
  Entity* last = found.back();
  const int isle = GetEntityIsle(last);
  TAIGroup* convoy = NewGroup(isle);
  for (Entity* e : found) {
    convoy->AddUnit(e);
    convoy->startEnergy += e->props.health_max;
    ResetUnitCursors(e);
  }
  convoy->status = TAIGroup::CONVOY;
  convoy->homeCell = FindGroupHomeCell(convoy);
  convoy->pathPoint = convoy->nextPathPoint = 0;
  convoy->UpdateGroupType();
  // Without a valid isle there is no list to hold the convoy, so it is dissolved again before
  // anything refers to it.
  if (isle < 0 || isle >= kIsles) {
    DissolveGroup(convoy);
    return;
  }
  ownGroups[isle].InsertByPriority(convoy);
  int sx, sy;
  unsigned tx = 0, ty = 0;
  const GameStateStruct& gs = theGameStateStruct();
  if (theGrid && EntityGridCell(last, &sx, &sy)) {
    theGrid->world_to_grid(static_cast<int>(gs.moveUnitsTarget[0]), static_cast<int>(gs.moveUnitsTarget[2]), &tx, &ty);
    convoy->path = thePathSearch().FindWaterPath(sx, sy, static_cast<int>(tx), static_cast<int>(ty));
  }
  convoy->flags |= TAIGroup::MOVING;
  LogTai("\n First turn convoy : group %u with %d units", convoy->serial, static_cast<int>(found.size()));
}

// Works in two parts: units of this isle's land groups leave the buildings they sit in, then units
// without a group leave the units that carry them. The second part doesn't look at the isle, so it
// covers all of the player's entities on every call.
void AIT::SendFreeLandGroupsOut(int isle) {
  TAIGroupList& list = ownGroups[isle];
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* g = list.Get(i);
    g->UpdateGroupType();
    // Groups that are still growing or bound for another isle stay inside.
    if (g->GroupType() != TAIGroup::TYPE_LAND || g->status == TAIGroup::GROWING || g->status == TAIGroup::INTER_ISLE)
      continue;
    for (uint16_t k = 0; k < g->units->Count(); ++k) {
      Entity* u = g->units->Get(k);
      Entity* carrier = u ? u->Carrier() : nullptr;
      if (carrier && IsBuildingEntity(carrier)) theGameServer().SendEntityOut(carrier, u->props.id);
    }
  }
  std::vector<Entity*> carried;
  ForEachOwn(player, [&](Entity* e) {
    if (IsRegistered(e)) return;
    Entity* carrier = e->Carrier();
    // A carrier that is itself being carried is passed over, since its cargo would not come out
    // into the open.
    if (!carrier || !IsUnitEntity(carrier) || carrier->Carrier()) return;
    const int t = carrier->TypeId();
    if (t == kTypeAlligator || t == kTypeCrux || t == kTypeSpider) return;
    carried.push_back(e);
  });
  // Sending out starts only after the walk over the entity list. The carrier is asked for again
  // because an earlier release may have changed it, and a unit joins a group only if it really got
  // out.
  for (Entity* e : carried) {
    Entity* carrier = e->Carrier();
    if (!carrier) continue;
    theGameServer().SendEntityOut(carrier, e->props.id);
    if (!e->Carrier()) AssignUnitToGroup(e);
  }
}

// Renews the picture of the enemy before it gives any orders: sight, dropped groups and visibility
// come first, then reactions of the own groups, then production and new commands. Commands given
// earlier would rest on last turn's groups.
void AIT::StartTurn() {
  LogTai("\n Turn start of player %d", player);
  stateStack->Clear();
  // Dropped groups of earlier turns that nothing points at any more.
  FreeUnreferencedDroppedGroups();
  RegisterEnemyBuildings();
  const GameStateStruct& gs = theGameStateStruct();
  // The flag stays set until a turn start finds the marker, so the convoy forms once, and not
  // necessarily on the first turn.
  if (gs.moveUnitsMarkerSet && firstTurn) {
    firstTurn = false;
    FormFirstTurnConvoy();
  }
  RefreshSight();
  for (int i = 0; i < kIsles; ++i)
    if (IsleExists(i)) DropDestroyedEnemyGroups(i);
  ReorganizeEnemyGroups();
  for (int i = 0; i < kIsles; ++i) UpdateEnemyVisibility(i);
  for (int i = 0; i < kIsles; ++i) {
    for (uint16_t k = 0; k < ownGroups[i].Count(); ++k) {
      TAIGroup* g = ownGroups[i].Get(k);
      // A convoy may still point at a group that has left the own lists. The link is cleared here,
      // before the later steps can follow it.
      if (g->status == TAIGroup::CONVOY && g->targetGroup && !IsOwnGroupListed(g->targetGroup)) g->targetGroup = nullptr;
    }
    DeployMobileHq(i);
  }
  for (int i = 0; i < kIsles; ++i) {
    // Works on a copy, as LookForEnemies may change the list. Contains is asked before the status
    // is read, so a group that has gone meanwhile is not touched.
    std::vector<TAIGroup*> groups;
    for (uint16_t k = 0; k < ownGroups[i].Count(); ++k) groups.push_back(ownGroups[i].Get(k));
    for (TAIGroup* g : groups)
      if (ownGroups[i].Contains(g) && g->status != TAIGroup::DESTROYED) LookForEnemies(g);
  }
  // A second round, for enemy groups that became destroyed while the own groups looked for
  // enemies.
  for (int i = 0; i < kIsles; ++i) DropDestroyedEnemyGroups(i);
  GroupNewUnits();
  CountUnits();
  RequestProduction();
  for (int i = 0; i < kIsles; ++i) {
    LogTai("\n NewCommandGrowing isle = %d", i);
    NewCommandGrowing(i);
    LogTai("\n Send land free groups out of building");
    SendFreeLandGroupsOut(i);
  }
  LogTai("\n NewGroupCommand isles = ");
  for (int i = 0; i < kIsles; ++i) {
    if (!IsleExists(i)) continue;
    LogTai("\n NewGroupCommand isles = %d", i);
    NewGroupCommand(i);
  }
  state = 1;
}

// ---- Turn close ----

void AIT::CloseTurn() {
  LogTai("\n ************************** ");
  LogTai("\n    Close turn start");
  LogTai("\n ************************** ");
  for (int i = 0; i < kIsles; ++i) {
    for (uint16_t k = 0; k < ownGroups[i].Count(); ++k) ownGroups[i].Get(k)->ResetTurnMarks();
    TAIBuildingList& own = ownBuildings[i];
    // Backwards again, so that removing a building whose entity is gone doesn't make the loop skip
    // its neighbour.
    for (int k = own.Count() - 1; k >= 0; --k)
      if (!own.Get(static_cast<uint16_t>(k))->GetEntity()) own.RemoveAt(static_cast<uint16_t>(k));
  }
  for (auto& isle : clusters)
    for (auto& column : isle)
      for (TAIIsleCluster& r : column)
        if (r.cluster) ++r.turnCount;
  LogTai("\n ************************** ");
  LogTai("\n    Close turn end");
  LogTai("\n ************************** ");
  state = 1;
}
