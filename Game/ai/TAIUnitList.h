#pragma once
// STUB: a growable list of entity ids with optional values, reduced to what the core calls; the
// computer player AI replaces it.
#include <cstdint>
#include <vector>

class Entity;

class TAIUnitList {
 public:
  void Add(uint32_t id, int value = 0) {
    ids.push_back(id);
    values.push_back(value);
  }
  // Sets the entity's slot to 0 without shrinking the list.
  void NullEntry(const Entity* e);
  std::vector<uint32_t> ids;
  std::vector<int> values;
};
