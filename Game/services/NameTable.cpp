/*
 * Keeps names in slots whose index is the caller's handle. Add either raises the count of a
 * matching entry or stores a private copy, and Release undoes one Add. Freed slots stay in the
 * vector with a null name, so other indices never shift; only Clear drops them all.
 */
#include "services/NameTable.h"

#include <cstring>

#include "services/StrDup.h"

NameTable::~NameTable() { Clear(); }

int NameTable::Add(const char* name) {
  if (!name) return -1;
  int freeSlot = -1;
  for (int i = 0; i < GetCount(); ++i) {
    Entry& e = entries_[i];
    // A free slot is only remembered, since the name may still be found further on; the last one
    // seen is used.
    if (!e.name) {
      freeSlot = i;
    } else if (StrCmpNoCase(e.name, name) == 0) {
      ++e.refCount;
      return i;
    }
  }
  Entry fresh;
  fresh.refCount = 1;
  fresh.name = StrDup(name);
  if (freeSlot >= 0) {
    // Copies the raw pointer: Entry has no destructor, so Release and Clear alone free names.
    entries_[freeSlot] = fresh;
    return freeSlot;
  }
  entries_.push_back(fresh);
  return GetCount() - 1;
}

int NameTable::Find(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (entries_[i].name && StrCmpNoCase(entries_[i].name, name) == 0) return i;
  return -1;
}

int NameTable::Release(int i) {
  if (!Valid(i) || !entries_[i].name) return kOutOfRange;
  Entry& e = entries_[i];
  if (e.refCount > 1) {
    --e.refCount;
    return kStillReferenced;
  }
  delete[] e.name;
  e.name = nullptr;
  e.refCount = 0;
  return kFreed;
}

// An unknown name makes Find return -1, which Release reports as kOutOfRange.
int NameTable::ReleaseByName(const char* name) { return Release(Find(name)); }

const char* NameTable::GetName(int i) const { return Valid(i) ? entries_[i].name : nullptr; }

void NameTable::CopyName(int i, char* buffer, int bufferSize) const {
  if (!buffer || bufferSize <= 0) return;
  const char* name = GetName(i);
  size_t n = name ? std::strlen(name) : 0;
  if (n > static_cast<size_t>(bufferSize) - 1) n = static_cast<size_t>(bufferSize) - 1;
  if (n > 0) std::memcpy(buffer, name, n);
  buffer[n] = '\0';
}

int NameTable::GetNameLength(int i) const {
  const char* name = GetName(i);
  return name ? static_cast<int>(std::strlen(name)) : 0;
}

void NameTable::Clear() {
  for (Entry& e : entries_) delete[] e.name;
  entries_.clear();
}
