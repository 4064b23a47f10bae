// hwgchan: the channel client. Started as "hwgchan [channel ini]" from any folder; it makes its own
// folder the working directory, and without an argument opens "home.ini".
#include "channel/HWGChanApp.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "channel/AppProfile.h"
#include "channel/ClientUpdate.h"
#include "channel/LobbyAbstract.h"
#include "channel/MainFrame.h"
#include "channel/Resource.h"
#include "channel/Texts.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

wxIMPLEMENT_APP(CHWGChanApp);

namespace {

wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }

constexpr int kRecentFiles = 4;
constexpr const char* kRecentSection = "Recent File List";

// The program's own path, for the restart after an update.
std::string ProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? pproc::ExecutableDir() + "/hwgchan" : self.string();
}

}  // namespace

wxWindow* MainWindow() { return wxTheApp ? static_cast<wxWindow*>(wxGetApp().GetMainFrame()) : nullptr; }

bool CHWGChanApp::OnInit() {
  // The script (tests) answers every message box from here on.
  if (!wxui::StartScript()) return false;
  SetVendorName("Harwick");
  SetAppName(T(IDS_APP_TITLE));

  language_ = channel::ChooseLanguage(channel::GetProfileInt("Settings", "Language", -1), channel::LocaleIsGerman());
  if (std::FILE* log = std::fopen("HWGC.log", "a")) {
    std::fprintf(log, "m_Language = %d\n", language_);
    std::fclose(log);
  }
  if (language_ == 1 && !channel::LoadGermanModule(pproc::ExecutableDir() + "/" + channel::kGermanModule))
    wxui::MessageBox(nullptr, "Error: Failed to load german language module!", "HWGC");

  const std::string folder = pproc::ExecutableDir();
  if (folder.empty() || !pproc::SetCurrentDir(folder)) {
    wxui::MessageBox(nullptr, T(IDS_ERR_LOCAL_PATH), wxString::FromUTF8(folder));
    return false;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(std::string(argv[i].utf8_str()));
  if (!RunStartupUpdate(ProgramPath(), args)) {
    // Ended by the update: nothing was opened, and the program ends without an error.
    endAtStart_ = true;
    return true;
  }
  channel::WriteProfileInt("Update", "DoUpdate", 1);

  wxImage::AddHandler(new wxPNGHandler);
  docManager_ = new wxDocManager;
  LoadRecentFiles();
  // No view class: the frame builds its own views.
  template_ = new wxDocTemplate(docManager_, "Channel", "*.ini", "", "ini", "CHWGChanDoc", "", CLASSINFO(CHWGChanDoc), nullptr);
  RegisterLobbyAbstractFactory();
  factoryRegistered_ = true;

  doc_ = new CHWGChanDoc;
  doc_->SetDocumentTemplate(template_);
  docManager_->AddDocument(doc_);
  frame_ = new CMainFrame(doc_);
  SetTopWindow(frame_);

  const bool opened = argc > 1 ? OpenDocumentFile(std::string(argv[1].utf8_str())) != nullptr : NewDocument() != nullptr;
  if (!opened) {
    // The program ends without OnExit: the frame's close releases the document's contents.
    frame_->Close(true);
    frame_ = nullptr;
    DeletePendingObjects();  // the windows and their views go before the document
    Release();
    return false;
  }
  frame_->Show();
  frame_->Maximize();
  return true;
}

int CHWGChanApp::OnRun() { return endAtStart_ ? 0 : wxApp::OnRun(); }

int CHWGChanApp::OnExit() {
  SaveRecentFiles();
  Release();
  return wxApp::OnExit();
}

void CHWGChanApp::Release() {
  if (doc_) doc_->DeleteContents();
  delete docManager_;  // closes and deletes the document
  docManager_ = nullptr;
  doc_ = nullptr;
  if (factoryRegistered_) UnregisterLobbyAbstractFactory();
  factoryRegistered_ = false;
}

CHWGChanDoc* CHWGChanApp::NewDocument() {
  // A new document is the default channel.
  if (!doc_->OnNewDocument()) return nullptr;
  doc_->SetFilename("home.ini", true);
  doc_->SetTitle(wxString::FromUTF8(doc_->GetTitleText()));
  if (frame_ && frame_->GetLobbyView()) frame_->GetLobbyView()->OnInitialUpdate();
  return doc_;
}

CHWGChanDoc* CHWGChanApp::OpenDocumentFile(const std::string& path) {
  if (!doc_->OnOpenDocument(wxString::FromUTF8(path))) return nullptr;
  doc_->SetFilename(wxString::FromUTF8(path), true);
  doc_->SetTitle(wxString::FromUTF8(doc_->GetTitleText()));
  docManager_->AddFileToHistory(wxString::FromUTF8(path));
  if (frame_) {
    frame_->SetTitle(wxString::FromUTF8(doc_->GetTitleText().empty() ? path : doc_->GetTitleText()) + " - " + T(IDS_APP_TITLE));
    if (frame_->GetLobbyView()) frame_->GetLobbyView()->OnInitialUpdate();
  }
  return doc_;
}

void CHWGChanApp::LoadRecentFiles() {
  for (int i = kRecentFiles; i >= 1; --i) {
    const std::string file = channel::GetProfileString(kRecentSection, ("File" + std::to_string(i)).c_str(), "");
    if (!file.empty()) docManager_->AddFileToHistory(wxString::FromUTF8(file));
  }
}

void CHWGChanApp::SaveRecentFiles() {
  if (!docManager_) return;
  wxFileHistory* history = docManager_->GetFileHistory();
  if (!history) return;
  for (size_t i = 0; i < history->GetCount() && i < size_t(kRecentFiles); ++i)
    channel::WriteProfileString(kRecentSection, ("File" + std::to_string(i + 1)).c_str(),
                                std::string(history->GetHistoryFile(i).utf8_str()));
}
