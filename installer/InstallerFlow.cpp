/*
 * Runs the installation from the cabinet carried in the program's own file. StartInstaller resets
 * the shared state, CopyPayload opens the cabinet and lets Copy walk its files, and FinishInstall
 * cleans up and picks the closing message. For each file Copy asks FdiNotify for a handle,
 * extracts into it and reports the close; the bytes arrive in CabinetFileWrite, which also moves
 * the progress bar and notices a cancel. setup.inf has to come out first, because the decisions
 * for the other files are read from it.
 */
#include "installer/InstallerFlow.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "installer/FileDecisions.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "platform/ini/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/version/Version.h"

namespace installer {

namespace {

bool gFinished = false;

void MoveProgress() {
  InstallerState& s = theInstaller();
  if (!s.ui) return;
  // Without a usable "TotalSize" the sum of the cabinet's file sizes stands in.
  const double total = s.totalSize > 0 ? double(s.totalSize) : double(s.cabinetBytes);
  // A TotalSize below what is really written would run past the end, so the result is held between
  // 0 and 100: 300 of 1200 bytes give 25, and 1500 of 1200 give 100.
  int pos = total > 0 ? int(double(s.bytesDone) * 100.0 / total) : 0;
  if (pos < 0) pos = 0;
  if (pos > 100) pos = 100;
  s.ui->SetProgress(pos);
}

// Gives the windows a turn between writes; a Cancel confirmed there sets cancelFlag, which the
// next CabinetFileWrite sees.
void Pump() {
  if (theInstaller().ui) theInstaller().ui->PumpMessages();
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace

bool CabinetApi::Create() {
  cab_ = std::make_unique<pcab::Cabinet>();
  if (!cab_->Valid()) {
    cab_.reset();
    return false;
  }
  return true;
}

void CabinetApi::Destroy() { cab_.reset(); }

bool CabinetApi::IsCabinet(const std::string& path) {
  if (!cab_) return false;
  PayloadRange range;
  // Only the range FindPayload reports is opened, since the cabinet sits inside a larger file. The
  // path is remembered so that Copy need not open it again.
  if (!FindPayload(path, &range) || !cab_->Open(path, range.cabinetBegin, range.cabinetEnd)) return false;
  openPath_ = path;
  return true;
}

bool CabinetApi::Copy(const std::string& path, FdiNotifyFunction notify) {
  if (!cab_ || (openPath_ != path && !IsCabinet(path))) return false;
  InstallerState& s = theInstaller();
  s.cabinetBytes = 0;
  for (const pcab::FileEntry& f : cab_->Files()) s.cabinetBytes += f.size;
  const auto& files = cab_->Files();
  for (size_t i = 0; i < files.size(); ++i) {
    FdiNotification n;
    n.name = files[i].name;
    n.size = files[i].size;
    n.date = files[i].dosDate;
    n.time = files[i].dosTime;
    n.attributes = files[i].attributes;
    n.folder = files[i].folder;
    const intptr_t r = notify(fdintCOPY_FILE, &n);
    // -1 ends the whole copy and 0 skips this file; anything else is a handle that has to end in
    // AbandonFile or the close notification.
    if (r == -1) return false;
    if (r == 0) continue;
    InstallFileHandle* h = reinterpret_cast<InstallFileHandle*>(r);
    if (!cab_->Extract(i, h)) {
      Log("Installer: the copy of \"%s\" stopped (cabinet error %d)", n.name.c_str(), cab_->LastError());
      AbandonFile(h);
      return false;
    }
    n.handle = h;
    // The close notification frees h, so it must not be used afterwards.
    notify(fdintCLOSE_FILE_INFO, &n);
  }
  return true;
}

int CabinetFileWrite(InstallFileHandle* h, const void* data, int count) {
  InstallerState& s = theInstaller();
  if (s.cancelFlag || count < 0) return -1;
  if (h->written == 0 && count >= 2) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    h->executable = (count >= 4 && std::memcmp(b, "\x7f" "ELF", 4) == 0) || (b[0] == '#' && b[1] == '!');
  }
  WriteFunction write = s.write ? s.write : &::write;
  int done = 0;
  while (done < count) {
    // A short write goes on from where it stopped: 600 of 1000 bytes leaves 400 for the next turn.
    // Retry after a failure resumes at the same place; without windows the answer is Cancel, which
    // stops the copy.
    const ssize_t n = write(h->fd, static_cast<const char*>(data) + done, size_t(count - done));
    if (n > 0) {
      done += int(n);
      continue;
    }
    const int err = errno;
    Log("Installer: writing %s failed: %s", h->path.c_str(), std::strerror(err));
    const size_t slash = h->path.find_last_of('/');
    const std::string name = slash == std::string::npos ? h->path : h->path.substr(slash + 1);
    if (ShowMessage(1, MB_RETRYCANCEL | MB_ICONEXCLAMATION, name.c_str(), h->path.c_str()) != IDRETRY) return -1;
  }
  h->written += uint64_t(count);
  s.bytesDone += uint32_t(count);
  MoveProgress();
  Pump();
  return count;
}

intptr_t FdiNotify(int type, FdiNotification* n) {
  InstallerState& s = theInstaller();
  if (type == fdintCOPY_FILE) {
    if (n->folder == 0) {
      // Folder 0 serves setup.inf alone: other names in it and a second setup.inf are skipped.
      if (n->name != "setup.inf" || !s.setupInfPath.empty()) return 0;
      std::string path = TempFolder() + "/_hwXXXXXX";
      const int fd = mkostemp(path.data(), O_CLOEXEC);
      if (fd < 0) {
        Log("Installer: cannot create a temporary file in %s: %s", TempFolder().c_str(), std::strerror(errno));
        s.errorFlag = true;
        return -1;
      }
      s.setupInfPath = path;
      InstallFileHandle* h = new InstallFileHandle;
      h->fd = fd;
      h->path = path;
      h->fileName = n->name;
      return reinterpret_cast<intptr_t>(h);
    }
    const intptr_t r = DecideFileCopy(*n);
    if (r == 0 || r == -1) {
      // Skipped files count as done too, or the bar would stop short of the end.
      s.bytesDone += n->size;
      MoveProgress();
      Pump();
    }
    return r;
  }
  if (type == fdintCLOSE_FILE_INFO) {
    InstallFileHandle* h = n->handle;
    if (n->folder == 0) {
      if (h->fd >= 0) close(h->fd);
      delete h;
      // setup.inf is complete only now, so this is the first point where its values can be read;
      // the "Delete" section is handled before later files are decided.
      s.totalSize = pini::GetProfileInt("@Common", "TotalSize", 0, s.setupInfPath);
      if (s.ui) s.ui->ShowProgress(LoadText(3), LoadText(30));
      s.progressDialog = true;
      ProcessDeleteSection();
      return 1;
    }
    FinishInstalledFile(*n, h);
    return 1;
  }
  return 0;
}

int CompareFileVersion(const std::string& path, uint32_t high, uint32_t low) {
  pver::FileVersion v;
  if (!pver::ReadFileVersion(path, &v)) return -1;
  const uint64_t have = uint64_t(v.high) << 32 | v.low;
  const uint64_t given = uint64_t(high) << 32 | low;
  return have > given ? 1 : have == given ? 0 : -1;
}

void RequestCancel() {
  if (ShowMessage(12, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) theInstaller().cancelFlag = true;
}

bool StartInstaller(const std::string& ownPath) {
  ResetInstaller();
  // Lets FinishInstall do its work once more for this run.
  gFinished = false;
  InstallerState& s = theInstaller();
  s.ownPath = ownPath;
  InitVariables();
  const int fd = open(ownPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Log("Installer: cannot open own file %s: %s", ownPath.c_str(), std::strerror(errno));
    s.errorFlag = true;
    return false;
  }
  close(fd);
  return true;
}

void CopyPayload() {
  InstallerState& s = theInstaller();
  CabinetApi api;
  if (!api.Create()) {
    s.errorFlag = true;
    return;
  }
  if (!api.IsCabinet(s.ownPath)) {
    Log("Installer: %s carries no cabinet", s.ownPath.c_str());
    s.errorFlag = true;
    return;
  }
  // A cancel during a write lands here as well, which is why FinishInstall looks at cancelFlag
  // before fdiError.
  if (!api.Copy(s.ownPath, &FdiNotify)) s.fdiError = true;
  api.Destroy();
  if (s.progressDialog && s.ui) s.ui->HideProgress();
  s.progressDialog = false;
}

int FinishInstall() {
  if (gFinished) return 0;
  gFinished = true;
  InstallerState& s = theInstaller();
  if (!s.setupInfPath.empty()) unlink(s.setupInfPath.c_str());
  FreeVariables();

  const preg::Root hklm = preg::Root::LocalMachine;
  preg::DeleteKey(hklm, "Software\\Harwick Inc.\\Harwick System DLLs\\1.00.000");
  preg::DeleteKey(hklm, "Software\\Harwick Inc.\\Harwick System DLLs");
  preg::DeleteKey(hklm, "Software\\Harwick Inc.");
  const std::string uninstall = std::string(keys::kUninstall) + "\\Harwick System DLLs";
  if (preg::KeyExists(hklm, uninstall)) {
    preg::DeleteValue(hklm, uninstall, "DisplayName");
    preg::DeleteValue(hklm, uninstall, "UninstallString");
  }
  preg::DeleteKey(hklm, uninstall);
  const std::string shortName = ShortPathOf(s.systemDir + "/Harwick/hw_network.dll");
  preg::DeleteValue(hklm, keys::kSharedDlls,
                    shortName.empty() ? s.systemDir + "/Harwick/hw_net~1.dll" : shortName);

  // The order ranks the outcomes: cancel, then error, then nothing installed, then restart. One
  // skipped file that set errorFlag gives 2 even if others were installed.
  if (s.cancelFlag) {
    s.rebootNeeded = false;
    ShowMessage(29, MB_ICONEXCLAMATION);
    return 29;
  }
  if (s.fdiError || s.errorFlag) {
    s.rebootNeeded = false;
    ShowMessage(2, MB_ICONSTOP);
    return 2;
  }
  if (s.installedCount == 0) {
    ShowMessage(6, MB_ICONINFORMATION);
    return 6;
  }
  if (s.rebootNeeded) {
    // Afterwards rebootNeeded holds the user's answer rather than the need; 7 is returned for both
    // answers.
    s.rebootNeeded = ShowMessage(7, MB_YESNO | MB_ICONQUESTION) == IDYES;
    return 7;
  }
  if (s.installedCount > 0) {
    ShowMessage(8, MB_ICONINFORMATION);
    return 8;
  }
  return 0;
}

int InstallWithoutWindows(const std::string& ownPath, const std::string& destFolder) {
  if (StartInstaller(ownPath)) {
    std::string dest = destFolder;
    while (dest.size() > 1 && (dest.back() == '/' || dest.back() == '\\')) dest.pop_back();
    // Set after StartInstaller, whose reset would wipe it. Trailing separators are gone by now:
    // "/opt/hw//" becomes "/opt/hw", but "/" stays.
    theInstaller().destFolder = dest;
    CopyPayload();
  }
  // Reached after a failed start too, so that the error message is shown.
  return FinishInstall();
}

}  // namespace installer
