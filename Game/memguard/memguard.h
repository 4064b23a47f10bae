#pragma once
// Debug memory guard: a fixed-size table of live heap blocks with the place of each allocation.
// Only the mode switch runs in the game; the tracking entry points are there for debug builds.
#include <cstdint>

constexpr int MG_MAX_FILES = 1024;
constexpr int MG_MAX_REC_IN_MASH = 1938;
constexpr int MG_BUCKETS = 541;
constexpr uint32_t MG_ARRAY_FLAG = 0x80000000u;

// bit 31: enabled; bit 30: heap.log writes to its file.
void memguard_set_mode(uint32_t mode);
int get_file_index(const char* name);
void memguard_post_new(const char* file, int line, const void* block, uint32_t flags);
void memguard_delete(const char* file, int line, const void* block, uint32_t flags);
void memguard_stat();

// Introspection for tests.
bool memguard_enabled();
int memguard_tracked_count();
bool memguard_overflowed();
