#pragma once
// Game paths: '\' or '/' separated, relative to the program directory, compared without case.
// The layer maps them to host paths by resolving every component without case against the disk.
// Absolute paths and ".." that climb above the program directory are refused: a refused path
// behaves like a missing file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pfs {

// Sets the program directory (a host path). Called once at start; tests point it at a temp folder.
void SetProgramDir(const std::string& hostDir);
const std::string& ProgramDir();

// Splits a game path into components; false when it is absolute or climbs above the root.
bool NormalizePath(const char* gamePath, std::vector<std::string>* parts);

// Host path of an existing file or directory (every component matched without case).
bool Resolve(const char* gamePath, std::string* hostPath);
// Host path for creating: existing components are matched without case, the missing rest is
// taken as written. False when refused or when a parent is missing.
bool ResolveForCreate(const char* gamePath, std::string* hostPath);

enum class Mode { Read, Write, ReadWrite, Append };

struct File;
File* Open(const char* gamePath, Mode mode);   // null when missing or refused
// False when the last buffered bytes could not be written (errno tells why).
bool Close(File* f);
size_t Read(File* f, void* buf, size_t size);
size_t Write(File* f, const void* buf, size_t size);
// whence: 0 start, 1 current, 2 end. Returns the new position or -1.
int64_t Seek(File* f, int64_t offset, int whence);
int64_t Tell(File* f);
int64_t Size(File* f);
bool Flush(File* f);

bool Exists(const char* gamePath);
bool IsDirectory(const char* gamePath);
int64_t FileSize(const char* gamePath);       // -1 when missing
bool Delete(const char* gamePath);
bool MakeDir(const char* gamePath);           // an existing directory is fine
bool Rename(const char* fromGamePath, const char* toGamePath);  // replaces the target
// Renames a directory; false when from is no directory or to exists already.
bool RenameDirectory(const char* fromGamePath, const char* toGamePath);
// Removes a directory with everything in it; symbolic links are removed, never followed. A
// missing directory is fine.
bool RemoveDirectory(const char* gamePath);
// Puts a file or a directory (its entries: creations, renames) on the disk (fsync).
bool SyncPath(const char* gamePath);

// The writes of the calling thread under one directory, kept in memory: while a capture is set,
// files opened there for writing, whole-file writes, commits, deletions and renames within it
// change the capture instead of the disk, and opening, existence, sizes and listings of its files
// see the capture over the disk. Only the directory's own files (not sub-directories) are taken.
// A save forms its files so in the frame; a writer puts them on the disk later.
struct CapturedFile {
  std::string name;  // as the writer named it
  bool present = false;  // false: deleted
  std::vector<uint8_t> data;
};
struct Capture {
  std::string dir;  // game path of the directory
  std::vector<CapturedFile> files;  // in the order of their first write or deletion
  std::unordered_map<std::string, size_t> index = {};  // lower-case name -> files
  CapturedFile* Find(const std::string& name);
  const CapturedFile* Find(const std::string& name) const;
  CapturedFile& Add(const std::string& name);
  void Remove(const std::string& name);
};
// Sets the capture of the calling thread; null ends it.
void SetCapture(Capture* capture);

// Whether game paths may name entries of the disk, from the listings of the directories on their
// way, each read once: false means certainly missing (true: look with Open). For a caller that asks
// about many paths of a tree that does not change meanwhile, such as the archive's mount, which
// looks for a loose file beside every archived one.
class DiskListing {
 public:
  bool MayExist(const char* gamePath);

 private:
  struct Dir {
    std::unordered_map<std::string, std::string> folded;  // folded name -> name
    std::unordered_set<std::string> exact;
  };
  const Dir& Listed(const std::string& hostDir);
  std::unordered_map<std::string, Dir> dirs_;  // by host path
};

// Test hook: the n-th write or close of a file opened for writing, counted from this call, fails
// (EIO); 0 switches it off (the default). WriteCount tells how many were made since.
void FailNthWrite(int n);
int WriteCount();

// Names (not paths) of the entries of a directory matching a '*'/'?' pattern, e.g.
// "data\\texts\\*.eng"; files or directories only. Sorted without case.
std::vector<std::string> Enumerate(const char* gamePattern, bool directories);

// '*' matches any run, '?' (when questionMark) any one character; ASCII letters compared without case.
bool MatchPattern(const char* pattern, const char* name, bool questionMark = true);

// Whole-file helpers. WriteFileAtomic writes a temp file beside the target, then renames it, so a
// failed write never leaves a broken file in place of a good one. On failure errno tells why.
bool ReadFile(const char* gamePath, std::vector<uint8_t>* out);
bool WriteFileAtomic(const char* gamePath, const void* data, size_t size);

// Host-path variant for tools that take paths from their command line.
bool WriteHostFileAtomic(const std::string& hostPath, const void* data, size_t size);

// Many whole files into one existing directory of the disk, each put on the disk (fsync) before
// the call returns. ViaTemp: each goes through a temp file beside its target, renamed over it, so a
// failure leaves the old file; Directly: straight into its name, for a directory that is itself a
// temporary one, renamed into place once complete. Names are matched without case against the
// directory as game paths are. The directory's own entries are not synchronised: the caller syncs
// the directory (SyncPath) once after the last call. False at the first failure, with errno and the
// file's name in *failed: the failed file and those written with it but not yet synchronised are
// removed (a temp file's target keeps what it held). Never captured.
struct FileBytes {
  std::string name;
  const void* data = nullptr;
  size_t size = 0;
};
enum class Replace { ViaTemp, Directly };
bool WriteFiles(const char* gameDir, const std::vector<FileBytes>& files, Replace how, std::string* failed);

// The last step of every atomic write: the temp file f, written beside its target, goes to the
// disk (fsync) before it is renamed over the target, so a power cut leaves the old file or the
// new one, never an empty one. f is closed in every case; on failure the temp file is removed,
// the target is untouched and errno tells why.
bool CommitHost(File* f, const std::string& tempHostPath, const std::string& targetHostPath);
bool Commit(File* f, const char* tempGamePath, const char* targetGamePath);

// Reads at an absolute offset without moving the file position (for files opened to read only).
size_t ReadAt(File* f, int64_t offset, void* buf, size_t size);

// Host-path variants for tools and the archive builder, which work on trees named on a command
// line. No case folding and no refusal: the caller names the host path it means.
File* OpenHost(const std::string& hostPath, Mode mode);
bool IsHostDirectory(const std::string& hostPath);
int64_t HostFileSize(const std::string& hostPath);  // -1 when missing or a directory
bool RenameHost(const std::string& from, const std::string& to);  // replaces the target
bool DeleteHost(const std::string& hostPath);
// Names in hostDir matching a '*'/'?' pattern; files or directories only; "." and ".." never.
// Sorted without case.
std::vector<std::string> EnumerateHost(const std::string& hostDir, const char* pattern, bool directories);

// A Windows-style path of the channel programs (".\\Downloads\\", "%s\\netgame.ini", an installed
// game's folder) as a host path: '\\' becomes '/', a relative path stays relative to the working
// directory, an absolute one is taken as it is, and each component that exists is matched without
// case as Resolve does; the missing rest is taken as written. "." is dropped and ".." goes up: the
// caller names its own path, nothing is refused. A trailing separator is kept.
std::string MapWindowsPath(const std::string& windowsPath);

}  // namespace pfs
