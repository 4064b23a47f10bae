/*
 * Makes the lobby object through a factory that registers itself as the library loads, and takes
 * the player into a game room and out again. create() starts server_ in this process and logs
 * client_ in to it over loopback; join() logs client_ in to another player's server, with a dialog
 * between two connections when the room wants a password. Both end in EnterRoom(), the one place
 * that sets inGame_ to true, so a failed attempt leaves the way open for the next. EndRoom() puts
 * the view back on the games list.
 */
#include "lobbyplugin/plugin/LobbyConcrete.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lobbyplugin/LobbyLog.h"
#include "lobbyplugin/plugin/NewGame.h"
#include "lobbyplugin/plugin/NewGameDlg.h"
#include "lobbyplugin/plugin/PluginResource.h"
#include "platform/wxui/Wxui.h"

namespace {

// The password of a protected room.
class CPasswordDlg : public wxDialog {
 public:
  explicit CPasswordDlg(wxWindow* parent) : wxDialog(parent, IDD_GAME_PASSWORD, "Game Password") {
    auto* text = new wxStaticText(
        this, wxID_ANY, "This game is password protected, please enter the password to join this game.");
    // Wrapped before SetSizerAndFit() measures it; on one line the sentence would set the width of
    // the whole dialog.
    text->Wrap(300);
    field_ = new wxTextCtrl(this, IDC_PASSWORD, wxString(), wxDefaultPosition, wxSize(300, -1), wxTE_PASSWORD);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(text, 0, wxALL, 10);
    top->Add(field_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnScreen();
  }
  // The server compares passwords byte for byte, so the text leaves here as UTF-8 and not in the
  // locale's encoding.
  std::string GetPassword() const { return std::string(field_->GetValue().utf8_str()); }

 private:
  wxTextCtrl* field_;
};

// The format must hold exactly one %s: "%s's Game" with "Ann" gives "Ann's Game". The result is
// cut at 511 bytes. Names go in as the value, never as the format, so a percent sign in one stays
// plain text.
std::string Printf(const char* format, const std::string& value) {
  char line[512];
  std::snprintf(line, sizeof line, format, value.c_str());
  return line;
}

// The plug-in's lines go to the channel client's error stream with the others.
void ToStderr(const char* line) { std::fprintf(stderr, "LobbyKORVC: %s\n", line); }

// Makes the lobby for the channel client's document; no object when that fails.
class LobbyConcreteFactory : public Tessera::Factory {
 public:
  LobbyConcreteFactory() {
    lobby::SetLogSink(ToStderr);
    registerFactory("LobbyConcrete", Tessera::ClassKey(kLobbyAbstractClassKey), Tessera::ClassKey(kLobbyPluginClassKey));
  }
  ~LobbyConcreteFactory() override {
    unregisterFactory(Tessera::ClassKey(kLobbyAbstractClassKey), Tessera::ClassKey(kLobbyPluginClassKey));
  }
  Tessera::Widget* create() override {
    try {
      return new LobbyConcrete();
    } catch (...) {
      return nullptr;
    }
  }
  Tessera::Widget* create(void* argument) override {
    try {
      return new LobbyConcrete(argument);
    } catch (...) {
      return nullptr;
    }
  }
  bool isAbstract() const override { return false; }
};

// Registered while the library is loaded.
LobbyConcreteFactory factory;

}  // namespace

LobbyConcrete::LobbyConcrete() = default;

LobbyConcrete::LobbyConcrete(void*) : LobbyConcrete() {}

// Members are destroyed in reverse order of declaration: client_ goes before server_ only because
// the class declares it after server_.
LobbyConcrete::~LobbyConcrete() = default;

bool LobbyConcrete::attach(CLobbyView* view) {
  view_ = view;
  // The index is kept for ShowTab(). Without a view GetDocument() is null as well, which is what
  // stops create() and join() before they use view_.
  tab_ = view ? view->AddTab("New Game", wxCLASSINFO(CNewGame), false) : -1;
  return true;
}

bool LobbyConcrete::create() {
  CHWGChanDoc* doc = GetDocument();
  if (!doc || inGame_) return false;
  ChatClient& chat = doc->GetChatClient();
  MetaClient& meta = doc->GetMetaClient();
  wxWindow* owner = view_->GetWindow();

  CNewGameDlg dialog(owner);
  dialog.SetGameName(Printf("%s's Game", meta.userName().str()));
  if (!dialog.Prepare() || wxui::ShowModal(dialog) != wxID_OK) return false;
  const lobby::LobbyRoomSettings& settings = dialog.GetSettings();

  // From createRoom() on, each failure below ends in RejoinChatRoom(), and those after the
  // server's start also stop it.
  chat.sendChat(Printf("/me created new game '%s'...", settings.gameName).c_str());
  const int room = chat.createRoom(0, settings.gameName.c_str());
  if (!server_.start(settings, room)) {
    wxui::MessageBox(owner, "ERROR: Failed to start new game!", "Error");
    RejoinChatRoom();
    return false;
  }
  // The own server on this machine; the host's rights go with this connection alone.
  if (!client_.connect("127.0.0.1")) {
    server_.stop();
    wxui::MessageBox(owner, "ERROR: Failed to connect to game server!", "Error");
    RejoinChatRoom();
    return false;
  }
  server_.setHostClient(client_.localAddress(), client_.localPort());
  Tessera::String address;
  meta.getAddress(address);
  if (client_.login(meta.userName().str(), address.str(), meta.userId(), settings.password)) {
    EnterRoom(true);
    return true;
  }
  client_.close();
  server_.stop();
  if (client_.full())
    wxui::MessageBox(owner, "Failed join game, game is full!", "Failed");
  else
    wxui::MessageBox(owner, "ERROR: Failed to login to game server!", "Error");
  RejoinChatRoom();
  return false;
}

bool LobbyConcrete::join(const MetaServer::Game& game) {
  CHWGChanDoc* doc = GetDocument();
  if (!doc || inGame_) return false;
  MetaClient& meta = doc->GetMetaClient();
  wxWindow* owner = view_->GetWindow();

  // Connects to the room; says why not.
  const auto enter = [&] {
    // Runs a second time after the password dialog, as the room may have filled or closed while
    // the user typed.
    if (client_.connect(game.address.c_str(), game.port)) return true;
    const bool full = client_.full(), refused = client_.refused();
    // Closed before the message box, which waits for the user.
    client_.close();
    if (full)
      wxui::MessageBox(owner, "Failed join game, game is full!", "Failed");
    else if (refused)
      wxui::MessageBox(owner, "Failed join game, the game is full or refused the connection!", "Failed");
    else
      wxui::MessageBox(owner, "Failed to connect to game server!", "Error");
    return false;
  };
  if (!enter()) return false;
  std::string password;
  if (client_.passwordRequired()) {
    // The server ends a connection that has not logged in within a few seconds: the connection
    // goes while the user types, and comes again after the dialog.
    client_.close();
    CPasswordDlg dialog(owner);
    if (wxui::ShowModal(dialog) != wxID_OK) return false;
    password = dialog.GetPassword();
    if (!enter()) return false;
  }
  Tessera::String address;
  meta.getAddress(address);
  if (!client_.login(meta.userName().str(), address.str(), meta.userId(), password)) {
    client_.close();
    wxui::MessageBox(owner, "Failed to login to game server!", "Failed");
    return false;
  }
  doc->GetChatClient().sendChat(Printf("/me joined game '%s'...", game.name.str()).c_str());
  doc->GetChatClient().joinRoom(client_.chatRoomId());
  EnterRoom(false);
  return true;
}

void LobbyConcrete::EnterRoom(bool host) {
  // Both flags are set before the views update: CNewGame::OnDocUpdate() starts the room's timer
  // only when IsInGame() is true.
  host_ = host;
  inGame_ = true;
  // The room's tab is shown (and made current) after the lobby view's update, so that the room is
  // what the player sees.
  GetDocument()->UpdateAllViews();
  view_->ShowTab(tab_, true);
}

void LobbyConcrete::EndRoom() {
  // host_ keeps its value on purpose of the callers' order: CNewGame::LeaveRoom() asks IsHost()
  // after this call to decide whether to stop the server.
  inGame_ = false;
  if (!view_) return;
  view_->ShowTab(tab_, false);
  view_->ShowTab(kGamesTab, true);
}

void LobbyConcrete::RejoinChatRoom() {
  if (CHWGChanDoc* doc = GetDocument()) doc->GetChatClient().joinRoom(doc->GetChatRoom());
}
