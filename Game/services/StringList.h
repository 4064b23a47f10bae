#pragma once
// An owned list of strings, optionally kept sorted (ignoring case) and free of duplicates.
#include <vector>

class StringList {
 public:
  StringList() = default;
  virtual ~StringList();
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Index of the text: an equal one (ignoring case) when duplicates are off, else its new place.
  int Add(const char* text);
  int Find(const char* text) const;  // -1 when absent
  const char* Get(int i) const;      // null when out of range
  int GetLength(int i) const;        // -1 when out of range
  // 1 copied whole, 0 cut to fit bufferSize (always terminated), -1 out of range or no buffer.
  int CopyItem(int i, char* buffer, int bufferSize) const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  void Clear();
  void Sort();
  void SetSorted(bool sorted);
  void SetAllowDuplicates(bool allow) { allowDuplicates_ = allow; }
  bool IsSorted() const { return sorted_; }
  bool AllowsDuplicates() const { return allowDuplicates_; }
  void Remove(int i);
  // i == count adds the text, a smaller i replaces string i; other i do nothing.
  void Set(int i, const char* text);

 private:
  bool Valid(int i) const { return i >= 0 && i < GetCount(); }

  std::vector<char*> items_;
  bool allowDuplicates_ = true;
  bool sorted_ = false;
  const char* lastAdded_ = nullptr;
};
