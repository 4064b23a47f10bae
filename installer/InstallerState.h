#pragma once
// The installer's process-wide state and its message functions.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "installer/InstallerUi.h"

namespace installer {

// What the registry keeps, and the paths the installer touches in it.
namespace keys {
constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingRenames[] = "PendingFileRenameOperations";
}  // namespace keys

// The byte writer of installed files; tests swap it to inject failures.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

struct InstallerState {
  std::string ownPath;
  std::string windowsDir, systemDir;
  std::string setupInfPath;  // the extracted setup.inf, empty until extracted
  std::string destFolder;    // without a trailing separator
  bool installNetscapePlugin = false;
  bool installIEControl = false;
  bool errorFlag = false;
  bool cancelFlag = false;
  bool rebootNeeded = false;
  int installedCount = 0;
  bool yesToAll = false, noToAll = false;
  uint32_t bytesDone = 0;
  int32_t totalSize = 0;
  // The sum of the cabinet's file sizes: the progress total when "TotalSize" is missing or 0.
  uint64_t cabinetBytes = 0;
  bool progressDialog = false;
  bool ntFamily = true;
  bool fdiError = false;  // the cabinet library's error flag
  InstallerUi* ui = nullptr;
  WriteFunction write = nullptr;  // null: ::write
};

// The one instance.
InstallerState& theInstaller();
// Back to a fresh state (tests, and the start of every run).
void ResetInstaller();

// A message box with the text of string textId formatted with the arguments; the caption is string 3.
int ShowMessage(int textId, unsigned style, ...);
// The same with a text of no table.
int ShowMessageText(const char* format, unsigned style, ...) __attribute__((format(printf, 1, 3)));
// Two table strings as they stand.
int ShowStringMessage(int textId, int captionId, unsigned style);

// The installer's log lines (stderr unless a sink is set).
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A path of setup.inf or of a variable as the disk knows it: '\' becomes '/'.
std::string HostPath(const std::string& path);

}  // namespace installer
