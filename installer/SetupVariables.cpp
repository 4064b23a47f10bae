/*
 * Expands %Name% variables in the texts of setup.inf. InitVariables builds a table in which static
 * variables get their value once, while dynamic ones keep a provider that runs at each expansion.
 * ExpandVariables looks names up there and leaves its result in one shared string, which
 * CopyExpanded and ExpandedText hand out until the next expansion replaces it. Before
 * InitVariables has run, every name expands to nothing.
 */
#include "installer/SetupVariables.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>

#include "installer/InstallerState.h"
#include "installer/Strings.h"
#include "platform/registry/Registry.h"

#ifndef KORV_MULTIARCH_LIB_DIR
#define KORV_MULTIARCH_LIB_DIR "/usr/lib"
#endif

namespace installer {

namespace {

using Provider = void (*)(char* buf, size_t size);

// The name is stored in lower case, as ExpandVariables compares it. The value is filled for static
// variables only.
struct SetupVariable {
  std::string name;
  bool dynamic = false;
  Provider provider = nullptr;
  std::string value;
};

std::vector<SetupVariable> gTable;
std::string gExpanded;

// Cuts the value to size - 1 bytes and always ends it with a zero; a size of 0 writes nothing.
void Put(char* buf, size_t size, const std::string& value) {
  if (!size) return;
  const size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buf, value.data(), n);
  buf[n] = 0;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// HOME wins; without it the user database is asked for the effective user. May return "".
std::string Home() {
  std::string home = Env("HOME");
  if (home.empty())
    if (const passwd* pw = getpwuid(geteuid())) home = pw->pw_dir ? pw->pw_dir : "";
  return home;
}

void TimeValue(char* buf, size_t size, const char* format) {
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // strftime returns 0 when the text doesn't fit and leaves the buffer's content undefined, so it
  // is emptied.
  if (size && strftime(buf, size, format, &t) == 0) buf[0] = 0;
}

void ProvideTime(char* buf, size_t size) { TimeValue(buf, size, "%X"); }
void ProvideDate(char* buf, size_t size) { TimeValue(buf, size, "%x"); }

// Environment names are case-sensitive here, hence the spellings; the first one that isn't empty
// wins. The closing Put clears what the previous provider left in the shared buffer.
void ProvideTempDir(char* buf, size_t size) {
  for (const char* name : {"TEMP", "Temp", "temp", "TMP", "Tmp", "tmp"}) {
    const std::string v = Env(name);
    if (!v.empty()) return Put(buf, size, v);
  }
  Put(buf, size, "");
}

void ProvideWindowsDir(char* buf, size_t size) { Put(buf, size, theInstaller().windowsDir); }
void ProvideSystemDir(char* buf, size_t size) { Put(buf, size, theInstaller().systemDir); }

// Registry values start out empty: a missing key or value gives "".
void RegistryValue(char* buf, size_t size, const char* key, const char* name) {
  std::string value;
  preg::GetString(preg::Root::LocalMachine, key, name, &value);
  Put(buf, size, value);
}

void ProvideProgramsDir(char* buf, size_t size) {
  RegistryValue(buf, size, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
}
void ProvideCommonDir(char* buf, size_t size) {
  RegistryValue(buf, size, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir");
}

void ProvideComputerName(char* buf, size_t size) {
  // Zeroed and one byte longer than gethostname is told, so a name that is cut still ends in a
  // zero.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) Put(buf, size, host);
}

void ProvideLoginName(char* buf, size_t size) {
  if (const passwd* pw = getpwuid(geteuid()))
    if (pw->pw_name) Put(buf, size, pw->pw_name);
}

const char* OwnerKey() {
  return theInstaller().ntFamily ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                 : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}
void ProvideUserName(char* buf, size_t size) { RegistryValue(buf, size, OwnerKey(), "RegisteredOwner"); }
void ProvideUserCompany(char* buf, size_t size) { RegistryValue(buf, size, OwnerKey(), "RegisteredOrganization"); }

void ProvideDesktop(char* buf, size_t size) { Put(buf, size, XdgDesktopDir()); }
void ProvideStartMenu(char* buf, size_t size) { Put(buf, size, XdgApplicationsDir()); }
// No common folders exist here: these leave the shared buffer as the entry before left it.
void ProvideNoCommonFolder(char*, size_t) {}

// The installer's folder, without a trailing separator. A path without any slash gives "".
void ProvideSourceDir(char* buf, size_t size) {
  const std::string& own = theInstaller().ownPath;
  const size_t slash = own.find_last_of('/');
  Put(buf, size, slash == std::string::npos ? std::string() : own.substr(0, slash));
}

// Dynamic, so a destination folder chosen after InitVariables still takes effect.
void ProvideInstallDir(char* buf, size_t size) { Put(buf, size, theInstaller().destFolder); }

// 0: nothing looked up yet; 1: the registry was read; 2: settled, the stored folder is used from
// here on.
int gNsState = 0;
std::string gNsFolder;

// Each expansion takes one step. The first reads the registry and may give "". If the folder is
// still empty, the second opens the folder browser; on cancel it shows message 23. Later
// expansions return the stored result, even an empty one, without asking again.
void ProvideNsPlugin(char* buf, size_t size) {
  if (gNsState == 0) {
    std::string dir;
    if (preg::GetString(preg::Root::CurrentUser, "Software\\Netscape\\Netscape Navigator\\Main", "Install Directory",
                        &dir) &&
        !dir.empty())
      gNsFolder = dir + "\\Program\\Plugins";
    gNsState = 1;
  } else if (gNsState == 1) {
    if (gNsFolder.empty()) {
      std::string chosen;
      InstallerUi* ui = theInstaller().ui;
      // Accepts a folder that directly holds a regular file netscape.exe. The browser uses it to
      // judge folders, and it is applied once more to the folder returned.
      auto hasNetscape = [](const std::string& folder) {
        struct stat st;
        return stat((HostPath(folder) + "/netscape.exe").c_str(), &st) == 0 && S_ISREG(st.st_mode);
      };
      if (ui && ui->BrowseFolder(LoadText(22), hasNetscape, &chosen) && hasNetscape(chosen))
        gNsFolder = chosen + "\\Plugins";
      else
        ShowMessage(23, MB_ICONEXCLAMATION);
    }
    gNsState = 2;
  }
  Put(buf, size, gNsFolder);
}

void ProvideEmpty(char* buf, size_t size) { Put(buf, size, ""); }

struct Definition {
  const char* name;
  bool dynamic;
  Provider provider;
};

// The order matters: DesktopCommon must follow Desktop, and StartMenuProgramsCommon must follow
// StartMenuPrograms, because their provider writes nothing and so takes over the value before it.
// Dynamic entries don't touch the shared buffer and may stand anywhere.
const Definition kDefinitions[kVariableCount] = {
    {"Time", true, ProvideTime},
    {"Date", true, ProvideDate},
    {"TempDir", false, ProvideTempDir},
    {"WindowsDir", false, ProvideWindowsDir},
    {"SystemDir", false, ProvideSystemDir},
    {"ProgramsDir", false, ProvideProgramsDir},
    {"CommonDir", false, ProvideCommonDir},
    {"ComputerName", false, ProvideComputerName},
    {"LoginName", false, ProvideLoginName},
    {"UserName", false, ProvideUserName},
    {"UserCompany", false, ProvideUserCompany},
    {"Desktop", false, ProvideDesktop},
    {"DesktopCommon", false, ProvideNoCommonFolder},
    {"StartMenu", false, ProvideStartMenu},
    {"StartMenuPrograms", false, ProvideStartMenu},
    {"StartMenuProgramsCommon", false, ProvideNoCommonFolder},
    {"SourceDir", false, ProvideSourceDir},
    {"InstallDir", true, ProvideInstallDir},
    {"NSPlugin", true, ProvideNsPlugin},
    {"IEPlugin", false, ProvideEmpty},
    {"OperaPlugin", false, ProvideEmpty},
};

// Changes A to Z only, whatever the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

// Takes the environment variable, then the user-dirs.dirs file, then Desktop in the home folder.
std::string XdgDesktopDir() {
  std::string dir = Env("XDG_DESKTOP_DIR");
  if (dir.empty()) {
    // xdg-user-dirs keeps it as XDG_DESKTOP_DIR="$HOME/Desktop".
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = Home() + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
      // 16 is the length of "XDG_DESKTOP_DIR=". With a home of /home/u, the value "$HOME/Files"
      // loses its quotes, then its first 5 characters, and becomes /home/u/Files. Only an absolute
      // path is taken, and the last usable line wins.
      std::string v = line.substr(16);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
      if (!v.empty() && v[0] == '/') dir = v;
    }
  }
  if (dir.empty()) dir = Home() + "/Desktop";
  return dir;
}

std::string XdgApplicationsDir() {
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty()) data = Home() + "/.local/share";
  return data + "/applications";
}

// Can be called again: the old table is dropped first, so no entry appears twice. The two system
// folders are settled before the table is built because their providers read them; a folder that
// is already set is kept.
int InitVariables() {
  FreeVariables();
  InstallerState& s = theInstaller();
  if (s.windowsDir.empty()) {
    s.windowsDir = Env("KORVANE_WINDOWS_DIR");
    if (s.windowsDir.empty()) s.windowsDir = "/etc";
  }
  if (s.systemDir.empty()) {
    s.systemDir = Env("KORVANE_SYSTEM_DIR");
    if (s.systemDir.empty()) s.systemDir = KORV_MULTIARCH_LIB_DIR;
  }
  gNsState = 0;
  gNsFolder.clear();
  // One buffer for every static provider, not cleared between them: a provider that finds nothing
  // leaves the value of the entry before it (the common folders take the per-user ones).
  char shared[512] = {};
  for (const Definition& d : kDefinitions) {
    SetupVariable v;
    v.name = Lower(d.name);
    v.dynamic = d.dynamic;
    v.provider = d.provider;
    if (!d.dynamic) {
      d.provider(shared, sizeof shared);
      shared[sizeof shared - 1] = 0;
      v.value = shared;
    }
    gTable.push_back(std::move(v));
  }
  return 1;
}

// "%%" gives one percent sign, an unknown name gives nothing, and a name without its closing
// percent sign runs to the end of the text. Inserted values aren't expanded again. With the
// destination /opt/game, "%InstallDir%/100%%" becomes "/opt/game/100%". Returns the length without
// a closing zero.
int ExpandVariables(const char* text) {
  gExpanded.clear();
  if (!text) return 0;
  const char* p = text;
  while (*p) {
    if (*p != '%') {
      gExpanded += *p++;
      continue;
    }
    ++p;
    if (*p == '%') {
      gExpanded += '%';
      ++p;
      continue;
    }
    const char* end = std::strchr(p, '%');
    const std::string name = Lower(end ? std::string(p, end) : std::string(p));
    p = end ? end + 1 : p + std::strlen(p);
    for (const SetupVariable& v : gTable) {
      if (v.name != name) continue;
      if (v.dynamic) {
        // A fresh, zeroed buffer: a provider that writes nothing gives "" here. A dynamic value is
        // cut to 259 bytes.
        char buf[260] = {};
        v.provider(buf, sizeof buf);
        buf[sizeof buf - 1] = 0;
        gExpanded += buf;
      } else {
        gExpanded += v.value;
      }
      break;
    }
  }
  return int(gExpanded.size());
}

// Returns the bytes copied with the closing zero, so an empty text gives 1 and 0 means failure. A
// buffer of 260 takes 259 characters; a longer text leaves dest empty, since a cut path would name
// another file.
int CopyExpanded(char* dest, size_t size) {
  if (!dest || size == 0) return 0;
  if (gExpanded.size() + 1 > size) {
    dest[0] = 0;
    Log("Installer: \"%s\" is longer than its buffer of %zu bytes", gExpanded.c_str(), size);
    return 0;
  }
  std::memcpy(dest, gExpanded.c_str(), gExpanded.size() + 1);
  return int(gExpanded.size() + 1);
}

// A reference to the shared string: copy it to keep it past the next ExpandVariables.
const std::string& ExpandedText() { return gExpanded; }

void FreeVariables() {
  gTable.clear();
  gExpanded.clear();
}

// Runs no provider, so dynamic variables show an empty value.
std::vector<VariableView> Variables() {
  std::vector<VariableView> out;
  for (const SetupVariable& v : gTable) out.push_back({v.name, v.dynamic, v.value});
  return out;
}

}  // namespace installer
