/*
 * Builds, resets and tears down the player records, each of which owns its economy controller,
 * tactical AI, group orders and AI work buffers. The table constructs the records in one raw
 * block, numbers them afterwards and runs their destructors by hand. Reset puts much of a living
 * record back to starting values and keeps its owned objects, while the AI buffers come and go
 * separately.
 */
#include "core/PlayerTable.h"

#include <new>

#include "ai/AIT.h"
#include "ai/EAIController.h"
#include "objects/Entity.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitWorkBuffers.h"

PlayerRecord::PlayerRecord() {
  lists[0].SetAllowDuplicates(false);
  lists[1].SetAllowDuplicates(false);
  economy = new EAIController();
  tactical_ai = new AIT();
  group_orders = new GroupOrderQueue();
}

PlayerRecord::~PlayerRecord() {
  LogTai("\n deleting player : %d", index);
  delete tactical_ai;
  delete economy;
  if (group_orders) DeleteQueuedOrders(*group_orders);
  delete group_orders;
  FreeAIBuffers();
}

void PlayerRecord::SetResourceDefaults() {
  static const float kDefaults[RES_COUNT] = {100.0f, 100.0f, 40000.0f, 0.0f, 80000.0f, 400.0f};
  const int* reserves[RES_COUNT] = {EconomyHQ_ReserveIron,      EconomyHQ_ReserveAldinium,
                                    EconomyHQ_ReserveSteel,     EconomyHQ_ReserveHighSteel,
                                    EconomyHQ_ReserveEnergy,    EconomyHQ_ReserveWater};
  for (int r = 0; r < RES_COUNT; ++r) {
    resources[r] = kDefaults[r];
    // Warning level and capacity both take the first entry of the reserve table, so they start out
    // equal.
    warning_levels[r] = static_cast<float>(reserves[r][0]);
    capacities[r] = static_cast<float>(reserves[r][0]);
  }
}

void PlayerRecord::Reset() {
  if (economy) economy->Release();
  name.clear();
  isle_directory.clear();
  control = PLAYER_PASSIVE;
  values_a[0] = values_a[1] = 0;
  alliance = 0;
  state_value = 0;
  // This only forgets the list; the entities on it are not deleted here.
  first_entity = nullptr;
  for (int& v : values_b) v = 0;
  SetResourceDefaults();
  for (int& c : counters) c = 0;
  for (int r = 0; r < RES_COUNT; ++r) production_totals[r] = statistics[r] = 0.0f;
  produced_units = 0;
  for (int r = 0; r < RES_COUNT; ++r) low_warning_latch[r] = empty_warning_latch[r] = 1;
  lost = 0;
  // With counter 0, MakeEntityId would give player 0 the id 0, which RebuildObjectPanel reads as
  // no entity.
  next_entity_id = 1;
  FreeAIBuffers();
  for (StringList& l : lists) {
    l.Clear();
    l.SetAllowDuplicates(false);
  }
}

bool PlayerRecord::UnlinkEntity(Entity* e) {
  // Walking the link fields instead of the entities lets the head be taken out like an inner one.
  for (Entity** link = &first_entity; *link; link = &(*link)->next)
    if (*link == e) {
      *link = e->next;
      e->next = nullptr;
      return true;
    }
  return false;
}

// The header only forward-declares the cell types and so states plain byte counts. These checks
// tie them together: 693668 bytes are 101 x 101 cells of 68 bytes.
static_assert(PlayerRecord::kAIBufferSizes[0] == kFootprintMaskSide * kFootprintMaskSide);
static_assert(PlayerRecord::kAIBufferSizes[1] == kRangeMapCells * static_cast<int>(sizeof(RangeCell)));
static_assert(PlayerRecord::kAIBufferSizes[2] == kRangeMapCells);
static_assert(PlayerRecord::kAIBufferSizes[3] == kPlaceGridSide * kPlaceGridSide * static_cast<int>(sizeof(PlaceRating)));

// The byte arrays provide the storage of the typed cells (their types are plain records).
RangeCell* PlayerRecord::range_map() const { return reinterpret_cast<RangeCell*>(ai_buffers[1]); }
PlaceRating* PlayerRecord::place_grid() const { return reinterpret_cast<PlaceRating*>(ai_buffers[3]); }

void PlayerRecord::AllocAIBuffers() {
  // Old buffers go first, so a repeated call does not leak; their contents are lost and the new
  // ones start zeroed.
  FreeAIBuffers();
  for (int i = 0; i < 4; ++i) ai_buffers[i] = new uint8_t[kAIBufferSizes[i]]();
}

void PlayerRecord::FreeAIBuffers() {
  for (uint8_t*& b : ai_buffers) {
    delete[] b;
    b = nullptr;
  }
}

void PlayerTable::Create() {
  if (records) return;
  // Raw storage, so that the records are destroyed in player order.
  records = static_cast<PlayerRecord*>(::operator new(sizeof(PlayerRecord) * kPlayers));
  for (int i = 0; i < kPlayers; ++i) new (&records[i]) PlayerRecord();
  // The destructor logs this number, and the constructor does not know it.
  for (int i = 0; i < kPlayers; ++i) records[i].index = i;
  count = kPlayers;
}

void PlayerTable::Destroy() {
  if (!records) return;
  for (int i = 0; i < kPlayers; ++i) records[i].~PlayerRecord();
  ::operator delete(records);
  records = nullptr;
  count = 0;
}

PlayerTable& thePlayerTable() {
  // PlayerTable has no destructor, so the returned copy keeps the same records. The initialiser
  // runs once; after Destroy, only Create brings records back.
  static PlayerTable t = [] {
    PlayerTable table;
    table.Create();
    return table;
  }();
  return t;
}
