// The channel document: opening a channel ini connects to chat (with login), joins the room, loads
// the plug-in and, for a channel with a plug-in and a meta server, logs in to the meta server.
#include <dlfcn.h>

#include <cstdio>

#include "channel/ChannelIni.h"
#include "channel/HWGChanApp.h"
#include "channel/LobbyAbstract.h"
#include "channel/LoginDialog.h"
#include "channel/ProgressWnd.h"
#include "channel/Resource.h"
#include "channel/Texts.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHWGChanDoc, wxDocument);

namespace {

wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }

void Log(const std::string& line) {
  std::fprintf(stderr, "HWGChan: %s\n", line.c_str());
  wxui::Note(line);
}

// A relative path is taken from the working directory, the program's folder.
std::string AbsoluteHostPath(const std::string& path) {
  std::string host = pfs::MapWindowsPath(path);
  if (!host.empty() && host[0] != '/') host = pproc::CurrentDir() + "/" + host;
  return host;
}

}  // namespace

CHWGChanDoc::CHWGChanDoc() = default;

CHWGChanDoc::~CHWGChanDoc() {
  ReleaseLobby();
  metaClient_.close();
  chatClient_.close();
}

bool CHWGChanDoc::OnNewDocument() { return OnOpenDocument("home.ini"); }

void CHWGChanDoc::ReleaseLobby() {
  if (lobby_) {
    lobby_->detach();
    delete lobby_;
    lobby_ = nullptr;
  }
  // Strictly after the object: its code and virtual table live in the library.
  if (lobbyLibrary_) {
    ::dlclose(lobbyLibrary_);
    lobbyLibrary_ = nullptr;
  }
}

bool CHWGChanDoc::DeleteContents() {
  ReleaseLobby();
  if (metaClient_.isConnected()) metaClient_.close();
  return wxDocument::DeleteContents();
}

bool CHWGChanDoc::OnOpenDocument(const wxString& path) {
  DeleteContents();
  iniPath_.clear();
  title_.clear();
  const bool ok = OpenChannel(std::string(path.utf8_str()));
  if (!ok) iniPath_.clear();
  if (ok) {
    Modify(false);
    UpdateAllViews();
    Log("channel open: " + iniPath_);
  }
  return ok;
}

bool CHWGChanDoc::LoginLoop() {
  while (!chatClient_.isLoggedIn()) {
    CLoginDialog dialog(MainWindow());
    const int result = wxui::ShowModal(dialog);
    if (result == CLoginDialog::kNewLogin) {
      Log(std::string("shell open: ") + channel::kProfileCreationURL);
      pproc::ShellOpen(channel::kProfileCreationURL);
      continue;
    }
    if (result != wxID_OK) return false;
    userId_ = dialog.GetUserId();
    password_ = dialog.GetPassword();
    if (!chatClient_.isConnected() && !chatClient_.open(chatServer_.c_str(), chatPort_)) {
      wxui::MessageBox(MainWindow(), T(IDS_ERR_CONNECT), T(IDS_ERR_CONNECT_CAPTION));
      return false;
    }
    chatClient_.login(userId_.c_str(), password_.c_str());
  }
  return true;
}

bool CHWGChanDoc::OpenChannel(const std::string& path) {
  CProgressWnd progress(MainWindow(), channel::Text(IDS_OPENING_LOBBY));
  const std::string host = AbsoluteHostPath(path);
  const channel::ChannelSettings s = channel::ReadChannelIni(host);

  // The plug-in: a file name in the program's folder. A name with a folder in it is no plug-in of
  // this installation and is not loaded.
  lobbyDll_ = s.lobbyDll;
  if (!lobbyDll_.empty() && lobbyDll_.find_first_of("/\\") == std::string::npos) {
    const std::string library = pproc::ExecutableDir() + "/" + lobbyDll_;
    lobbyLibrary_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lobbyLibrary_) {
      lobby_ = static_cast<LobbyAbstract*>(Tessera::Factory::createWidget(Tessera::ClassKey(kLobbyPluginClassKey)));
      if (!lobby_) {
        wxui::MessageBox(MainWindow(), T(IDS_ERR_CREATE_LOBBY), wxString::FromUTF8(lobbyDll_));
        return false;
      }
    } else {
      std::fprintf(stderr, "HWGChan: %s\n", ::dlerror());
    }
  }

  title_ = s.title;
  chatServer_ = s.chatServer;
  chatPort_ = s.chatPort;
  chatRoom_ = s.chatRoom;
  metaServer_ = s.metaServer;
  metaPort_ = s.metaPort;
  homeURL_ = s.homeURL;
  forumURL_ = s.forumURL;
  rankingURL_ = s.rankingURL;
  registerURL_ = s.registerURL;
  downloadURL_ = s.downloadURL;
  demoKey_ = s.demoKey;
  releaseKey_ = s.releaseKey;
  betaKey_ = s.betaKey;
  for (int i = 0; i < channel::kColourCount; ++i) colours_[i] = s.colours[i];

  const channel::InstalledGame game = channel::DetectEdition(releaseKey_, betaKey_, demoKey_);
  edition_ = game.edition;
  gamePath_ = game.path;
  gameProgram_ = game.program;
  gameVersion_ = game.version;

  if (!chatClient_.isConnected()) {
    progress.SetText(channel::Text(IDS_CONNECTING_CHAT));
    if (!chatClient_.open(chatServer_.c_str(), chatPort_)) {
      wxui::MessageBox(MainWindow(), T(IDS_ERR_CONNECT), T(IDS_ERR_CONNECT_CAPTION));
      return false;
    }
    if (!userId_.empty()) chatClient_.login(userId_.c_str(), password_.c_str());
  }
  // Also for a connection that is up without a login (a login cancelled before).
  if (!LoginLoop()) return false;
  chatClient_.joinRoom(chatRoom_);

  iniPath_ = host;
  if (!lobby_ || metaServer_.empty()) return true;

  progress.SetText(channel::Text(IDS_CONNECTING_META));
  if (!metaClient_.open(metaServer_.c_str(), metaPort_)) {
    wxui::MessageBox(MainWindow(), T(IDS_ERR_CONNECT), T(IDS_ERR_CONNECT_CAPTION));
    return false;
  }
  if (!metaClient_.login(chatClient_.userKey().c_str())) {
    metaClient_.close();
    wxui::MessageBox(MainWindow(), T(IDS_ERR_LOGIN), T(IDS_ERR_CONNECT_CAPTION));
    return false;
  }
  return true;
}
