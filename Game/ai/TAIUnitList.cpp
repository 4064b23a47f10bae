/*
 * Keeps entity ids in a heap array, with a parallel value array when the list was built for
 * values. The adders go through Append, which enlarges the arrays as soon as count reaches
 * capacity, so the next append finds a free slot. Lookups scan the ids linearly, and Get turns an
 * id back into an entity through the game server. Removing shifts the later entries down, while
 * nulling keeps every position, so indices held by a caller survive only the latter.
 */
#include "ai/TAIUnitList.h"

#include <algorithm>
#include <vector>

#include "net/GameServer.h"
#include "objects/Entity.h"
#include "services/CLogManager.h"

namespace {
constexpr uint16_t kGrowStep = 10;
constexpr uint16_t kMaxCapacity = 0xFFFF;
}  // namespace

TAIUnitList::TAIUnitList(uint8_t withValues) : hasValues(withValues ? 1 : 0) { Allocate(1); }

// A capacity of 0 would leave no room for the first append.
TAIUnitList::TAIUnitList(uint16_t initialCapacity) { Allocate(std::max<uint16_t>(initialCapacity, 1)); }

TAIUnitList::~TAIUnitList() = default;

// Replaces the arrays by zeroed ones and drops the old contents, but leaves count alone, which is
// why Clear resets it itself.
void TAIUnitList::Allocate(uint16_t cap) {
  capacity = cap;
  ids.reset(new uint32_t[cap]());
  values.reset(hasValues ? new int32_t[cap]() : nullptr);
}

void TAIUnitList::Clear() {
  count = 0;
  Allocate(1);
}

void TAIUnitList::Append(uint32_t id, int32_t value) {
  if (count >= kMaxEntries) {
    LogTai("\n TAIUnitList : add, list full[%d] ", count);
    return;
  }
  ids[count] = id;
  if (values) values[count] = value;
  // Growth follows the write: a fresh list of capacity 1 goes to 11 on its first append and to 21
  // on its eleventh.
  if (++count < capacity) return;
  // Added as int and then capped, since 65,531 + 10 would wrap in 16 bits. The new slots past
  // count stay uninitialised.
  uint16_t grown = static_cast<uint16_t>(std::min<int>(capacity + kGrowStep, kMaxCapacity));
  std::unique_ptr<uint32_t[]> newIds(new uint32_t[grown]);
  std::copy(ids.get(), ids.get() + count, newIds.get());
  ids = std::move(newIds);
  if (values) {
    std::unique_ptr<int32_t[]> newValues(new int32_t[grown]);
    std::copy(values.get(), values.get() + count, newValues.get());
    values = std::move(newValues);
  }
  capacity = grown;
}

void TAIUnitList::Add(Entity* e) {
  if (e) Append(e->id, 0);
}

void TAIUnitList::AddWithValue(Entity* e, int32_t value) {
  if (e) Append(e->id, value);
}

void TAIUnitList::AddUnique(Entity* e) {
  if (e && !Contains(e)) Append(e->id, 0);
}

void TAIUnitList::AddUniqueWithValue(Entity* e, int32_t value) {
  if (e && !Contains(e)) Append(e->id, value);
}

bool TAIUnitList::Contains(Entity* e) const { return IndexOf(e) >= 0; }

int TAIUnitList::IndexOf(Entity* e) const {
  if (!e) return -1;
  for (uint16_t i = 0; i < count; ++i)
    if (ids[i] == e->id) return i;
  return -1;
}

Entity* TAIUnitList::Get(uint16_t index) const {
  if (index >= count) {
    LogTai("\n TAIUnitList : get, bad index[%d] ", index);
    return nullptr;
  }
  return ids[index] ? theGameServer().FindEntityById(ids[index]) : nullptr;
}

int32_t TAIUnitList::GetValue(uint16_t index) const { return values && index < count ? values[index] : -1; }

void TAIUnitList::SetValue(uint16_t index, int32_t value) {
  if (values && index < count) values[index] = value;
}

void TAIUnitList::ClearValue(uint16_t index) { SetValue(index, 0); }

void TAIUnitList::Remove(Entity* e) {
  int index = IndexOf(e);
  if (index >= 0) RemoveAt(static_cast<uint16_t>(index));
}

// The next entry takes over this index, so a loop that removes while counting upwards must not
// advance after a removal.
void TAIUnitList::RemoveAt(uint16_t index) {
  if (index >= count) return;
  std::copy(ids.get() + index + 1, ids.get() + count, ids.get() + index);
  if (values) std::copy(values.get() + index + 1, values.get() + count, values.get() + index);
  --count;
}

void TAIUnitList::NullEntry(Entity* e) {
  int index = IndexOf(e);
  if (index >= 0) ids[index] = 0;
}

// Entries that resolve to no entity are skipped, and the other list's values are not taken over:
// each new entry gets 0.
void TAIUnitList::AddAllUnique(TAIUnitList& other) {
  for (uint16_t i = 0; i < other.count; ++i)
    if (Entity* e = other.Get(i)) AddUnique(e);
}

void TAIUnitList::MoveBack(Entity* e) {
  int index = IndexOf(e);
  if (count < 2 || index < 0 || index + 1 >= count) return;
  std::swap(ids[index], ids[index + 1]);
}

void TAIUnitList::SortByValueDescending() { Sort(true); }

void TAIUnitList::SortByValueAscending() { Sort(false); }

// Stable, so equal values keep their order in both directions; a list without values only moves
// its nulled entries to the end.
void TAIUnitList::Sort(bool descending) {
  // Sorts indices instead of the arrays, so that ids and values move together: ids {7, 0, 9} with
  // values {3, 8, 5} give the descending order {2, 0, 1}, hence ids {9, 7, 0}.
  std::vector<uint16_t> order(count);
  for (uint16_t i = 0; i < count; ++i) order[i] = i;
  auto key = [&](uint16_t i) { return values ? static_cast<uint32_t>(values[i]) : 0u; };
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    // Two nulled entries compare as equal here, which the strict ordering of the sort requires.
    if (ids[a] == 0 || ids[b] == 0) return ids[a] != 0 && ids[b] == 0;
    return descending ? key(a) > key(b) : key(a) < key(b);
  });
  std::vector<uint32_t> oldIds(ids.get(), ids.get() + count);
  std::vector<int32_t> oldValues(values ? values.get() : nullptr, values ? values.get() + count : nullptr);
  for (uint16_t i = 0; i < count; ++i) {
    ids[i] = oldIds[order[i]];
    if (values) values[i] = oldValues[order[i]];
  }
}
