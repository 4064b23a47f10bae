/*
 * Picks and attacks targets for a single building, and keeps the list of such entries. An entry
 * stores an entity id and looks the entity up at each use, so a building that has left the game is
 * met as null instead of a stale pointer. A caller passes the result of GetBestTarget to
 * RTCommandAttack, which gives the order and returns the next state: wait while the entity is
 * active, otherwise scan again.
 */
#include "ai/TAIBuilding.h"

#include <algorithm>

#include "ai/TAICommandState.h"
#include "ai/TAIFight.h"
#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"

namespace {

constexpr int kTypeScrap = 46;
constexpr int kStateWaitFire = 12, kStateRescan = 13;

const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }

}  // namespace

Entity* TAIBuilding::GetEntity() const { return entityId ? theGameServer().FindEntityById(entityId) : nullptr; }

Entity* TAIBuilding::GetBestTarget() {
  LogTai("\n\t\t\t\tTAIBuilding::GetBestTarget");
  Entity* self = GetEntity();
  TAIUnitList* targets = self ? self->props.attackable_list.get() : nullptr;
  Entity* best = nullptr;
  if (targets) {
    // Goes backwards so that a removal doesn't shift the entries still to be visited.
    for (int i = targets->Count() - 1; i >= 0; --i) {
      Entity* s = targets->Get(static_cast<uint16_t>(i));
      if (!s || s->props.owner == kNeutralPlayer || (s->props.owner == kScrapOwner && s->TypeId() == kTypeScrap))
        targets->RemoveAt(static_cast<uint16_t>(i));
    }
    int bestValue = 0;
    for (uint16_t i = 0; i < targets->Count(); ++i) {
      Entity* s = targets->Get(i);
      if (!s) continue;
      int w = static_cast<int>(AttackWeight(self, s));
      // A target with less health than the weight counts double: weight 30 against health 20 gives
      // 60, and a type factor of 1.5 makes it 90.
      if (s->props.health < w) w *= 2;
      const int value = static_cast<int>(static_cast<float>(w) * TypeFactor(s));
      // The first target is taken whatever its value, even zero; on a tie the earlier one stays.
      if (!best || value > bestValue) {
        best = s;
        bestValue = value;
      }
    }
  }
  if (best)
    LogTai(" best_target = %s", NameOf(best));
  else
    LogTai(" no target found");
  return best;
}

int TAIBuilding::RTCommandAttack(Entity* target) {
  LogTai("\n\t\t\t\tTAIBuilding::RTCommandAttack");
  Entity* self = GetEntity();
  // A null target or a vanished building gives no order and leads to a new scan.
  if (!target || !self) return kStateRescan;
  TAICommandState::Clear(self->props.owner);
  theGameServer().OrderAttack(self, target, nullptr);
  return AfterFireState();
}

int TAIBuilding::AfterFireState() {
  const Entity* self = GetEntity();
  return self && (self->props.flags & kEntityFlagUnitIsActive) ? kStateWaitFire : kStateRescan;
}

// ---- TAIBuildingList ----

TAIBuildingList::TAIBuildingList() : entries(new TAIBuilding*[kGrowStep]()) {}

TAIBuildingList::~TAIBuildingList() { Clear(); }

bool TAIBuildingList::Contains(uint32_t id) const {
  for (uint16_t i = 0; i < count; ++i)
    if (entries[i]->entityId == id) return true;
  return false;
}

void TAIBuildingList::AddBuilding(Entity* entity, TAIIsleCluster* cell) {
  // The limit keeps count below the largest 16-bit capacity, so the growth below can still leave a
  // free slot.
  if (!entity || Contains(entity->props.id) || count >= 0xFFFE) return;
  entries[count++] = new TAIBuilding(entity->props.id, cell);
  // Grows as soon as the array is full, not at the next insertion: the fifth entry fills 5 slots
  // and the capacity becomes 10.
  if (count < capacity) return;
  const uint16_t grown = static_cast<uint16_t>(std::min<int>(capacity + kGrowStep, 0xFFFF));
  std::unique_ptr<TAIBuilding*[]> bigger(new TAIBuilding*[grown]());
  std::copy(entries.get(), entries.get() + count, bigger.get());
  entries = std::move(bigger);
  capacity = grown;
}

// Frees the entry only if this list holds it; a pointer from elsewhere is left alone.
void TAIBuildingList::Remove(TAIBuilding* entry) {
  for (uint16_t i = 0; i < count; ++i)
    if (entries[i] == entry) {
      RemoveAt(i);
      return;
    }
}

void TAIBuildingList::RemoveAt(uint16_t index) {
  if (index >= count) return;
  delete entries[index];
  // Closes the gap and keeps the order, so later entries move down by one index. A loop that
  // removes as it goes must allow for that.
  std::copy(entries.get() + index + 1, entries.get() + count, entries.get() + index);
  entries[--count] = nullptr;
}

void TAIBuildingList::Clear() {
  for (uint16_t i = 0; i < count; ++i) delete entries[i];
  // Allocates a new array of the starting size, so the list can be filled again.
  entries.reset(new TAIBuilding*[kGrowStep]());
  count = 0;
  capacity = kGrowStep;
}
