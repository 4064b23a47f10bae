/*
 * Records live heap blocks so that each tracked delete can be compared with the new that made the
 * block. memguard_post_new stores address, source place and array flag in a hash bucket;
 * memguard_delete searches that bucket, logs an unknown block or an array mismatch and drops the
 * record. Everything shares one static state. A full bucket turns tracking off until
 * memguard_set_mode turns it on again.
 */
#include "memguard/memguard.h"

#include <strings.h>

#include <cstring>

#include "services/CLogManager.h"

namespace {

struct Record {
  uint16_t fileIndex;  // wide enough for all 1024 names of the file table
  uint16_t line;
  uint8_t isArray;
  uintptr_t block;
};

struct Bucket {
  int count;
  Record records[MG_MAX_REC_IN_MASH];
};

struct State {
  bool enabled = true;
  bool overflow = false;
  int fileCount = 0;
  char files[MG_MAX_FILES][64];
  Bucket buckets[MG_BUCKETS];
};

// Zero-initialised static storage: the guard never allocates.
State& S() {
  static State state;
  return state;
}

unsigned long long Addr(const void* block) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)); }

// The bucket depends on the address alone, so a delete searches just the bucket its new wrote to.
Bucket& BucketOf(const void* block) { return S().buckets[reinterpret_cast<uintptr_t>(block) % MG_BUCKETS]; }

}  // namespace

void memguard_set_mode(uint32_t mode) {
  State& s = S();
  s.enabled = (mode & 0x80000000u) != 0;
  theLogManager().SetToFile(CLogManager::ChHeap, (mode & 0x40000000u) != 0);
  if (!s.enabled) {
    // Deletes are not followed while the guard is off, so records kept from before would go stale.
    for (Bucket& b : s.buckets) b.count = 0;
    s.fileCount = 0;
    s.overflow = false;
  }
}

int get_file_index(const char* name) {
  State& s = S();
  if (!name) name = "";
  for (int i = 0; i < s.fileCount; ++i)
    if (strcasecmp(s.files[i], name) == 0) return i;
  if (s.fileCount >= MG_MAX_FILES) {
    LogHeap("memguard.cpp: get_file_index: buffer overflow (MG_MAX_FILES = %d)\n", MG_MAX_FILES);
    // One past the last index, never below fileCount, so memguard_delete prints "?" for the file.
    return MG_MAX_FILES;
  }
  std::strncpy(s.files[s.fileCount], name, 63);
  // strncpy adds no terminator when the name fills all 63 characters.
  s.files[s.fileCount][63] = 0;
  return s.fileCount++;
}

void memguard_post_new(const char* file, int line, const void* block, uint32_t flags) {
  bool isArray = (flags & MG_ARRAY_FLAG) != 0;
  LogHeap("new %s of %8llx at %s:%d\n", isArray ? "[]" : "", Addr(block), file ? file : "", line);
  State& s = S();
  if (!s.enabled) return;
  Bucket& b = BucketOf(block);
  if (b.count >= MG_MAX_REC_IN_MASH) {
    s.overflow = true;
    // This block has no record, so its later delete would be logged as unknown; switching off
    // prevents that.
    s.enabled = false;
    LogHeap("## FATAL: memguard_post_new: buffer overflow (MG_MAX_REC_IN_MASH = %d)\n", MG_MAX_REC_IN_MASH);
    return;
  }
  Record& r = b.records[b.count++];
  r.fileIndex = static_cast<uint16_t>(get_file_index(file));
  r.line = static_cast<uint16_t>(line);
  r.isArray = isArray;
  r.block = reinterpret_cast<uintptr_t>(block);
}

void memguard_delete(const char* file, int line, const void* block, uint32_t flags) {
  if (!block) return;
  bool isArray = (flags & MG_ARRAY_FLAG) != 0;
  if (!file) file = "";
  LogHeap("delete %s of %8llx at %s:%d\n", isArray ? "[]" : "", Addr(block), file, line);
  State& s = S();
  if (!s.enabled) return;
  Bucket& b = BucketOf(block);
  int i = 0;
  while (i < b.count && b.records[i].block != reinterpret_cast<uintptr_t>(block)) ++i;
  if (i == b.count) {
    // Nothing to compare or remove.
    LogHeap("## FATAL: %s:%d, delete of unknown block %8llx\n", file, line, Addr(block));
    return;
  }
  Record& r = b.records[i];
  if ((r.isArray != 0) != isArray) {
    const char* allocFile = r.fileIndex < s.fileCount ? s.files[r.fileIndex] : "?";
    LogHeap("## FATAL: %s:%d, delete type mismatch, block (%s:%d) is%s array, but operation is%s\n", file, line,
            allocFile, r.line, r.isArray ? "" : "n't", isArray ? "" : "n't");
  }
  // The last record fills the gap, so the bucket stays dense but not in order: removing record 0
  // of 3 moves record 2 there.
  r = b.records[--b.count];
}

void memguard_stat() {
  if (S().overflow) LogHeap("memguard_stat: buffer overflow (MG_MAX_REC_IN_MASH = %d)\n", MG_MAX_REC_IN_MASH);
}

bool memguard_enabled() { return S().enabled; }
bool memguard_overflowed() { return S().overflow; }
int memguard_tracked_count() {
  int n = 0;
  for (const Bucket& b : S().buckets) n += b.count;
  return n;
}
