/*
 * Keeps an ordered vector of heap copies of the strings it is given, and frees each copy on
 * removal, replacement, Clear or destruction. Find scans from the front ignoring case, and Add
 * relies on it to refuse duplicates. While sorting is on, Add re-sorts the whole list, so indexes
 * held by a caller may shift.
 */
#include "services/StringList.h"

#include <algorithm>
#include <cstring>

#include "services/StrDup.h"

StringList::~StringList() { Clear(); }

int StringList::Add(const char* text) {
  if (!text) return -1;
  if (!allowDuplicates_) {
    int found = Find(text);
    if (found >= 0) return found;
  }
  char* copy = StrDup(text);
  items_.push_back(copy);
  lastAdded_ = copy;
  // Adding "b" to "a", "c" puts it at index 2 and the sort moves it to 1, so its index must be
  // looked up again.
  if (sorted_ && items_.size() > 1) {
    Sort();
    // Equal strings may sit either side of the new one: find it by identity.
    for (int i = 0; i < GetCount(); ++i)
      if (items_[i] == lastAdded_) return i;
  }
  return GetCount() - 1;
}

int StringList::Find(const char* text) const {
  if (!text) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (StrCmpNoCase(items_[i], text) == 0) return i;
  return -1;
}

const char* StringList::Get(int i) const { return Valid(i) ? items_[i] : nullptr; }

int StringList::GetLength(int i) const {
  return Valid(i) ? static_cast<int>(std::strlen(items_[i])) : -1;
}

int StringList::CopyItem(int i, char* buffer, int bufferSize) const {
  if (!Valid(i) || !buffer || bufferSize <= 0) return -1;
  size_t len = std::strlen(items_[i]);
  // One byte is kept for the terminator: "hello" into 4 bytes gives "hel" and 0.
  size_t room = static_cast<size_t>(bufferSize) - 1;
  size_t n = std::min(len, room);
  std::memcpy(buffer, items_[i], n);
  buffer[n] = '\0';
  return len <= room ? 1 : 0;
}

void StringList::Clear() {
  for (char* s : items_) delete[] s;
  items_.clear();
  lastAdded_ = nullptr;
}

void StringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const char* a, const char* b) { return StrCmpNoCase(a, b) < 0; });
}

void StringList::SetSorted(bool sorted) {
  sorted_ = sorted;
  if (sorted_) Sort();
}

void StringList::Remove(int i) {
  if (!Valid(i)) return;
  if (items_[i] == lastAdded_) lastAdded_ = nullptr;
  delete[] items_[i];
  items_.erase(items_.begin() + i);
}

void StringList::Set(int i, const char* text) {
  if (i == GetCount()) {
    Add(text);
  } else if (Valid(i) && text) {
    // Copied before the old string is freed, so text may point into string i itself.
    char* copy = StrDup(text);
    if (items_[i] == lastAdded_) lastAdded_ = copy;
    delete[] items_[i];
    items_[i] = copy;
  }
}
