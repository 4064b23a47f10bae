// Group formation: own units into own groups, enemy units into enemy groups, buildings into the
// building lists; at mission start from scratch, at turn start for what is new, and the sight of
// groups and buildings that tells which enemy groups the AI still sees.
#include <algorithm>
#include <vector>

#include "ai/AIT.h"
#include "ai/TAIGroupPath.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/UnitKlaywor.h"

namespace {

// Stands for "no isle". Callers detect it with isle >= kIsles, so it must never fall inside the
// range of real isle indices.
constexpr int kNoAiIsle = 99;
constexpr int kTypeAlligator = 1, kTypeAnt = 2, kTypeCrux = 9, kTypeCreator = 10, kTypeKlaywor = 21,
              kTypeMagpie = 23, kTypeSpider = 36, kTypeHQEconomy = 62, kTypeHQMilitary = 68;
constexpr int kEnemyPlayerLimit = 10;  // the neutral player and the markers are nobody's enemy

// Counts an entity as gone as soon as destruction starts or is_dead is set, even though it is
// still linked in its player's entity list.
bool Dying(const Entity* e) { return e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }
bool IsUnit(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT; }
bool IsBuilding(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING; }
int UnitType(const Entity* e) { return e->tmpl ? e->tmpl->unit_type : 0; }
int MoveType(const Entity* e) { return e->tmpl ? e->tmpl->move_type : 0; }
// Goes by move_type, whereas CanGroupTogether decides water by unit_type. The two tests are
// separate, so a change to one does not carry over to the other.
bool IsWater(const Entity* e) { return MoveType(e) == 5 || MoveType(e) == 6; }
bool IsAir(const Entity* e) { return UnitType(e) == UNIT_AIR; }
bool IsTransporter(const Entity* e) {
  const int t = e->TypeId();
  return t == kTypeAlligator || t == kTypeCrux || t == kTypeSpider;
}
bool InUnit(const Entity* e) {
  const Entity* c = e->Carrier();
  return c && IsUnit(c);
}
bool InBuilding(const Entity* e) {
  const Entity* c = e->Carrier();
  return c && IsBuilding(c);
}
bool KlayworWithHq(const Entity* e) {
  if (e->TypeId() != kTypeKlaywor) return false;
  const auto* k = dynamic_cast<const UnitKlaywor*>(e);
  return k && k->inside_type == kTypeHQMilitary;
}
// An empty transporter has cargo_free equal to cargo_capacity, so any difference means that
// something is loaded.
bool HasCargo(const Entity* e) { return e->props.cargo_free != e->props.cargo_capacity; }

// Returns null when the entity has no grid cell or a negative one. The sign test has to come
// before the casts, as a negative index would turn into a huge unsigned one.
GridCluster* ClusterUnder(const Entity* e) {
  int gx, gy;
  if (!EntityGridCell(e, &gx, &gy) || gx < 0 || gy < 0) return nullptr;
  return theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
}

// Walks the player's linked entity list. A player without a record simply gives no calls.
template <typename F>
void ForEachEntity(int player, F f) {
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e;) {
    // The successor is read before the callback runs, so f may unlink the entity it is given
    // without breaking the walk.
    Entity* next = e->next;
    f(e);
    e = next;
  }
}

const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }
int IdOf(const Entity* e) { return static_cast<int>(e->props.id); }

}  // namespace

// ---- Lookups ----

TAIIsleCluster* AIT::FindNearestClusterRecord(int gx, int gy) {
  // Scans the cluster records of all isles. It returns null only when no record has a cluster;
  // otherwise even a cell far outside the clusters gets a record.
  TAIIsleCluster* best = nullptr;
  int64_t bestDistance = 0;
  for (int i = 0; i < kIsles; ++i)
    for (auto& column : clusters[i])
      for (TAIIsleCluster& r : column) {
        if (!r.cluster) continue;
        const int64_t ox = r.cluster->origin_x, oy = r.cluster->origin_y;
        // Inside the cluster is an exact hit.
        if (gx >= ox && gx < ox + 64 && gy >= oy && gy < oy + 64) return &r;
        // Squared distance to the cluster's origin corner, not its centre. With origins (0,0) and
        // (64,0), cell (130,10) lies in neither; it scores 17000 against 66*66 + 10*10 = 4456, so
        // the second wins. On a tie the record found first stays.
        const int64_t d = (gx - ox) * (gx - ox) + (gy - oy) * (gy - oy);
        if (!best || d < bestDistance) {
          best = &r;
          bestDistance = d;
        }
      }
  return best;
}

// The first unit stands for the whole group: its cell alone decides the home record, however far
// the others have spread.
TAIIsleCluster* AIT::FindGroupHomeCell(const TAIGroup* group) {
  int gx, gy;
  if (!group || !EntityGridCell(group->FirstUnit(), &gx, &gy)) return nullptr;
  return FindNearestClusterRecord(gx, gy);
}

int AIT::IsleOfRecord(const TAIIsleCluster* record) const {
  // The isle is worked out from the record's address, which relies on clusters being one
  // contiguous array ordered by isle first. With N records per isle, the record at offset 2*N + 5
  // gives isle 2. A null pointer or one outside the array gives kNoAiIsle.
  const TAIIsleCluster* base = &clusters[0][0][0];
  if (!record || record < base || record >= base + kIsles * kIsleClusters * kIsleClusters) return kNoAiIsle;
  return static_cast<int>((record - base) / (kIsleClusters * kIsleClusters));
}

int AIT::IsleOfGroup(const TAIGroup* group) const {
  for (int i = 0; i < kIsles; ++i)
    if (ownGroups[i].Contains(group) || enemyGroups[i].Contains(group)) return i;
  return kNoAiIsle;
}

// A null entity or one without a grid cell gives kNoAiIsle, so callers can index by isle after a
// single range check.
int AIT::GetEntityIsle(const Entity* e) {
  int gx, gy;
  if (!e || !EntityGridCell(e, &gx, &gy)) return kNoAiIsle;
  return IsleAtCell(gx, gy);
}

// The grid's own isle_id has priority. Where the cluster is absent or its id is outside
// 0..kIsles-1, the isle of the nearest cluster record is used instead, so a valid result does not
// prove that the cell lies on that isle.
int AIT::IsleAtCell(int gx, int gy) {
  if (!theGrid) return kNoAiIsle;
  GridCluster* c = gx >= 0 && gy >= 0 ? theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy)) : nullptr;
  if (c && c->isle_id >= 0 && c->isle_id < kIsles) return c->isle_id;
  return IsleOfRecord(FindNearestClusterRecord(gx, gy));
}

// Not symmetric: only b is refused for being static, a Klaywor or not a unit, so pass the group's
// first unit as a and the newcomer as b. Land and air units may mix, as the last test only keeps
// water apart from the rest.
bool AIT::CanGroupTogether(const Entity* a, const Entity* b) {
  if (!a || !b || !IsUnit(b) || UnitType(b) == UNIT_STATIC || b->TypeId() == kTypeKlaywor) return false;
  const bool waterA = UnitType(a) == UNIT_WATER || UnitType(a) == UNIT_DEEP_WATER;
  const bool waterB = UnitType(b) == UNIT_WATER || UnitType(b) == UNIT_DEEP_WATER;
  return waterA == waterB;
}

bool AIT::CanJoinGroup(const TAIGroup* group, const Entity* unit) {
  return group && CanGroupTogether(group->FirstUnit(), unit);
}

// Units with cargo space fit with anything. Two units without it must both be carried or both be
// outside.
bool AIT::SameCarrierState(const Entity* a, const Entity* b) {
  if (a->props.cargo_capacity > 0 || b->props.cargo_capacity > 0) return true;
  return (a->Carrier() != nullptr) == (b->Carrier() != nullptr);
}

// The limit check also keeps callers that loop over player numbers away from the neutral player
// and the markers.
bool AIT::IsEnemyPlayer(int p) const {
  if (p < 0 || p >= kEnemyPlayerLimit || p == player) return false;
  int enemies[13];
  const int n = SightManager::Enemies(player, enemies);
  return std::find(enemies, enemies + n, p) != enemies + n;
}

// Each entity holds one bit per AI player, so several AIs can track the same entity independently;
// player 3 uses 0x0008. The bit covers both membership in a group and entry in a building list.
bool AIT::IsRegistered(const Entity* e) const {
  return player < kEntityPlayers && (e->props.ai_group_bits & (1u << player));
}

void AIT::SetRegistered(Entity* e, bool on) {
  // Players beyond the entity player slots have no bit. For them this does nothing and
  // IsRegistered stays false.
  if (player >= kEntityPlayers) return;
  if (on)
    e->props.ai_group_bits |= static_cast<uint16_t>(1u << player);
  else
    e->props.ai_group_bits &= static_cast<uint16_t>(~(1u << player));
}

bool AIT::VisibleToAlliance(const Entity* e) const {
  // Without an alliance mask the player's own bit is used. Seeing or hearing by any ally is
  // enough. A radar contact counts only if no ally has the deep radar bit set: with side 0110,
  // radar 0010 and deep radar 0100, the entity is not visible by radar.
  uint32_t side = SightManager::SideMask(player);
  if (!side && player < 32) side = 1u << player;
  const EntityProps& p = e->props;
  return ((p.seen_mask | p.heard_mask) & side) || ((p.radar_mask & side) && !(p.deep_radar_mask & side));
}

bool AIT::IsOwnGroupListed(const TAIGroup* group) const {
  for (const TAIGroupList& l : ownGroups)
    if (l.Contains(group)) return true;
  return false;
}

bool AIT::IsEnemyGroupListed(const TAIGroup* group) const {
  for (const TAIGroupList& l : enemyGroups)
    if (l.Contains(group)) return true;
  return false;
}

// ---- Group life ----

TAIGroup* AIT::NewGroup(int isle) {
  // Any isle outside the range, such as kNoAiIsle, gives a group with null list pointers, and the
  // caller must fill them in once the isle is known. The group is not put into a list here; that
  // is also left to the caller.
  const bool listed = isle >= 0 && isle < kIsles;
  auto* g = new TAIGroup(player, listed ? &ownGroups[isle] : nullptr, listed ? &enemyGroups[isle] : nullptr);
  g->serial = nextGroupSerial++;
  return g;
}

// Groups point at each other with raw pointers. This wipes every such link from the listed and
// dropped groups, from the AI's current pair and from the entities of all players, so that nothing
// points at the group once it is deleted.
void AIT::ClearGroupReferences(const TAIGroup* group) {
  auto clear = [group](TAIGroup* g) {
    if (g->targetGroup == group) g->targetGroup = nullptr;
    if (g->secondTargetGroup == group) g->secondTargetGroup = nullptr;
    if (g->attackerGroup == group) g->attackerGroup = nullptr;
    if (g->enemyGroup == group) g->enemyGroup = nullptr;
  };
  for (int i = 0; i < kIsles; ++i) {
    for (uint16_t k = 0; k < ownGroups[i].Count(); ++k) clear(ownGroups[i].Get(k));
    for (uint16_t k = 0; k < enemyGroups[i].Count(); ++k) clear(enemyGroups[i].Get(k));
  }
  for (TAIGroup* g : droppedEnemyGroups) clear(g);
  if (currentGroup == group) currentGroup = nullptr;
  if (opponentGroup == group) opponentGroup = nullptr;
  if (player >= kEntityPlayers) return;
  for (int p = 0; p < kEntityPlayers; ++p)
    ForEachEntity(p, [this, group](Entity* e) {
      if (e->props.ai_groups[player] == group) e->props.ai_groups[player] = nullptr;
    });
}

void AIT::DeleteGroup(TAIGroup* group) {
  if (!group) return;
  // The group leaves the lists first, so ClearGroupReferences no longer visits it. It is still
  // used below, so it must outlive these Remove calls.
  for (int i = 0; i < kIsles; ++i) {
    ownGroups[i].Remove(group, false);
    enemyGroups[i].Remove(group, false);
  }
  droppedEnemyGroups.erase(std::remove(droppedEnemyGroups.begin(), droppedEnemyGroups.end(), group),
                           droppedEnemyGroups.end());
  // The units' links and bits go with the group's destructor; a unit that another group of the
  // player links keeps its bit.
  for (uint16_t u = 0; u < group->units->Count(); ++u)
    if (Entity* e = group->units->Get(u); e && e->props.ai_groups[player] == group) SetRegistered(e, false);
  // Must come after the bits are cleared: the loop above recognises the group's units by their
  // ai_groups link, and this call sets those links to null.
  ClearGroupReferences(group);
  delete group;
}

// The units let go at once, so that the next regrouping sees them as new.
void AIT::DissolveGroup(TAIGroup* group) { DeleteGroup(group); }

// ---- Own groups ----

void AIT::GatherOwn(TAIGroup* group, Entity* first, bool ignoreCarrierState) {
  // At most one ant and one magpie per group. The counters start at 1 if the first unit is of that
  // type. The post-increment below lets a candidate in only while the count is 0, so an ant
  // starting the group keeps all others out, while a tank-like starter still gets one.
  int ants = first->TypeId() == kTypeAnt, magpies = first->TypeId() == kTypeMagpie;
  ForEachEntity(player, [&](Entity* o) {
    if (o == first || !IsUnit(o) || Dying(o) || InUnit(o) || IsRegistered(o) || o->TypeId() == kTypeCreator) return;
    if (!CanGroupTogether(first, o) || (!ignoreCarrierState && !SameCarrierState(first, o))) return;
    // Distance is measured from the first unit, not from the nearest member, so a group cannot
    // grow along a chain of units.
    if (ScaledDistance(first, o) >= kOwnGatherDistance) return;
    if (o->TypeId() == kTypeAnt && ants++) return;
    if (o->TypeId() == kTypeMagpie && magpies++) return;
    group->AddUnit(o);
    // Marked at once, so that later scans and the callers' loops pass over the unit.
    SetRegistered(o, true);
  });
}

TAIGroup* AIT::StartOwnGroup(Entity* unit, TAIIsleCluster* home, int isle, bool isleIndependent) {
  // The isle must already be valid, because it indexes ownGroups unchecked below.
  TAIGroup* g = NewGroup(isle);
  g->AddUnit(unit);
  SetRegistered(unit, true);
  // A Klaywor always starts alone; CanGroupTogether also keeps it from being gathered by others.
  if (unit->TypeId() != kTypeKlaywor) GatherOwn(g, unit, false);
  // Sums maximum health, not current health, so a damaged unit counts in full. It has to follow
  // the gathering.
  for (uint16_t i = 0; i < g->units->Count(); ++i)
    if (Entity* e = g->units->Get(i)) g->startEnergy += e->props.health_max;
  // A unit still inside a building makes the group GROWING. With isleIndependent set, a unit with
  // cargo space is exempt and goes on to the other status rules.
  const bool growing = InBuilding(unit) && (!isleIndependent || unit->props.cargo_capacity <= 0);
  // The first match wins: GROWING, then a non-zero ai_order taken over as the status number, then
  // the special roles. Those need a group of one: a lone ant outside a building with ai_order 0
  // gets REPAIR, but with one neighbour gathered the group stays FREE.
  uint8_t status = TAIGroup::FREE;
  if (growing)
    status = TAIGroup::GROWING;
  else if (unit->props.ai_order != 0)
    status = static_cast<uint8_t>(unit->props.ai_order);
  else if (g->units->Count() == 1 && unit->TypeId() == kTypeAnt)
    status = TAIGroup::REPAIR;
  else if (g->units->Count() == 1 && unit->TypeId() == kTypeKlaywor)
    status = TAIGroup::BUILDING;
  else if (g->units->Count() == 1 && unit->TypeId() == kTypeMagpie)
    status = TAIGroup::COLLECT;
  g->status = status;
  g->homeCell = home;
  ownGroups[isle].Push(g);
  g->UpdateGroupType();
  return g;
}

void AIT::FormInitialOwnGroups(int isle) {
  if (!IsleExists(isle)) return;
  while (ownGroups[isle].Count()) DeleteGroup(ownGroups[isle].Get(0));
  // The cluster of each entity is looked up once here, since the list is then compared with every
  // record of the isle.
  std::vector<std::pair<Entity*, GridCluster*>> own;
  ForEachEntity(player, [&](Entity* e) { own.emplace_back(e, ClusterUnder(e)); });
  // Units are only collected during the scan and grouped afterwards, when the isle's buildings and
  // static units are already registered and cannot be gathered.
  std::vector<std::pair<Entity*, TAIIsleCluster*>> collected;
  for (auto& column : clusters[isle])
    for (TAIIsleCluster& record : column) {
      if (!record.cluster) continue;
      for (auto& [e, c] : own) {
        if (c != record.cluster || InUnit(e) || (KlayworWithHq(e) && e->Carrier()) || IsRegistered(e) || Dying(e))
          continue;
        // Static units are kept with the buildings, since they never join a group.
        if (IsBuilding(e) || (IsUnit(e) && UnitType(e) == UNIT_STATIC)) {
          ownBuildings[isle].AddBuilding(e, &record);
          SetRegistered(e, true);
        } else if (IsUnit(e)) {
          collected.emplace_back(e, &record);
        }
      }
    }
  // An earlier group in this loop may have gathered the unit already, hence the repeated test.
  for (auto& [e, record] : collected)
    if (!IsRegistered(e)) StartOwnGroup(e, record, isle, false);
}

// Picks up what the pass over the clusters missed. The home is the nearest record instead of an
// exact cluster match, so a unit that stands off the recorded clusters still gets an isle.
void AIT::FormRemainingOwnGroups() {
  ForEachEntity(player, [&](Entity* e) {
    if (!IsUnit(e) || UnitType(e) == UNIT_STATIC || Dying(e) || InUnit(e) || IsRegistered(e)) return;
    if (KlayworWithHq(e) && e->Carrier()) return;
    int gx, gy;
    if (!EntityGridCell(e, &gx, &gy)) return;
    TAIIsleCluster* home = FindNearestClusterRecord(gx, gy);
    const int isle = IsleOfRecord(home);
    if (isle >= kIsles) return;
    StartOwnGroup(e, home, isle, true);
  });
}

void AIT::SplitOutTransporters(int isle) {
  if (!IsleExists(isle)) return;
  TAIGroupList& list = ownGroups[isle];
  std::vector<TAIGroup*> created;
  // The count is fixed beforehand because new convoys are pushed to the same list and must not be
  // scanned as source groups.
  const uint16_t existing = list.Count();
  for (uint16_t i = 0; i < existing; ++i) {
    TAIGroup* g = list.Get(i);
    if (g->status == TAIGroup::CONVOY) continue;
    // Backwards, so that removing a unit does not shift the ones still to be examined.
    for (int k = g->units->Count() - 1; k >= 0; --k) {
      Entity* u = g->units->Get(static_cast<uint16_t>(k));
      if (!u || !IsTransporter(u)) continue;
      g->RemoveUnitAt(static_cast<uint16_t>(k));
      TAIGroup* into = nullptr;
      // Only convoys made during this call are considered; those that existed before take no new
      // transporters here.
      for (TAIGroup* c : created)
        if (ScaledDistance(c->FirstUnit(), u) < kOwnGatherDistance && CanJoinGroup(c, u)) {
          into = c;
          break;
        }
      if (into) {
        into->AddUnit(u);
        into->startEnergy += u->props.health_max;
        continue;
      }
      TAIGroup* convoy = NewGroup(isle);
      convoy->AddUnit(u);
      convoy->startEnergy = u->props.health_max;
      convoy->status = TAIGroup::CONVOY;
      convoy->homeCell = FindGroupHomeCell(convoy);
      convoy->UpdateGroupType();
      list.Push(convoy);
      created.push_back(convoy);
    }
  }
  // Covers old and new convoys alike. The flag is only ever raised here, never reset when the
  // cargo is gone.
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* g = list.Get(i);
    if (g->status != TAIGroup::CONVOY) continue;
    for (uint16_t k = 0; k < g->units->Count(); ++k)
      if (Entity* u = g->units->Get(k); u && HasCargo(u)) g->hasCargo = true;
  }
}

void AIT::AssignUnitToGroup(Entity* unit) {
  // GetEntityIsle turns a null unit into kNoAiIsle, so it can run ahead of the null test.
  const int isle = GetEntityIsle(unit);
  if (!unit || isle < 0 || isle >= kIsles) return;
  TAIGroupList& list = ownGroups[isle];
  for (uint16_t i = 0; i < list.Count(); ++i)
    if (list.Get(i)->units->Contains(unit)) return;
  bool joined = false;
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* g = list.Get(i);
    if (ScaledDistance(g->FirstUnit(), unit) >= kOwnGatherDistance || !g->CanAcceptUnit(unit)) continue;
    g->AddUnit(unit);
    joined = true;
  }
  if (joined) return;
  TAIGroup* g = NewGroup(isle);
  g->AddUnit(unit);
  g->startEnergy = unit->props.health_max;
  g->status = TAIGroup::FREE;
  g->homeCell = FindGroupHomeCell(g);
  g->UpdateGroupType();
  list.Push(g);
}

void AIT::GroupNewUnits() {
  // Tested twice per unit: once to collect the candidates and again when its turn comes or another
  // unit gathers it.
  auto eligible = [this](const Entity* e) {
    const int t = e->TypeId();
    return !IsRegistered(e) && IsUnit(e) && t != kTypeCreator && t != 45 && t != 46 && t != 80 && !Dying(e) &&
           !InUnit(e) && !KlayworWithHq(e);
  };
  // The five kinds of spawned units that gather: air or water with and without cargo space, land.
  auto kind = [](const Entity* e) {
    const bool cap = e->props.cargo_capacity > 0;
    if (IsAir(e)) return cap ? 0 : 1;
    if (IsWater(e)) return cap ? 2 : 3;
    // Land units share one kind whether or not they have cargo space.
    return 4;
  };
  // Final step for a new group: finds its home and isle, sets the list pointers, which are null if
  // it was created without a valid isle, and lists it. If there is no home it deletes the group
  // and returns false, after which g must not be touched.
  auto place = [this](TAIGroup* g) {
    g->homeCell = FindGroupHomeCell(g);
    const int isle = GetEntityIsle(g->FirstUnit());
    if (!g->homeCell || isle >= kIsles) {
      DissolveGroup(g);
      return false;
    }
    g->ownList = &ownGroups[isle];
    g->enemyList = &enemyGroups[isle];
    g->UpdateGroupType();
    ownGroups[isle].Push(g);
    return true;
  };
  std::vector<Entity*> candidates;
  ForEachEntity(player, [&](Entity* e) {
    if (eligible(e)) candidates.push_back(e);
  });
  for (Entity* unit : candidates) {
    if (!eligible(unit)) continue;  // gathered meanwhile
    // An air unit inside a carrier is sent out first, so that the isle below is read from its
    // position afterwards. Carriers that are units were already ruled out by eligible.
    if (IsAir(unit))
      if (Entity* carrier = unit->Carrier()) theGameServer().SendEntityOut(carrier, unit->props.id);
    const int isle = GetEntityIsle(unit);
    if (unit->props.ai_order == 4) {
      const int k = kind(unit);
      TAIGroup* g = NewGroup(isle);
      g->AddUnit(unit);
      g->status = TAIGroup::FREE;
      // This 4 is the land kind returned by kind, not the ai_order value tested above. Kinds 0 and
      // 2, with cargo space, become convoys; kinds 1 and 3 stay FREE.
      if (k == 4) g->status = LandWarStatus(isle);
      else if (k == 0 || k == 2) g->status = TAIGroup::CONVOY;
      // Only other candidates with the same order and kind are gathered, unlike the wider scan for
      // GROWING groups below.
      for (Entity* o : candidates)
        if (o != unit && eligible(o) && o->props.ai_order == 4 && kind(o) == k &&
            ScaledDistance(unit, o) < kOwnGatherDistance)
          g->AddUnit(o);
      for (uint16_t i = 0; i < g->units->Count(); ++i)
        if (Entity* e = g->units->Get(i)) {
          g->startEnergy += e->props.health_max;
          if (g->status == TAIGroup::CONVOY && HasCargo(e)) g->hasCargo = true;
        }
      place(g);
    } else if (unit->props.ai_order == 0) {
      bool joined = false;
      // Only GROWING groups on the same isle take the unit in; a group that already has another
      // task is left as it is.
      if (isle < kIsles)
        for (uint16_t i = 0; i < ownGroups[isle].Count(); ++i) {
          TAIGroup* g = ownGroups[isle].Get(i);
          if (g->status != TAIGroup::GROWING || ScaledDistance(g->FirstUnit(), unit) >= kOwnGatherDistance ||
              !g->CanAcceptUnit(unit))
            continue;
          g->AddUnit(unit);
          joined = true;
        }
      bool convoy = false;
      if (IsTransporter(unit)) {
        int convoys = 0;
        // The convoy limit holds for all isles together, not per isle.
        for (const TAIGroupList& l : ownGroups)
          for (uint16_t i = 0; i < l.Count(); ++i) convoys += l.Get(i)->status == TAIGroup::CONVOY;
        if (convoys < kMaxConvoyGroups) {
          TAIGroup* g = NewGroup(isle);
          g->AddUnit(unit);
          g->startEnergy = unit->props.health_max;
          g->status = TAIGroup::CONVOY;
          g->hasCargo = HasCargo(unit);
          convoy = place(g);
        }
      }
      if (joined || convoy) continue;
      TAIGroup* g = NewGroup(isle);
      g->AddUnit(unit);
      g->status = TAIGroup::GROWING;
      const int air = IsAir(unit), water = IsWater(unit);
      // Scans all of the player's units instead of the candidates, so units with any ai_order can
      // join. Air must match air and water must match water.
      ForEachEntity(player, [&](Entity* o) {
        if (o == unit || IsRegistered(o) || !IsUnit(o) || Dying(o)) return;
        const int t = o->TypeId();
        if (t == kTypeCreator || t == 45 || t == 46 || t == 80 || t == kTypeHQEconomy || t == kTypeHQMilitary) return;
        if (IsAir(o) != air || IsWater(o) != water) return;
        if (ScaledDistance(unit, o) < kOwnGatherDistance) g->AddUnit(o);
      });
      for (uint16_t i = 0; i < g->units->Count(); ++i)
        if (Entity* e = g->units->Get(i)) g->startEnergy += e->props.health_max;
      place(g);
    }
  }
}

// ---- Enemy groups ----

TAIGroup* AIT::StartEnemyGroup(Entity* unit, TAIIsleCluster* home, int isle, bool sameIsle) {
  // One enemy group may mix units of several enemy players, and land, air and water units, as
  // nothing but distance and isle is compared. The isle must be valid, since it indexes
  // enemyGroups below.
  TAIGroup* g = NewGroup(isle);
  g->AddUnit(unit);
  for (int p = 0; p < kEnemyPlayerLimit; ++p) {
    if (!IsEnemyPlayer(p)) continue;
    ForEachEntity(p, [&](Entity* o) {
      if (o == unit || !IsUnit(o) || Dying(o) || o->TypeId() == kTypeCreator || IsRegistered(o)) return;
      if (sameIsle && GetEntityIsle(o) != isle) return;
      if (ScaledDistance(unit, o) < kEnemyGatherDistance) g->AddUnit(o);
    });
  }
  g->status = TAIGroup::ENEMY_NO_OPPONENT;
  g->homeCell = home;
  g->UpdateGroupType();
  enemyGroups[isle].Push(g);
  return g;
}

void AIT::FormInitialEnemyGroups(int isle) {
  if (!IsleExists(isle)) return;
  while (enemyGroups[isle].Count()) DeleteGroup(enemyGroups[isle].Get(0));
  std::vector<std::pair<Entity*, GridCluster*>> theirs;
  for (int p = 0; p < kEnemyPlayerLimit; ++p)
    if (IsEnemyPlayer(p)) ForEachEntity(p, [&](Entity* e) { theirs.emplace_back(e, ClusterUnder(e)); });
  // Same two steps as for the own side: buildings are registered during the scan, units grouped
  // after it. Here static units count as units and end up in groups, and carried units are not
  // left out.
  std::vector<std::pair<Entity*, TAIIsleCluster*>> collected;
  for (auto& column : clusters[isle])
    for (TAIIsleCluster& record : column) {
      if (!record.cluster) continue;
      for (auto& [e, c] : theirs) {
        if (c != record.cluster || Dying(e) || e->TypeId() == kTypeCreator || IsRegistered(e)) continue;
        if (IsBuilding(e)) {
          enemyBuildings[isle].AddBuilding(e, &record);
          SetRegistered(e, true);
        } else if (IsUnit(e)) {
          collected.emplace_back(e, &record);
        }
      }
    }
  for (auto& [e, record] : collected)
    if (!IsRegistered(e)) StartEnemyGroup(e, record, isle, true);
}

// Picks up unregistered enemy units that matched no recorded cluster, using the nearest record as
// home.
void AIT::FormRemainingEnemyGroups() {
  for (int p = 0; p < kEnemyPlayerLimit; ++p) {
    if (!IsEnemyPlayer(p)) continue;
    ForEachEntity(p, [&](Entity* e) {
      if (!IsUnit(e) || Dying(e) || e->TypeId() == kTypeCreator || IsRegistered(e)) return;
      int gx, gy;
      if (!EntityGridCell(e, &gx, &gy)) return;
      TAIIsleCluster* home = FindNearestClusterRecord(gx, gy);
      const int isle = IsleOfRecord(home);
      if (isle < kIsles) StartEnemyGroup(e, home, isle, true);
    });
  }
}

void AIT::RegisterEnemyBuildings() {
  for (int p = 0; p < kEnemyPlayerLimit; ++p) {
    if (!IsEnemyPlayer(p)) continue;
    ForEachEntity(p, [&](Entity* e) {
      if (!IsBuilding(e) || IsRegistered(e)) return;
      const int isle = GetEntityIsle(e);
      if (isle >= kIsles) return;
      // The result of EntityGridCell needs no check: a valid isle from GetEntityIsle means that
      // the cell was found.
      int gx = 0, gy = 0;
      EntityGridCell(e, &gx, &gy);
      enemyBuildings[isle].AddBuilding(e, FindNearestClusterRecord(gx, gy));
      SetRegistered(e, true);
    });
  }
}

void AIT::RefreshSight() {
  SightManager::RecomputeForPlayer(player);
  for (int i = 0; i < kIsles; ++i) {
    if (!IsleExists(i)) continue;
    for (uint16_t k = 0; k < ownGroups[i].Count(); ++k) ownGroups[i].Get(k)->SightPass();
  }
  // Buildings follow the own groups' pass and add what they see and hear to the player's sight.
  for (int i = 0; i < kIsles; ++i)
    for (uint16_t k = 0; k < ownBuildings[i].Count(); ++k) {
      Entity* b = ownBuildings[i].Get(k)->GetEntity();
      if (!b || !b->ScanSight()) continue;
      TAIUnitList* seen = b->props.seen_list.get();
      SightManager::ApplySeenList(seen, player);
      SightManager::ApplyHeardList(b->props.heard_list.get(), player);
      if (!seen || player >= kEntityPlayers) continue;
      for (uint16_t s = 0; s < seen->Count(); ++s) {
        Entity* e = seen->Get(s);
        TAIGroup* g = e ? e->props.ai_groups[player] : nullptr;
        // A building seeing any member marks the whole enemy group. Only a group that already has
        // an opponent keeps its status; any other is overwritten.
        if (g && !g->IsOwn() && g->status != TAIGroup::ENEMY_HAS_OPPONENT) g->status = TAIGroup::ENEMY_AGAINST_BUILDING;
      }
    }
}

void AIT::UpdateEnemyVisibility(int isle) {
  if (isle < 0 || isle >= kIsles) return;
  TAIGroupList& list = enemyGroups[isle];
  for (uint16_t i = 0; i < list.Count(); ++i) {
    TAIGroup* g = list.Get(i);
    bool visible = false;
    // One visible unit makes the group visible, so the scan stops there.
    for (uint16_t k = 0; k < g->units->Count() && !visible; ++k)
      if (Entity* e = g->units->Get(k)) visible = VisibleToAlliance(e);
    // Keeps a short memory of lost contact. The old count must be read before the mask is cleared.
    // After a visible turn, the first unseen call drops VISIBLE and sets the count to 2, the next
    // gives 1, the one after that 0. Seeing the group again resets the count.
    const uint32_t buffer = (g->flags & TAIGroup::kVisibleBufferMask) >> TAIGroup::kVisibleBufferShift;
    g->flags &= ~TAIGroup::kVisibleBufferMask;
    if (visible) {
      g->flags |= TAIGroup::VISIBLE;
    } else if (g->flags & TAIGroup::VISIBLE) {
      g->flags &= ~TAIGroup::VISIBLE;
      g->flags |= 2u << TAIGroup::kVisibleBufferShift;
    } else if (buffer > 0) {
      g->flags |= (buffer - 1) << TAIGroup::kVisibleBufferShift;
    }
  }
}

// Works in fixed phases: note positions, move units between existing groups, group the leftovers,
// hand over the roles of emptied groups, then put groups on the isle where they now stand. The
// hand-over relies on the positions noted in the earlier phases.
void AIT::ReorganizeEnemyGroups() {
  LogTai("\n +++ ReorganizeEnemyGroups +++");
  auto remember = [](TAIGroup* g, const Entity* e) {
    g->lastX = e->props.x;
    g->lastY = e->props.y;
  };
  for (TAIGroupList& list : enemyGroups)
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* g = list.Get(i);
      g->RemoveMissingUnits();
      // The last unit still present gives the group's position, which serves as its last known
      // place should it empty later on.
      for (int k = g->units->Count() - 1; k >= 0; --k)
        if (Entity* e = g->units->Get(static_cast<uint16_t>(k))) {
          remember(g, e);
          break;
        }
    }
  std::vector<Entity*> enemies;
  for (int p = 0; p < kEnemyPlayerLimit; ++p)
    if (IsEnemyPlayer(p))
      ForEachEntity(p, [&](Entity* e) {
        if (IsUnit(e) && e->TypeId() != kTypeCreator && !Dying(e)) enemies.push_back(e);
      });
  for (Entity* u : enemies) {
    TAIGroup* link = u->props.ai_groups[player];
    // A bit without a group link is stale. Clearing it lets the unit be grouped again below.
    if (!link) SetRegistered(u, false);
    // Leaving needs more than kEnemyGatherDistance while joining needs less, so a unit at exactly
    // that distance stays in its group but would not be taken into another.
    if (link && IsRegistered(u) && ScaledDistance(link->FirstUnit(), u) > kEnemyGatherDistance) {
      LogTai("\n Unit %s is too far from origin group, remove", NameOf(u));
      // Noted before the removal, because this may be the group's last unit.
      remember(link, u);
      link->RemoveUnit(u);
      SetRegistered(u, false);
    }
    for (TAIGroupList& list : enemyGroups)
      for (uint16_t i = 0; i < list.Count(); ++i) {
        TAIGroup* g = list.Get(i);
        if (ScaledDistance(g->FirstUnit(), u) >= kEnemyGatherDistance || g->units->Contains(u)) continue;
        // The link is read afresh for each group in range, since the loop goes on after a move and
        // the unit may have changed group in the meantime.
        if (TAIGroup* old = u->props.ai_groups[player]) {
          LogTai("\n\t\tAdding unit %s(%d) to %u unit is changing group", NameOf(u), IdOf(u), g->serial);
          remember(old, u);
          old->RemoveUnit(u);
        } else {
          LogTai("\n\t\tAdding unit %s(%d) to %u ungrouped unit assign to group", NameOf(u), IdOf(u), g->serial);
        }
        g->AddUnit(u);
      }
  }
  for (Entity* u : enemies) {
    if (IsRegistered(u) || Dying(u)) continue;
    // Created without an isle, because that follows from the group's home cell; the list pointers
    // are set below once it is known.
    TAIGroup* g = NewGroup(kNoAiIsle);
    LogTai("\n\t\tCREATING NEW GROUP : %u, 1st unit %s(%d)", g->serial, NameOf(u), IdOf(u));
    g->AddUnit(u);
    for (Entity* o : enemies)
      if (o != u && !IsRegistered(o) && !Dying(o) && ScaledDistance(u, o) < kEnemyGatherDistance) {
        g->AddUnit(o);
        LogTai("\n\t\tAdding to NEW GROUP : %s(%d) group (%u)", NameOf(o), IdOf(o), g->serial);
      }
    LogTai("\n\t\tEnd of creating NEW GROUP :");
    TAIIsleCluster* home = FindGroupHomeCell(g);
    const int isle = IsleOfRecord(home);
    if (isle < kIsles) {
      LogTai(" isle = %d", isle);
      g->homeCell = home;
      g->ownList = &ownGroups[isle];
      g->enemyList = &enemyGroups[isle];
      g->status = TAIGroup::ENEMY_NO_OPPONENT;
      g->UpdateGroupType();
      enemyGroups[isle].Push(g);
    } else {
      LogTai(" no cluster - DELETE ");
      DissolveGroup(g);
    }
  }
  for (TAIGroupList& list : enemyGroups)
    for (uint16_t i = 0; i < list.Count(); ++i) list.Get(i)->RemoveMissingUnits();
  // An emptied group hands its role to the nearest group left.
  for (TAIGroupList& list : enemyGroups)
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* gone = list.Get(i);
      if (gone->units->Count()) continue;
      TAIGroup* nearest = nullptr;
      float best = 0.0f;
      for (TAIGroupList& other : enemyGroups)
        for (uint16_t k = 0; k < other.Count(); ++k) {
          TAIGroup* n = other.Get(k);
          const Entity* f = n->FirstUnit();
          if (!f) continue;
          // Measured from the place where the emptied group was last noted. From (100,100), a
          // group at (130,140) scores 900 + 1600 = 2500 and beats one at (160,100) with 3600. The
          // emptied group cannot pick itself, as it has no first unit.
          const float dx = static_cast<float>(f->props.x - gone->lastX), dz = static_cast<float>(f->props.y - gone->lastY);
          if (!nearest || dx * dx + dz * dz < best) {
            nearest = n;
            best = dx * dx + dz * dz;
          }
        }
      // With no populated enemy group left there is no heir, and the links stay as they are.
      if (!nearest) continue;
      const int at = IsleOfRecord(nearest->homeCell);
      for (int isle = 0; isle < kIsles; ++isle) {
        // Only own groups on the heir's isle are redirected to it. If the heir's home gives no
        // isle, those on all isles are.
        if (at < kIsles && isle != at) continue;
        for (uint16_t k = 0; k < ownGroups[isle].Count(); ++k) {
          TAIGroup* own = ownGroups[isle].Get(k);
          if (own->targetGroup == gone) own->targetGroup = nearest;
          if (own->enemyGroup == gone) own->enemyGroup = nearest;
          if (own->secondTargetGroup == gone) own->secondTargetGroup = nearest;
        }
      }
      // Relies on the order of the status values: anything below ENEMY_NO_OPPONENT is passed on,
      // and only to an heir that has no opponent of its own.
      if (gone->status < TAIGroup::ENEMY_NO_OPPONENT && nearest->status == TAIGroup::ENEMY_NO_OPPONENT)
        nearest->status = gone->status;
    }
  for (int isle = 0; isle < kIsles; ++isle) {
    TAIGroupList& list = enemyGroups[isle];
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* g = list.Get(i);
      // An empty group has no first unit to locate it by.
      if (!g->units->Count()) continue;
      TAIIsleCluster* home = FindGroupHomeCell(g);
      const int now = IsleOfRecord(home);
      if (now >= kIsles) {
        LogTai(" 2, no cluster - DELETE ");
        DissolveGroup(g);
        // The list has just lost an entry, so the indexed loop ends here; the remaining groups of
        // this isle wait for the next call.
        break;
      }
      g->homeCell = home;
      // Still on the same isle, so refreshing the home cell was enough.
      if (now == isle) continue;
      list.Remove(g, false);
      enemyGroups[now].Push(g);
      g->ownList = &ownGroups[now];
      g->enemyList = &enemyGroups[now];
      for (TAIGroupList& ownList : ownGroups)
        for (uint16_t k = 0; k < ownList.Count(); ++k) {
          TAIGroup* own = ownList.Get(k);
          // An own group that had the moved group as second target gets FREE as its saved status,
          // whatever its type.
          if (own->secondTargetGroup == g) own->savedStatus = TAIGroup::FREE;
          if (own->enemyGroup != g && own->targetGroup != g) continue;
          // Land groups break off the fight and drop the target when the enemy changes isle. Other
          // types keep both, and the enemy group is marked as having an opponent.
          if (own->GroupType() == TAIGroup::TYPE_LAND) {
            if (own->enemyGroup == g) CloseFight(own);
            if (own->targetGroup == g) DropEnemyTarget(own);
          } else {
            g->status = TAIGroup::ENEMY_HAS_OPPONENT;
          }
        }
      break;
    }
  }
}
