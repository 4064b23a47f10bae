#pragma once
// setup.inf's decisions for each file of the cabinet (whether, where and how it is installed), what
// follows once it is written, and the registration counterparts (App Paths, RunOnce, shared
// libraries' entry points, Start-menu entries, the "Delete" section).
#include <cstdint>
#include <ctime>
#include <string>

#include "installer/CabinetApi.h"
#include "platform/cab/Cabinet.h"

namespace installer {

// One file being written. The bytes go to a temporary file beside the target that replaces it only
// when the file is whole, so a cancel or a failure leaves the installed version as it was.
struct InstallFileHandle : pcab::Output {
  int fd = -1;
  std::string path;      // target (ending in ".hw" when tempName: it could not be replaced at once)
  std::string tempPath;  // where the bytes are written; empty: straight into path (setup.inf)
  std::string fileName;  // the name in the cabinet: its section of setup.inf
  bool registerFlag = false;
  bool tempName = false;
  bool runOnce = false;
  bool executable = false;  // an ELF program or a script, by its first bytes
  uint64_t written = 0;
  int Write(const void* data, int count) override;
};

// Closes the handle, removes its temporary file and frees it (a file that was not finished).
void AbandonFile(InstallFileHandle* handle);

struct FileCompareInfo {
  uint16_t cabDate = 0, cabTime = 0;
  time_t installedTime = 0;  // the existing file's last write
  time_t cabFileTime = 0;
  std::string target;
  uint32_t installedHigh = 0, installedLow = 0;
  uint32_t cabHigh = 0, cabLow = 0;
  int64_t installedSize = 0;
  int64_t cabSize = 0;
};

// DOS date and time (local) to seconds since the epoch; false for a date or time that is none.
bool DosToTime(uint16_t date, uint16_t time, time_t* out);

intptr_t DecideFileCopy(const FdiNotification& n);
int CheckFileDate(FileCompareInfo* info, bool mustExist);
// After the file is written: times, attributes, the replacement at the next login, registration,
// RunOnce, App Paths, Start-menu entry; counts the file. Frees the handle.
void FinishInstalledFile(const FdiNotification& n, InstallFileHandle* handle);

// RegisterServer flags.
constexpr int kRegister = 1;
constexpr int kUnregisterInvalid = 2;
constexpr int kNoMessage = 4;
constexpr int kKeepErrorFlag = 8;
constexpr int32_t E_INVALIDARG = int32_t(0x80070057);
constexpr int32_t TYPE_E_CANTLOADLIBRARY = int32_t(0x80029C4A);

int32_t RegisterServer(const std::string& path, int flags);
void AddRunOnce(const std::string& name, const std::string& path);
void WriteAppPath(const std::string& name, const std::string& path);
void CreateStartMenuShortcut(const std::string& name, const std::string& target);
// path ends in '\' or '/'; 1 when the folder exists or was made.
int CreateFolderPath(const std::string& path);
void ProcessDeleteSection();

// The short form of a path: the path itself when the file exists, else "" (no short form).
std::string ShortPathOf(const std::string& path);

// The list of replacements at the next login (HKLM Session Manager "PendingFileRenameOperations"):
// pairs (from, to), an empty "to" deleting "from". Adding writes the autostart entry that applies it.
void AddPendingRename(const std::string& from, const std::string& to);
// Applies the list and the RunOnce entries (stub --apply-pending): each pair in order, then each
// RunOnce value deleted and its program started once; the list and the autostart entry are removed.
// False when a pair could not be applied (it stays for the next time).
bool ApplyPendingOperations();
// "$XDG_CONFIG_HOME/autostart/korvane-stub-pending.desktop".
std::string PendingAutostartPath();

}  // namespace installer
