// Registration and its Linux counterparts: shared libraries' entry points through dlopen, App Paths
// and RunOnce in the registry layer, desktop entries for Start-menu shortcuts, the "Delete" section,
// and the replacements at the next login.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "installer/DesktopEntry.h"
#include "installer/FileDecisions.h"
#include "installer/InstallerState.h"
#include "installer/SetupVariables.h"
#include "platform/fs/Fs.h"
#include "platform/ini/Profile.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

namespace installer {

namespace {

// The number of REG_MULTI_SZ: strings that each end in a zero, with one more zero behind the last.
constexpr uint32_t kTypeMultiString = 7;
constexpr preg::Root HKLM = preg::Root::LocalMachine;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Reads the list as a flat run of pairs, source then target. It can't stop at the first empty
// string as readers of such lists usually do, because an empty target is how a pair asks for
// deletion. The bytes "a",0,0,0 give "a", "" and "", and dropping the odd last one leaves the pair
// ("a", ""). A missing value or one of another type reads as an empty list.
std::vector<std::string> ReadPendingList() {
  std::vector<std::string> out;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!preg::GetValue(HKLM, keys::kSessionManager, keys::kPendingRenames, &type, &data) ||
      type != kTypeMultiString)
    return out;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = pos;
    while (end < data.size() && data[end] != 0) ++end;
    out.emplace_back(data.begin() + long(pos), data.begin() + long(end));
    pos = end + 1;
  }
  // The list's closing zero reads as one more empty string.
  if (out.size() % 2) out.pop_back();
  return out;
}

bool WritePendingList(const std::vector<std::string>& list) {
  // An empty list removes the value, so no bare closing zero is left behind as data.
  if (list.empty()) return preg::DeleteValue(HKLM, keys::kSessionManager, keys::kPendingRenames);
  std::vector<uint8_t> data;
  for (const std::string& s : list) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
  }
  data.push_back(0);
  return preg::CreateKey(HKLM, keys::kSessionManager) &&
         preg::SetValue(HKLM, keys::kSessionManager, keys::kPendingRenames, kTypeMultiString, data.data(),
                        data.size());
}

// The path that the autostart entry will run at the next login. readlink writes no terminating
// zero, so the string is built from the returned length.
std::string OwnProgram() {
  const std::string& own = theInstaller().ownPath;
  if (!own.empty()) return own;
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string("stub");
}

void WriteAutostartEntry() {
  const std::string path = PendingAutostartPath();
  CreateFolderPath(FolderOf(path) + "/");
  // The program path passes two layers: ExecArgument makes it one argument of the command line,
  // then EscapeDesktopValue escapes the whole line for the file. The option is added between the
  // two, outside the argument.
  DesktopEntry e;
  e.lines = {"[Desktop Entry]", "Type=Application", "Name=Harwick Game Channel update",
             "Exec=" + EscapeDesktopValue(ExecArgument(OwnProgram()) + " --apply-pending"), "NoDisplay=true"};
  const std::string text = e.Text();
  if (!pfs::WriteHostFileAtomic(path, text.data(), text.size()))
    Log("Installer: cannot write %s: %s", path.c_str(), std::strerror(errno));
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  char buf[4096];
  // The last block is usually short: read then fails although gcount still holds its bytes. The
  // next read on the failed stream gets 0 bytes and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, size_t(in.gcount()));
    if (text.size() > kMaxDesktopEntryBytes) break;  // read as too large: no entry
  }
  return text;
}

}  // namespace

// There are no 8.3 names to look up here, so an existing file is its own short path and a missing
// one gives "".
std::string ShortPathOf(const std::string& path) { return Exists(path) ? path : std::string(); }

// Loads the library, calls its registering or unregistering entry point and then sees to its
// shared-library count. Without kRegister the call unregisters. A failure goes through report,
// where kKeepErrorFlag leaves the installer's error flag alone and kNoMessage turns the message
// box into a log line. A result below 0 is a failure, as with any HRESULT, and leaves the count
// untouched.
int32_t RegisterServer(const std::string& path, int flags) {
  InstallerState& s = theInstaller();
  if ((flags & kRegister) && (flags & kUnregisterInvalid)) return E_INVALIDARG;
  const char* entry = (flags & kRegister) ? "DllRegisterServer" : "DllUnregisterServer";
  auto report = [&](const std::string& why) {
    if (!(flags & kKeepErrorFlag)) s.errorFlag = true;
    if (!(flags & kNoMessage)) ShowMessage(14, MB_ICONSTOP, path.c_str(), why.c_str());
    else Log("Installer: %s %s: %s", (flags & kRegister) ? "registering" : "unregistering", path.c_str(), why.c_str());
  };
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not in the
  // middle of the entry point.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    report(why ? why : "the library cannot be loaded");
    return TYPE_E_CANTLOADLIBRARY;
  }
  using EntryPoint = int32_t (*)();
  EntryPoint fn = reinterpret_cast<EntryPoint>(dlsym(lib, entry));
  if (!fn) {
    // The text belongs to the dl functions and a later call may overwrite it, so it is reported
    // before dlclose.
    const char* why = dlerror();
    report(why ? why : "the entry point is missing");
    dlclose(lib);
    return TYPE_E_CANTLOADLIBRARY;
  }
  const int32_t result = fn();
  dlclose(lib);
  if (result < 0) {
    char why[64];
    std::snprintf(why, sizeof why, "%s returned 0x%08X", entry, unsigned(result));
    report(why);
    return result;
  }
  // The key exists on every Windows system; a fresh registry here makes it.
  if (!preg::CreateKey(HKLM, keys::kSharedDlls)) return result;
  uint32_t count = 0;
  const std::string shortPath = ShortPathOf(path);
  // Any count other than 0 means that the library is already recorded, and it stays as it is: a
  // second registration does not raise a 1 to 2. A missing or zero count is written anew below.
  const bool counted = (!shortPath.empty() && preg::GetDword(HKLM, keys::kSharedDlls, shortPath, &count) && count) ||
                       (preg::GetDword(HKLM, keys::kSharedDlls, path, &count) && count);
  if (!counted) preg::SetDword(HKLM, keys::kSharedDlls, path, (flags & kRegister) ? 1u : 0xFFFFFFFFu);
  return result;
}

// The value's whole text is the program's path: ApplyPendingOperations starts it without
// arguments, so a command line with options would not work here.
void AddRunOnce(const std::string& name, const std::string& path) {
  if (!preg::CreateKey(HKLM, keys::kRunOnce) || !preg::SetString(HKLM, keys::kRunOnce, name, path))
    ShowMessage(15, MB_ICONEXCLAMATION, path.c_str(), path.c_str());
}

void WriteAppPath(const std::string& name, const std::string& path) {
  // App Paths name Windows programs: a name without ".exe" gets it (compared without case).
  std::string keyName = name;
  // The length test keeps the pointer from landing before the string. "Game" becomes "Game.exe",
  // while "Game.EXE" stays as it is.
  if (keyName.size() < 4 || strcasecmp(keyName.c_str() + keyName.size() - 4, ".exe") != 0) keyName += ".exe";
  const std::string key = std::string(keys::kAppPaths) + "\\" + keyName;
  // The empty value name is the key's default value, which holds the program itself; "Path" holds
  // its folder.
  if (!preg::CreateKey(HKLM, key) || !preg::SetString(HKLM, key, "", path) || !preg::SetString(HKLM, key, "Path", FolderOf(path)))
    Log("Installer: cannot write the App Paths key %s", keyName.c_str());
}

// Builds the entry's path from the start menu folder, the "Startmenu" setting and the name. When
// the folder or the setting is empty, no shortcut is made and nothing is reported.
void CreateStartMenuShortcut(const std::string& name, const std::string& target) {
  ExpandVariables("%StartMenuPrograms%");
  // Copied, since the expansion buffer is shared and the next ExpandVariables call overwrites it.
  const std::string programs = ExpandedText();
  if (programs.empty()) return;
  const std::string menu = pini::GetProfileString("Settings", "Startmenu", "", theInstaller().setupInfPath, 256);
  if (menu.empty()) return;
  const std::string folder = HostPath(programs + "/" + menu + "/");
  if (!CreateFolderPath(folder)) return;
  const std::string file = folder + name + ".desktop";
  DesktopEntry entry = NewDesktopEntry(name, target, FolderOf(target));
  DesktopEntry existing;
  // An existing entry keeps its own command and settings; only its name is set.
  if (Exists(file) && ParseDesktopEntry(ReadSmallFile(file), &existing)) entry = existing;
  // Set after the choice above, so that a kept entry gets the name too.
  entry.Set("Name", EscapeDesktopValue(name));
  const std::string text = entry.Text();
  if (!pfs::WriteHostFileAtomic(file, text.data(), text.size()))
    Log("Installer: cannot write %s: %s", file.c_str(), std::strerror(errno));
}

// Creates the folders up to the last separator and returns 1 when the folder exists at the end.
// The text must end in a separator: "/a/b" gives 0, so that a file's name is not made into a
// folder. "/a/b/c/" first calls itself with "/a/b/", then makes "/a/b/c".
int CreateFolderPath(const std::string& pathText) {
  const std::string path = HostPath(pathText);
  if (path.empty() || path.back() != '/') return 0;
  const std::string folder = path.substr(0, path.size() - 1);
  if (folder.empty() || IsDir(folder)) return 1;
  const size_t parent = folder.find_last_of('/');
  // The result can be ignored: if the parent is still missing, the mkdir below fails as well.
  if (parent != std::string::npos && parent > 0) CreateFolderPath(folder.substr(0, parent + 1));
  // mkdir also fails when another process has made the folder since the first test; the second
  // IsDir counts that as success.
  return mkdir(folder.c_str(), 0755) == 0 || IsDir(folder) ? 1 : 0;
}

// Works through File1, File2 and so on, then Folder1, Folder2 and so on. Each run ends at the
// first missing or empty key, so a gap in the numbers hides the entries behind it. Files go first
// because rmdir removes empty folders only; for the same reason an inner folder must be listed
// before its parent.
void ProcessDeleteSection() {
  const std::string& inf = theInstaller().setupInfPath;
  char key[32];
  for (int n = 1;; ++n) {
    std::snprintf(key, sizeof key, "File%d", n);
    const std::string value = pini::GetProfileString("Delete", key, "", inf, pini::kMaxLineBytes);
    if (value.empty()) break;
    char path[260];
    // A value cut to its buffer would name another file: a value too long is passed over.
    if (value.size() >= 260) continue;
    ExpandVariables(value.c_str());
    // CopyExpanded returns 0 for a text that doesn't fit, but 1 for an empty one, since it counts
    // the closing zero. The second test catches the empty path.
    if (!CopyExpanded(path, sizeof path) || !path[0]) continue;
    const std::string host = HostPath(path);
    // The section names what an older installation may have left: a fresh one has nothing of it,
    // and a file that is not there has nothing to unregister.
    if (Exists(host)) RegisterServer(host, kUnregisterInvalid | kNoMessage | kKeepErrorFlag);
    if (unlink(host.c_str()) == 0) Log("Installer: deleted %s", host.c_str());
  }
  for (int n = 1;; ++n) {
    std::snprintf(key, sizeof key, "Folder%d", n);
    const std::string value = pini::GetProfileString("Delete", key, "", inf, pini::kMaxLineBytes);
    if (value.empty()) break;
    char path[260];
    // A value cut to its buffer would name another file: a value too long is passed over.
    if (value.size() >= 260) continue;
    ExpandVariables(value.c_str());
    if (!CopyExpanded(path, sizeof path) || !path[0]) continue;
    // Trailing separators go, but the size test in the loop keeps "/" from becoming an empty path.
    std::string host = HostPath(path);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (rmdir(host.c_str()) == 0) Log("Installer: removed %s", host.c_str());
  }
}

// WriteAutostartEntry creates this file and ApplyPendingOperations removes it, so both runs must
// see the same environment. An empty XDG_CONFIG_HOME counts as unset.
std::string PendingAutostartPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string dir = config && *config ? config : "";
  if (dir.empty()) {
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "") + "/.config";
  }
  return dir + "/autostart/korvane-stub-pending.desktop";
}

// Records that from is to be moved to to at the next login; an empty to asks for from to be
// deleted. Pairs are applied in the order of the calls, so the deletion of a target must be added
// before the move that replaces it.
void AddPendingRename(const std::string& from, const std::string& to) {
  std::vector<std::string> list = ReadPendingList();
  // A second install before the login would record the pair again; applied twice, its "delete the
  // target" would remove the file that the first "move" put in place.
  bool known = false;
  for (size_t i = 0; i + 1 < list.size(); i += 2) known |= list[i] == from && list[i + 1] == to;
  if (!known) {
    list.push_back(from);
    list.push_back(to);
  }
  if (!WritePendingList(list)) {
    Log("Installer: cannot record the replacement of %s", from.c_str());
    theInstaller().errorFlag = true;
    return;
  }
  // Also done for a pair already known, which restores an autostart entry that has gone missing.
  WriteAutostartEntry();
}

// Carries out the recorded pairs in order, then starts the RunOnce programs. A pair that fails
// doesn't stop the others; it is kept for the next login. The result speaks for the pairs alone: a
// RunOnce program that can't be started is logged and doesn't change it.
bool ApplyPendingOperations() {
  const std::vector<std::string> list = ReadPendingList();
  std::vector<std::string> left;
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    const std::string& from = list[i];
    const std::string& to = list[i + 1];
    // A file already gone counts as deleted, but a move without its source is a failure. rename
    // works within one file system only, so the source has to be stored on the same one as its
    // target.
    const bool ok = to.empty() ? (unlink(from.c_str()) == 0 || errno == ENOENT) : rename(from.c_str(), to.c_str()) == 0;
    if (!ok) {
      Log("Installer: cannot %s %s: %s", to.empty() ? "delete" : "move", from.c_str(), std::strerror(errno));
      left.push_back(from);
      left.push_back(to);
    } else {
      Log("Installer: %s %s%s%s", to.empty() ? "deleted" : "moved", from.c_str(), to.empty() ? "" : " to ",
          to.c_str());
    }
  }
  // Written back before any RunOnce program starts, so that such a program finds the finished
  // pairs already gone from the list.
  WritePendingList(left);
  for (const std::string& name : preg::ValueNames(HKLM, keys::kRunOnce)) {
    std::string program;
    const bool have = preg::GetString(HKLM, keys::kRunOnce, name, &program);
    // Deleted before it starts: a program that fails is not started again at every login.
    preg::DeleteValue(HKLM, keys::kRunOnce, name);
    if (!have || program.empty()) continue;
    pproc::Process p;
    if (!pproc::Start(program, {}, FolderOf(program), &p))
      Log("Installer: cannot start %s", program.c_str());
  }
  // While a pair is left the autostart entry stays, and the next login tries again.
  if (left.empty()) unlink(PendingAutostartPath().c_str());
  return left.empty();
}

}  // namespace installer
