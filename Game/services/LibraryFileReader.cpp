/*
 * Opens a library file, checks its size against the caller's limit before allocating, and reads
 * until that size is reached. Each path after a successful open closes the handle, and any result
 * but kLibraryReadOk leaves the output empty with size 0.
 */
#include "services/LibraryFileReader.h"

#include "services/CLogManager.h"
#include "services/FileLibrary.h"

int ReadLibraryFile(const char* path, size_t maxSize, std::vector<char>* out, size_t* size) {
  out->clear();
  *size = 0;
  FileLibrary& lib = theFileLibrary();
  int handle = lib.Open(path);
  if (handle == -1) return kLibraryReadMissing;
  int total = lib.GetSize(handle);
  if (total == 0) {
    lib.Close(handle);
    return kLibraryReadEmpty;
  }
  if (total < 0) {
    lib.Close(handle);
    LogGeneral("Cannot read \"%s\": size unknown\n", path);
    return kLibraryReadFailed;
  }
  if (static_cast<size_t>(total) > maxSize) {
    lib.Close(handle);
    LogGeneral("Cannot read \"%s\": %d bytes, more than %zu\n", path, total, maxSize);
    return kLibraryReadTooLarge;
  }
  out->resize(static_cast<size_t>(total) + 1);
  int got = 0;
  // A read may deliver less than asked, so it repeats; zero or a negative count ends the loop and
  // the total decides.
  while (got < total) {
    int n = lib.Read(handle, out->data() + got, total - got);
    if (n <= 0) break;
    got += n;
  }
  lib.Close(handle);
  if (got != total) {
    out->clear();
    LogGeneral("Cannot read \"%s\": %d of %d bytes read\n", path, got, total);
    return kLibraryReadFailed;
  }
  (*out)[static_cast<size_t>(total)] = 0;
  *size = static_cast<size_t>(total);
  return kLibraryReadOk;
}
