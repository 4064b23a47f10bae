/*
 * Decides from setup.inf and the installed copy whether a cabinet file is written, then puts the
 * written file in place. DecideFileCopy reads the file's own section, compares versions and dates,
 * and answers 0 to skip, -1 to stop the run, or a handle with an open temporary file. The handle
 * collects the bytes through Write and ends either in FinishInstalledFile, which renames it over
 * the target and does the follow-up steps, or in AbandonFile. The yes-to-all and no-to-all
 * answers, the error flag and the count of installed files live in theInstaller(), so they carry
 * from one file to the next.
 */
#include "installer/FileDecisions.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "platform/ini/Profile.h"
#include "platform/version/Version.h"

namespace installer {

namespace {

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Reads from setupInfPath, which FdiNotify fills while taking setup.inf out of the cabinet, so
// that file has to come first. A missing key gives 0, which leaves a switch off.
int ReadInt(const std::string& section, const char* key) {
  return pini::GetProfileInt(section.c_str(), key, 0, theInstaller().setupInfPath);
}

std::string ReadString(const std::string& section, const char* key, size_t size) {
  return pini::GetProfileString(section.c_str(), key, "", theInstaller().setupInfPath, size);
}

// The file's section's "Version" as the high and low halves; a missing one is 0.0.0.0.
void ReadVersion(const std::string& section, uint32_t* high, uint32_t* low) {
  int a = 0, b = 0, c = 0, d = 0;
  const std::string text = ReadString(section, "Version", pini::kTextBufferSize);
  // Fields the text does not supply stay 0: "2,5,1,300" gives high 0x00020005 and low 0x0001012C,
  // while "2.5" stops at the dot and counts as 2.0.0.0.
  std::sscanf(text.c_str(), "%d,%d,%d,%d", &a, &b, &c, &d);
  *high = uint32_t(a) * 65536u + (uint32_t(b) % 65536u);
  *low = uint32_t(c) * 65536u + (uint32_t(d) % 65536u);
}

// What follows for an installed file that stays: registration, RunOnce, App Paths, Start menu.
void AfterStepsForInstalled(const std::string& section, const std::string& target) {
  if (ReadInt(section, "Register")) RegisterServer(target, kRegister);
  if (ReadInt(section, "RunOnce")) AddRunOnce("HW System Updater", target);
  if (ReadInt(section, "AppPath")) WriteAppPath(section, target);
  const std::string shortcut = ReadString(section, "Startmenu", 256);
  if (!shortcut.empty()) CreateStartMenuShortcut(shortcut, target);
}

std::string DateText(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  char time[64] = {}, date[64] = {};
  strftime(time, sizeof time, "%X", &tm);
  strftime(date, sizeof date, "%x", &tm);
  return std::string(time) + ", " + date;
}

int AskNewerFile(const FileCompareInfo& info) {
  char installed[512], cab[512];
  const Language lang = CurrentLanguage();
  std::snprintf(installed, sizeof installed, TextOf(13, lang), int(info.installedSize),
                DateText(info.installedTime).c_str(), int(info.installedHigh >> 16), int(info.installedHigh & 0xFFFF),
                int(info.installedLow >> 16), int(info.installedLow & 0xFFFF));
  std::snprintf(cab, sizeof cab, TextOf(13, lang), int(info.cabSize), DateText(info.cabFileTime).c_str(),
                int(info.cabHigh >> 16), int(info.cabHigh & 0xFFFF), int(info.cabLow >> 16), int(info.cabLow & 0xFFFF));
  const std::string fmt = TextOf(10, lang);
  std::vector<char> text(fmt.size() + info.target.size() + sizeof installed + sizeof cab);
  std::snprintf(text.data(), text.size(), fmt.c_str(), info.target.c_str(), installed, cab);
  InstallerUi* ui = theInstaller().ui;
  // With no windows the newer installed file is kept.
  if (!ui) return IDNO;
  for (;;) {
    const int answer = ui->AskNewerFile(text.data(), TextOf(11, lang));
    // Cancel closes the dialog only once the user confirms it.
    if (answer != IDCANCEL || ShowMessage(12, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) return answer;
  }
}

// A target that is there but is neither a file nor a link (a folder, a FIFO, a device node) cannot
// take the file; opening a FIFO or a device would also stall the installer.
bool UnfitTarget(const std::string& path) {
  // lstat looks at a link itself, so a link is accepted whatever it leads to; a missing path is
  // accepted too.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

// The temporary file beside path.
int CreateTempBeside(const std::string& path, std::string* temp) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Sharing the target's folder keeps the later rename within one file system: "/opt/hw/a.dll" is
  // written as "/opt/hw/.a.dll.hwpart-" plus six characters.
  std::string name = dir + "/." + base + ".hwpart-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) *temp = name;
  return fd;
}

}  // namespace

// Date 11953 splits into 23, 5 and 17 and time 29642 into 14, 30 and 10, which makes 17 May 2003,
// 14:30:20: years count from 1980 and seconds are stored halved. The out value is untouched on
// failure.
bool DosToTime(uint16_t date, uint16_t time, time_t* out) {
  struct tm t = {};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59)
    return false;
  t.tm_isdst = -1;
  const time_t v = mktime(&t);
  if (v == time_t(-1)) return false;
  *out = v;
  return true;
}

int InstallFileHandle::Write(const void* data, int count) { return CabinetFileWrite(this, data, count); }

void AbandonFile(InstallFileHandle* h) {
  if (!h) return;
  // fd is -1 once FinishInstalledFile has closed it. The setup.inf handle has no tempPath, so its
  // file stays for FinishInstall to remove.
  if (h->fd >= 0) close(h->fd);
  if (!h->tempPath.empty()) unlink(h->tempPath.c_str());
  delete h;
}

// Returns 1 to copy, 0 to keep the installed file and -1 to stop the run. An earlier yes-to-all or
// no-to-all settles it before any date is looked at; otherwise an older installed file is replaced
// without a question and a newer one is asked about.
int CheckFileDate(FileCompareInfo* info, bool mustExist) {
  InstallerState& s = theInstaller();
  if (s.yesToAll) return 1;
  if (s.noToAll) return 0;
  if (!DosToTime(info->cabDate, info->cabTime, &info->cabFileTime)) {
    s.errorFlag = true;
    if (ShowMessage(9, MB_YESNO | MB_ICONSTOP, 1419, "") == IDNO) return -1;
  }
  struct stat st;
  if (stat(info->target.c_str(), &st) == 0) {
    info->installedTime = st.st_mtime;
    info->installedSize = st.st_size;
    // FinishInstalledFile stamps the cabinet's time on the file, so installing the same package
    // again finds equal times and skips it.
    if (info->installedTime == info->cabFileTime) return 0;
    if (info->installedTime < info->cabFileTime) return 1;
    switch (AskNewerFile(*info)) {
      case IDCANCEL: s.errorFlag = true; return -1;
      case IDYES: return 1;
      case IDNO: return 0;
      case IDYESTOALL: s.yesToAll = true; return 1;
      case IDNOTOALL: s.noToAll = true; return 0;
      default:
        s.errorFlag = true;
        return ShowMessage(9, MB_YESNO | MB_ICONSTOP, 1495, "") == IDNO ? -1 : 1;
    }
  }
  // mustExist is set when a version has just been read from the target, so a failing stat is an
  // error then; otherwise it simply means a first installation.
  if (mustExist) {
    s.errorFlag = true;
    if (ShowMessage(9, MB_YESNO | MB_ICONSTOP, 1446, info->target.c_str()) == IDNO) return -1;
  }
  return 1;
}

intptr_t DecideFileCopy(const FdiNotification& n) {
  InstallerState& s = theInstaller();
  const std::string& name = n.name;
  const int doRegister = ReadInt(name, "Register");
  const int runOnce = ReadInt(name, "RunOnce");
  const int noVersionCheck = ReadInt(name, "NoVersionCheck");
  // Read whole: a value longer than its 260 bytes would be cut into another path; it counts as empty.
  std::string destText = ReadString(name, "DestFolder", pini::kMaxLineBytes);
  if (destText.size() >= 260) {
    Log("Installer: the DestFolder of \"%s\" is longer than 259 bytes", name.c_str());
    destText.clear();
  }
  uint32_t cabHigh, cabLow;
  ReadVersion(name, &cabHigh, &cabLow);

  // Optional parts are skipped before their folder is looked at, so a missing DestFolder does not
  // stop the run for them.
  if ((EqualNoCase(name, "nphwgc.dll") || EqualNoCase(name, "hwgc_plugin.class")) && !s.installNetscapePlugin)
    return 0;
  if (EqualNoCase(name, "hwgc.ocx") && !s.installIEControl) return 0;

  char folder[260];
  ExpandVariables(destText.c_str());
  if (CopyExpanded(folder, sizeof folder) == 0 || folder[0] == 0) {
    Log("Installer: \"%s\" has no destination folder", name.c_str());
    s.errorFlag = true;
    return -1;
  }
  if (folder[0] == '\\') return 0;
  // The name comes from the cabinet: it must stay inside its folder.
  if (name.find_first_of("/\\") != std::string::npos || name == "." || name == ".." ||
      name.find("..") != std::string::npos) {
    Log("Installer: refused \"%s\": a file name must not leave its folder", name.c_str());
    s.errorFlag = true;
    return 0;
  }
  // Nothing is put between the two, so the expanded folder must end in a separator.
  std::string target = HostPath(folder) + name;
  if (UnfitTarget(target)) {
    s.errorFlag = true;
    Log("Installer: cannot create %s: it is neither a file nor a link", target.c_str());
    return ShowMessage(9, MB_YESNO | MB_ICONSTOP, 1901, target.c_str()) == IDNO ? -1 : 0;
  }

  FileCompareInfo info;
  info.cabDate = n.date;
  info.cabTime = n.time;
  info.target = target;
  info.cabHigh = cabHigh;
  info.cabLow = cabLow;
  info.cabSize = n.size;
  pver::FileVersion installed;
  if (noVersionCheck || !pver::ReadFileVersion(target, &installed)) {
    const int r = CheckFileDate(&info, false);
    if (r != 1) return r;
  } else {
    info.installedHigh = installed.high;
    info.installedLow = installed.low;
    const uint64_t have = uint64_t(installed.high) << 32 | installed.low;
    const uint64_t offered = uint64_t(cabHigh) << 32 | cabLow;
    if (have > offered) {
      AfterStepsForInstalled(name, target);
      return 0;
    }
    if (have == offered) {
      const int r = CheckFileDate(&info, true);
      if (r != 1) {
        AfterStepsForInstalled(name, target);
        return r;
      }
    }
  }

  CreateFolderPath(folder);
  InstallFileHandle* h = new InstallFileHandle;
  h->fileName = name;
  h->path = target;
  // Written beside the target and renamed over it when complete: a program or library in use is
  // replaced at once (its running copy keeps the old file).
  h->fd = CreateTempBeside(target, &h->tempPath);
  if (h->fd < 0) {
    // Kept before delete and Log can change errno.
    const int err = errno;
    delete h;
    s.errorFlag = true;
    Log("Installer: cannot create %s: %s", target.c_str(), std::strerror(err));
    if (ShowMessage(9, MB_YESNO | MB_ICONSTOP, 1901, target.c_str()) == IDNO) return -1;
    return 0;  // continuing skips the file
  }
  h->registerFlag = doRegister != 0;
  h->runOnce = runOnce != 0;
  return reinterpret_cast<intptr_t>(h);
}

// Takes h over: each way out frees it, by delete or through AbandonFile. Time, mode and contents
// are settled on the temporary file first, so the target's name does not show a half-finished one.
void FinishInstalledFile(const FdiNotification& n, InstallFileHandle* h) {
  InstallerState& s = theInstaller();
  time_t when;
  if (DosToTime(n.date, n.time, &when)) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    futimens(h->fd, times);
  }
  // Read-only takes the write bits away; hidden, system and archive have no counterpart.
  const mode_t umaskNow = umask(0);
  // umask can only be read by setting it, so it is put back at once.
  umask(umaskNow);
  // With umask 022 a program gets 0755 and other files 0644; read-only turns these into 0555 and
  // 0444.
  mode_t mode = (h->executable ? 0777 : 0666) & ~umaskNow;
  if (n.attributes & 0x01) mode &= ~mode_t(0222);
  if (fchmod(h->fd, mode) != 0) {
    Log("Installer: setting the attributes of %s failed: %s", h->path.c_str(), std::strerror(errno));
    AbandonFile(h);
    return;
  }
  // The data is flushed before the rename, so that the name is not moved onto contents the disk
  // may still lose.
  const bool written = fsync(h->fd) == 0;
  const bool closed = close(h->fd) == 0;
  h->fd = -1;
  bool inPlace = written && closed && rename(h->tempPath.c_str(), h->path.c_str()) == 0;
  if (!inPlace && written && closed) {
    // The target cannot be replaced now: the file waits beside it as ".hw" for the next login.
    Log("Installer: cannot replace %s now: %s", h->path.c_str(), std::strerror(errno));
    const std::string hw = h->path + ".hw";
    inPlace = rename(h->tempPath.c_str(), hw.c_str()) == 0;
    if (inPlace) {
      h->path = hw;
      h->tempName = true;
    }
  }
  if (!inPlace) {
    Log("Installer: cannot put %s in place: %s", h->path.c_str(), std::strerror(errno));
    s.errorFlag = true;
    AbandonFile(h);
    return;
  }
  h->tempPath.clear();

  std::string finalPath = h->path;
  if (h->tempName) {
    // Drops the three characters of ".hw": "/opt/hw/a.dll.hw" becomes "/opt/hw/a.dll". The pairs
    // are applied in order, so the old file is deleted first and the waiting one then takes its
    // name.
    finalPath = h->path.substr(0, h->path.size() - 3);
    AddPendingRename(finalPath, "");
    AddPendingRename(h->path, finalPath);
    s.rebootNeeded = true;
  }
  // A waiting file is not registered now, since its final path does not hold the new contents yet;
  // the steps below use the final name all the same.
  if (h->registerFlag && !h->tempName) RegisterServer(finalPath, kRegister);
  if (h->runOnce) AddRunOnce("HW System Updater", finalPath);
  if (ReadInt(h->fileName, "AppPath")) WriteAppPath(h->fileName, finalPath);
  const std::string shortcut = ReadString(h->fileName, "Startmenu", 256);
  if (!shortcut.empty()) CreateStartMenuShortcut(shortcut, finalPath);
  delete h;
  ++s.installedCount;
}

}  // namespace installer
