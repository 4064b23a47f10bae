#pragma once
// The planner's keyed lists: (key, value) records, keys with owned sub-lists, and a selector that
// works through per-key sequences of (item, target) steps, always serving the key that is
// furthest behind its target.
#include <cstddef>
#include <cstdint>
#include <vector>

class TubeKeyedValues {
 public:
  // Updates the key's value in place, or prepends a record.
  void Set(int32_t key, int32_t value);
  // False when the key is absent.
  bool Get(int32_t key, int32_t* value) const;
  int Count() const { return static_cast<int>(records_.size()); }
  // Record i in list order (newest first).
  int32_t KeyAt(int i) const { return records_[records_.size() - 1 - static_cast<size_t>(i)].key; }

 private:
  struct Record {
    int32_t key, value;
  };
  std::vector<Record> records_;  // oldest first; the list order is the reverse
};

class TubeKeyedSubLists {
 public:
  void Add(int32_t key, int32_t value);
  // Null when the key has no sub-list.
  const std::vector<int32_t>* Get(int32_t key) const;
  void Free(int32_t key);
  void FreeAll() { lists_.clear(); }
  int Count() const { return static_cast<int>(lists_.size()); }

 private:
  struct Entry {
    int32_t key;
    std::vector<int32_t> values;
  };
  std::vector<Entry> lists_;
};

class TubeKeyedSelector {
 public:
  struct Step {
    int32_t item, target;
  };
  void Add(int32_t key, std::vector<Step> sequence);
  // The entry with the smallest count / target (a count of 0 ranks by ~target); its key and
  // current item, false when every sequence is exhausted.
  bool Select(int32_t* key, int32_t* item) const;
  // One more of the key's current item; at its target the entry steps on in its sequence.
  void Count(int32_t key);

 private:
  struct Entry {
    int32_t key;
    std::vector<Step> sequence;
    size_t position = 0;
    int32_t count = 0;
  };
  std::vector<Entry> entries_;
};
