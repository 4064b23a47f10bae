#pragma once
// The installer program: its entry over the core, with the skinned dialogs as its windows.
#include <string>

#include "installer/InstallerUi.h"

class wxWindow;

namespace installer {

// The web engine library that the channel's web module needs; its presence in SystemDir stands in
// for the browser check.
constexpr char kWebEngineLibrary[] = "libwebkit2gtk-4.0.so.37";

// True when the process can write HKEY_LOCAL_MACHINE (a probe key created and deleted).
bool CanWriteLocalMachine();

// The installer's windows: message boxes owned by the open dialog, the newer-file dialog, the
// folder browser and the progress dialog.
class WxInstallerUi : public InstallerUi {
 public:
  int Message(int textId, const std::string& text, const std::string& caption, unsigned style) override;
  int AskNewerFile(const std::string& text, const std::string& heading) override;
  bool BrowseFolder(const std::string& title, const std::function<bool(const std::string&)>& acceptable,
                    std::string* folder) override;
  void ShowProgress(const std::string& title, const std::string& text) override;
  void SetProgress(int percent) override;
  void HideProgress() override;
  void PumpMessages() override;
  wxWindow* messageOwner = nullptr;

 private:
  class ProgressDialog* progress_ = nullptr;
};

// Steps 1-13 of the installer over its own file; FinishInstall runs once on every way out.
// Returns the process's exit status.
int InstallerMain(const std::string& ownPath);

// The program: `stub` (the installer's windows) or `stub --apply-pending` (no window).
int StubMain(int argc, char** argv);

}  // namespace installer
