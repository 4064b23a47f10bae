#pragma once
// Every game file is read through theFileLibrary(): the packed archive "data\\system.fs", with
// loose files on disk that win over archived ones, behind integer handles (-1 failure; disk
// handles carry bit 31).
#include <cstdint>

struct FileFindState;

class FileLibrary {
 public:
  explicit FileLibrary(int slotCount = 4);
  ~FileLibrary();
  FileLibrary(const FileLibrary&) = delete;
  FileLibrary& operator=(const FileLibrary&) = delete;

  // 1 mounted, 6 read error or missing, 7 wrong version. flags bit 0: keep entries already present.
  int Mount(const char* archivePath, int flags);
  void UnmountAll();
  void SetPreferArchive(bool prefer);

  int Open(const char* path, int cacheSize = 0);
  // Bytes delivered; -2 nothing left (also for a count of 0); -1 error or handle not open.
  int Read(int handle, void* buffer, int count);
  int Seek(int handle, int offset, int origin);
  void Close(int handle);
  int GetSize(int handle);
  int GetSizeByPath(const char* path);
  bool FileExists(const char* path);
  // Fills buffer (at least GetSizeByPath bytes) and returns the count, or -1.
  int ReadWholeFile(const char* path, void* buffer, int flags);

  // Enumerations: call with *state null to start; true per name (FindName(state)); false at the
  // end, with the state freed and *state null.
  bool FindFiles(const char* directory, const char* pattern, FileFindState** state);
  bool FindDirs(const char* directory, const char* pattern, FileFindState** state);
  static const char* FindName(const FileFindState* state);

  static bool MatchWildcard(const char* pattern, const char* name);
  // dir and name buffers hold at least 260 characters.
  static bool SplitPath(const char* path, char* dir, char* name);

 private:
  struct Impl;
  Impl* impl_;
};

FileLibrary& theFileLibrary();
