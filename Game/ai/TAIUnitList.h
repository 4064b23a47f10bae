#pragma once
// A growable list of entities held by id, so that it stays valid while entities die: every read
// resolves the id, and a dead entity reads as none. An optional signed value per entry serves the
// owner for scores, counts and sorting.
#include <cstdint>
#include <memory>

class Entity;

class TAIUnitList {
 public:
  static constexpr uint8_t kWithValues = 1;
  // count stays below capacity, a u16: one entry less than 65,535 fits.
  static constexpr uint16_t kMaxEntries = 65534;

  // Capacity 1; a value per entry when withValues is set.
  explicit TAIUnitList(uint8_t withValues = 0);
  // No values.
  explicit TAIUnitList(uint16_t initialCapacity);
  // A plain int would fit both constructors: say which one, TAIUnitList(kWithValues) or
  // TAIUnitList(uint16_t{n}).
  TAIUnitList(int) = delete;
  virtual ~TAIUnitList();
  TAIUnitList(const TAIUnitList&) = delete;
  TAIUnitList& operator=(const TAIUnitList&) = delete;

  void Clear();
  // Appends the entity; the new entry's value is 0.
  void Add(Entity* e);
  void AddWithValue(Entity* e, int32_t value);
  // An entry that reads as none, so that a parallel array keeps its positions.
  void AddBlank() { Append(0, 0); }
  void AddUnique(Entity* e);
  // An entry already there keeps its value.
  void AddUniqueWithValue(Entity* e, int32_t value);
  bool Contains(Entity* e) const;
  // -1 when absent.
  int IndexOf(Entity* e) const;
  // The living entity of the entry; none when it has died or was nulled.
  Entity* Get(uint16_t index) const;
  // -1 beyond the entries or without values.
  int32_t GetValue(uint16_t index) const;
  void SetValue(uint16_t index, int32_t value);
  void ClearValue(uint16_t index);
  uint16_t Count() const { return count; }
  // The later entries move down, values with their ids.
  void Remove(Entity* e);
  void RemoveAt(uint16_t index);
  // Zeroes the id of the entity's first entry, without shrinking: lists may be walked while
  // entities are deleted.
  void NullEntry(Entity* e);
  void AddAllUnique(TAIUnitList& other);
  // Swaps the entity's id with the next entry's id; values stay in place.
  void MoveBack(Entity* e);
  // Values compare unsigned, so negative values sort above all others; nulled entries go last.
  void SortByValueDescending();
  void SortByValueAscending();

  uint16_t Capacity() const { return capacity; }
  bool HasValues() const { return hasValues != 0; }
  // The raw id of an entry, 0 for a nulled entry or beyond the entries.
  uint32_t IdAt(uint16_t index) const { return index < count ? ids[index] : 0; }

 private:
  void Allocate(uint16_t cap);
  void Append(uint32_t id, int32_t value);
  void Sort(bool descending);

  uint8_t hasValues = 0;
  uint16_t count = 0;
  uint16_t capacity = 0;
  std::unique_ptr<uint32_t[]> ids;
  std::unique_ptr<int32_t[]> values;  // null without values
};
