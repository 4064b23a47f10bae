#pragma once
// Reference-counted names: adding a known name (ignoring case) raises its count; releasing the last
// reference frees the slot for reuse.
#include <vector>

class NameTable {
 public:
  enum { kFreed = 0, kStillReferenced = 1, kOutOfRange = 2 };

  NameTable() = default;
  virtual ~NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  int Add(const char* name);         // index, -1 for null
  int Find(const char* name) const;  // -1 when absent
  int Release(int i);
  int ReleaseByName(const char* name);
  const char* GetName(int i) const;  // null for a free slot or out of range
  // Copies at most bufferSize - 1 characters and terminates; empty text when out of range.
  void CopyName(int i, char* buffer, int bufferSize) const;
  int GetNameLength(int i) const;  // 0 when out of range
  int GetCount() const { return static_cast<int>(entries_.size()); }
  int GetRefCount(int i) const { return Valid(i) ? entries_[i].refCount : 0; }
  void Clear();

 private:
  struct Entry {
    int refCount = 0;
    char* name = nullptr;  // null: free slot
  };
  bool Valid(int i) const { return i >= 0 && i < GetCount(); }
  std::vector<Entry> entries_;
};
