#pragma once
// Reads a whole file through theFileLibrary() into memory, bounded, so a reader of outside data
// never trusts a size it was not prepared for.
#include <cstddef>
#include <vector>

enum {
  kLibraryReadOk = 1,
  kLibraryReadMissing = 0,    // cannot be opened
  kLibraryReadEmpty = -1,     // size 0
  kLibraryReadTooLarge = -2,  // larger than the caller's limit (logged)
  kLibraryReadFailed = -3,    // size unknown or fewer bytes than the size (logged)
};

// On kLibraryReadOk, *out holds the bytes followed by one NUL (not counted in *size).
int ReadLibraryFile(const char* path, size_t maxSize, std::vector<char>* out, size_t* size);
