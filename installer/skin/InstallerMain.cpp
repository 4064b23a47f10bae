/*
 * Runs the installer as a wx program. StubMain either applies the pending operations without a
 * window or starts StubApp, whose event loop calls InstallerMain once and turns its result into
 * the exit status. InstallerMain checks rights, payload and web engine, asks for the options, then
 * copies and finishes, leaving early when a step fails. The core reaches the windows through the
 * WxInstallerUi stored in theInstaller().ui, where messageOwner names the window that owns the
 * next message box.
 */
#include "installer/skin/InstallerMain.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/image.h>

#include "installer/FileDecisions.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"
#include "installer/SetupVariables.h"
#include "installer/Strings.h"
#include "installer/skin/Skin.h"
#include "installer/skin/SkinDialogs.h"
#include "platform/registry/Registry.h"
#include "platform/wxui/Wxui.h"

namespace installer {

namespace {

WxInstallerUi* gUi = nullptr;

// FinishInstall on every way out of the entry.
struct FinishGuard {
  ~FinishGuard() { FinishInstall(); }
};

std::string OwnFile() {
  char path[4096];
  // readlink adds no closing zero, so one byte is kept free for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  return path;
}

}  // namespace

bool CanWriteLocalMachine() {
  const std::string probe = "Software\\Harwick Inc.\\Installer Rights Probe";
  if (!preg::CreateKey(preg::Root::LocalMachine, probe)) return false;
  const bool deleted = preg::DeleteKey(preg::Root::LocalMachine, probe);
  preg::DeleteKey(preg::Root::LocalMachine, "Software\\Harwick Inc.");
  return deleted;
}

int WxInstallerUi::Message(int, const std::string& text, const std::string& caption, unsigned style) {
  return wxui::MessageBox(messageOwner, wxString::FromUTF8(text), wxString::FromUTF8(caption), style);
}

int WxInstallerUi::AskNewerFile(const std::string& text, const std::string& heading) {
  NewerFileDialog dialog(text, heading);
  // The previous owner is put back afterwards, because the dialog is a local object and
  // messageOwner must not point to it after the return.
  wxWindow* owner = messageOwner;
  messageOwner = &dialog;
  const int answer = wxui::ShowModal(dialog);
  messageOwner = owner;
  return answer;
}

bool WxInstallerUi::BrowseFolder(const std::string& title, const std::function<bool(const std::string&)>& acceptable,
                                 std::string* folder) {
  const char* home = std::getenv("HOME");
  wxDirDialog dialog(messageOwner, wxString::FromUTF8(title), wxString::FromUTF8(home ? home : "/"),
                            wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  // A folder that acceptable refuses brings the dialog up again; without a check the first choice
  // counts. Cancel leaves *folder unchanged.
  for (;;) {
    if (wxui::ShowModal(dialog) != wxID_OK) return false;
    const std::string chosen(dialog.GetPath().utf8_str());
    if (!acceptable || acceptable(chosen)) {
      *folder = chosen;
      return true;
    }
  }
}

void WxInstallerUi::ShowProgress(const std::string& title, const std::string& text) {
  // A second call while the dialog is open changes nothing, not even the texts.
  if (progress_) return;
  progress_ = new ProgressDialog(title, text);
  progress_->Show();
  wxTheApp->SetTopWindow(progress_);
  messageOwner = progress_;
  wxui::Note("progress dialog shown");
}

void WxInstallerUi::SetProgress(int percent) {
  if (progress_) progress_->SetValue(percent);
}

void WxInstallerUi::HideProgress() {
  if (!progress_) return;
  // Cleared only if it still names this dialog, so that an owner set by someone else is kept.
  if (messageOwner == progress_) messageOwner = nullptr;
  wxTheApp->SetTopWindow(nullptr);
  progress_->Destroy();
  progress_ = nullptr;
}

void WxInstallerUi::PumpMessages() {
  // True makes a nested call return quietly instead of raising an error.
  if (wxTheApp) wxTheApp->Yield(true);
}

int InstallerMain(const std::string& ownPath) {
  // 1. The named resources.
  std::unique_ptr<SkinResources> skin = CreateSkinResources();
  SetSkin(skin.get());
  WxInstallerUi ui;
  gUi = &ui;
  ResetInstaller();
  theInstaller().ui = &ui;
  // Declared after ui and skin, so it is destroyed before them: FinishInstall still finds the
  // windows and the skin alive.
  FinishGuard finish;
  InstallerState& s = theInstaller();
  // 2. Only who may change the system's settings may install: here, who can write HKLM.
  if (!CanWriteLocalMachine()) {
    Log("Installer: HKEY_LOCAL_MACHINE cannot be written (%s)", preg::RegistryDir().c_str());
    s.installedCount = -1;
    ShowMessage(16, MB_ICONEXCLAMATION);
    return 1;
  }
  // 3-4. Variables, own path, the payload through its trailer.
  if (!StartInstaller(ownPath)) return 1;
  PayloadRange range;
  if (!FindPayload(ownPath, &range)) {
    Log("Installer: %s carries no payload", ownPath.c_str());
    s.errorFlag = true;
    return 1;
  }
  // 5. The dialog brushes.
  (void)DarkBrush();
  (void)LightBrush();
  // 6. The web engine the channel's web view needs; its presence stands in for the browser check.
  ExpandVariables((std::string("%SystemDir%\\") + kWebEngineLibrary).c_str());
  // The expansion sits in the shared buffer, so it is read before anything expands another text.
  const std::string engine = HostPath(ExpandedText());
  if (access(engine.c_str(), F_OK) != 0) {
    Log("Installer: %s is missing", engine.c_str());
    BrowserDialog browser;
    wxui::ShowModal(browser);
    s.installedCount = -1;
    return 1;
  }
  // 7. The options.
  {
    OptionsDialog options;
    // The null check means that any folder chosen here is taken.
    options.browse = [&ui](const std::string& title, std::string* folder) { return ui.BrowseFolder(title, nullptr, folder); };
    ui.messageOwner = &options;
    const int answer = wxui::ShowModal(options);
    // Reset before the block ends, since options is destroyed there.
    ui.messageOwner = nullptr;
    if (answer != IDOK) {
      s.installedCount = -1;
      // Cancelling is the user's choice and gives status 0, while the failed checks above give 1.
      return 0;
    }
  }
  Log("Installer: installing into %s", s.destFolder.c_str());
  // 8-12. The copy with its progress dialog, then the finish.
  CopyPayload();
  // Called here so that it comes before step 13. The guard calls it again on return, so it has to
  // bear a second call.
  FinishInstall();
  // 13. No restart here: a program in use was replaced during the copy (it runs its new version from
  // its next start); what could not be replaced then is tried again now that the user agreed.
  if (!s.errorFlag && s.rebootNeeded) {
    const bool applied = ApplyPendingOperations();
    Log("Installer: the pending replacements were %s; no restart took place", applied ? "made" : "not all made");
  }
  // Pending replacements that fail are logged but do not change the status.
  return s.errorFlag || s.fdiError ? 1 : 0;
}

namespace {

class StubApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    // Closing a dialog must not end the loop; ExitMainLoop below does that.
    SetExitOnFrameDelete(false);
    if (!wxui::StartScript()) return false;
    // Deferred until the event loop runs, because OnInit comes before it and InstallerMain shows
    // modal dialogs and pumps messages.
    CallAfter([this] {
      status_ = InstallerMain(OwnFile());
      ExitMainLoop();
    });
    return true;
  }
  int OnRun() override {
    // The loop's own result is dropped in favour of the installer's.
    wxApp::OnRun();
    return status_;
  }

 private:
  int status_ = 0;
};

}  // namespace

int StubMain(int argc, char** argv) {
  // Handled before wx starts, so this mode needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--apply-pending") == 0) return ApplyPendingOperations() ? 0 : 1;
  if (argc != 1) {
    std::fprintf(stderr, "usage: stub [--apply-pending]\n");
    return 2;
  }
  // wx takes over the application object and deletes it.
  wxApp::SetInstance(new StubApp);
  return wxEntry(argc, argv);
}

}  // namespace installer
