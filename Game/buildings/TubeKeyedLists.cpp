/*
 * Keeps three unsorted tables in vectors and finds keys by walking them from the front, so lookups
 * cost time in proportion to the size. Set overwrites a value, whereas the sub-list Add appends
 * and keeps duplicates. The selector is driven in turns: Select names the item to serve next
 * without changing anything, and Count then records that it was served, which moves the ranking.
 */
#include "buildings/TubeKeyedLists.h"

#include <algorithm>

void TubeKeyedValues::Set(int32_t key, int32_t value) {
  for (Record& r : records_)
    if (r.key == key) {
      r.value = value;
      return;
    }
  records_.push_back({key, value});
}

bool TubeKeyedValues::Get(int32_t key, int32_t* value) const {
  for (const Record& r : records_)
    if (r.key == key) {
      if (value) *value = r.value;
      return true;
    }
  return false;
}

void TubeKeyedSubLists::Add(int32_t key, int32_t value) {
  for (Entry& e : lists_)
    if (e.key == key) {
      e.values.push_back(value);
      return;
    }
  lists_.push_back({key, {value}});
}

const std::vector<int32_t>* TubeKeyedSubLists::Get(int32_t key) const {
  for (const Entry& e : lists_)
    if (e.key == key) return &e.values;
  return nullptr;
}

void TubeKeyedSubLists::Free(int32_t key) {
  lists_.erase(std::remove_if(lists_.begin(), lists_.end(), [key](const Entry& e) { return e.key == key; }),
               lists_.end());
}

void TubeKeyedSelector::Add(int32_t key, std::vector<Step> sequence) {
  Entry e;
  e.key = key;
  e.sequence = std::move(sequence);
  // A step with no target is done before it starts.
  while (e.position < e.sequence.size() && e.sequence[e.position].target <= 0) ++e.position;
  entries_.push_back(std::move(e));
}

bool TubeKeyedSelector::Select(int32_t* key, int32_t* item) const {
  const Entry* best = nullptr;
  double bestRank = 0.0;
  for (const Entry& e : entries_) {
    if (e.position >= e.sequence.size()) continue;
    const int32_t target = e.sequence[e.position].target;
    // ~target is -(target + 1), so a target of 5 ranks as -6. Entries with nothing counted
    // therefore come before all started ones, the largest target first.
    const double rank = e.count == 0 ? static_cast<double>(~target) : static_cast<double>(e.count) / target;
    // The strict comparison leaves a tie with the entry added earlier.
    if (!best || rank < bestRank) best = &e, bestRank = rank;
  }
  if (!best) return false;
  if (key) *key = best->key;
  if (item) *item = best->sequence[best->position].item;
  return true;
}

void TubeKeyedSelector::Count(int32_t key) {
  for (Entry& e : entries_) {
    if (e.key != key || e.position >= e.sequence.size()) continue;
    // Reaching the target resets the count, so the next step starts from 0 and ranks as unstarted
    // again.
    if (++e.count >= e.sequence[e.position].target) {
      e.count = 0;
      ++e.position;
      while (e.position < e.sequence.size() && e.sequence[e.position].target <= 0) ++e.position;
    }
    return;
  }
}
