#pragma once
// Every game file is read through theFileLibrary(): the packed archive "data\\system.fs", with
// loose files on disk that win over archived ones, behind integer handles (-1 failure; disk
// handles carry bit 31). The same class carries the archive builder used by tools/fspack.
#include <cstdint>
#include <string>
#include <vector>

struct FileFindState;
namespace pfs { struct File; }

class FileLibrary {
 public:
  static constexpr uint32_t kArchiveVersion = 4096;

  explicit FileLibrary(int slotCount = 4);
  virtual ~FileLibrary();
  FileLibrary(const FileLibrary&) = delete;
  FileLibrary& operator=(const FileLibrary&) = delete;

  // 1 mounted, 6 read error, missing or broken archive, 7 wrong version. flags bit 0: keep
  // entries already present.
  int Mount(const char* archivePath, int flags);
  // Mount of an archive named by a host path (tools).
  int MountHostFile(const char* hostPath, int flags);
  // Why the last mount failed ("not found", "too short for a trailer", ...); empty after a mount.
  const std::string& MountError() const;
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
  // Fills buffer (at least GetSizeByPath bytes) and returns the count, or -1. flags bit 0: a
  // method-1 entry is delivered as its stored stream.
  int ReadWholeFile(const char* path, void* buffer, int flags);
  // The whole file into out; false (out empty) when it is missing or cannot be read.
  bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);

  // Enumerations: call with *state null to start; true per name (FindName(state)); false at the
  // end, with the state freed and *state null.
  bool FindFiles(const char* directory, const char* pattern, FileFindState** state);
  bool FindDirs(const char* directory, const char* pattern, FileFindState** state);
  static const char* FindName(const FileFindState* state);
  // Ends an enumeration early (frees the state, sets *state null).
  static void FindClose(FileFindState** state);

  static bool MatchWildcard(const char* pattern, const char* name);
  // dir and name buffers hold at least 260 characters.
  static bool SplitPath(const char* path, char* dir, char* name);

  // True when the path names an archived entry that no loose file overrides.
  bool IsArchived(const char* path);
  struct EntryInfo {
    std::string path;  // "dir\\name", or the bare name in the root
    int method;
    uint32_t storedSize;
    uint32_t unpackedSize;
    int archive;  // -4: a loose file overrides it
  };
  // Every entry, in sorted directory and name order.
  std::vector<EntryInfo> ListEntries() const;
  // Where the next archive handle number starts (tests of the wrap before bit 31).
  void SetNextHandle(int next);

  // ---- Archive builder ----
  enum RootFlags {
    kRootNoSubdirs = 1,
    kRootSkipBang = 2,
    kRootMethod1 = 4,
    kRootMethod2 = 8,
    kRootMethod3 = 16,
  };
  enum BuildResult {
    kBuildOk = 0,
    kBuildNoRoots = 1,
    kBuildCancelled = 2,
    kBuildNotCreated = 3,
    kBuildDuplicates = 4,
    kBuildDiskFull = 5,
    kBuildSourceUnreadable = 6,
  };
  struct BuildProgress {
    uint32_t fileRead = 0;
    uint32_t fileStored = 0;
    uint64_t totalRead = 0;
    uint64_t totalStored = 0;
    uint32_t filesDone = 0;
    int method = 0;
    uint32_t storedSize = 0;
  };
  // Root directories and the archive are host paths (the builder serves command-line tools).
  void AddRoot(const char* rootDir, int flags, const char* pattern = "*", const char* archivePrefix = nullptr);
  // commentFlags bit 0: the comment names a file whose first 4095 bytes become the comment.
  // chunkSize: read size for stored files. Builds into a temp file renamed over the archive only
  // on success.
  int BuildLibrary(const char* archivePath, int userValue, const char* comment, int commentFlags, int chunkSize);
  void ClearBuildLists();

 protected:
  // Builder notifications; by default they do nothing and progress answers continue.
  virtual void OnBuildStart(int fileCount, uint64_t totalBytes, int userValue, const char* archivePath);
  virtual bool OnBuildProgress(const BuildProgress& progress);
  virtual void OnBuildEnd();
  // The builder's message boxes. okCancel: an OK/Cancel question, answer true for OK.
  virtual bool OnBuildMessage(const char* title, const char* text, bool okCancel);

 public:
  struct Impl;

 private:
  int MountResolved(const std::string& hostPath, int flags);
  int AddFile(const char* sourcePath, pfs::File* archive, int chunkSize, int method, BuildProgress* progress);
  Impl* impl_;
};

FileLibrary& theFileLibrary();
