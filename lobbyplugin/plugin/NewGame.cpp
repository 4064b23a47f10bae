/*
 * Shows the room as a page and runs it from a timer on the window's thread. The setup client holds
 * the settings and the player list, which are read here under its lock; OnTimer() polls its events
 * and its connection, and refills the list, leaves the room or launches the game. Team, island and
 * kick choices only go out as requests, and the page changes when the server's next list arrives.
 * The host's Start button and a guest's start event both lead to LaunchGame(), which closes the
 * room and stays in its own message loop until the game ends.
 */
#include "lobbyplugin/plugin/NewGame.h"

#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "lobbyplugin/LobbyGameInstall.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "lobbyplugin/LobbyRoomText.h"
#include "lobbyplugin/plugin/LobbyConcrete.h"
#include "lobbyplugin/plugin/PluginResource.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

// LobbyConcrete::attach() hands the view only wxCLASSINFO(CNewGame); this macro is what lets an
// object be made from that.
wxIMPLEMENT_DYNAMIC_CLASS(CNewGame, CLobbyPage);

namespace {

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text); }

// The game's command line after its program: the parameter file and the lobby's endpoint.
const std::vector<std::string>& GameArguments() {
  // The Note in LaunchGame() spells these arguments out again, so a change here needs one there.
  static const std::vector<std::string> args{"-P", "netgame.ini", "-IP", "127.0.0.1:3000"};
  return args;
}

// Every window message that waits, as the client's own loop would handle it.
void DispatchPending() {
  if (!wxTheApp) return;
  while (wxTheApp->Pending()) wxTheApp->Dispatch();
  // Events queued by the program itself, such as those of CallAfter(), are kept apart from the
  // native messages handled above.
  wxTheApp->ProcessPendingEvents();
}

}  // namespace

bool CNewGame::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  start_ = new wxButton(this, IDC_START, "Start");
  cancel_ = new wxButton(this, IDC_CANCEL_ROOM, "Cancel");
  kick_ = new wxButton(this, IDC_KICK, "Kick");
  team_ = new wxChoice(this, IDC_TEAM, wxDefaultPosition, wxSize(120, -1));
  // The position in the list is the value that OnTeam() sends: Blue is 0 and Red is 1, so the
  // order is part of what the players exchange.
  team_->Append("Blue");
  team_->Append("Red");
  island_ = new wxChoice(this, IDC_ISLAND, wxDefaultPosition, wxSize(120, -1));
  players_ = new wxListCtrl(this, IDC_PLAYER_LIST, wxDefaultPosition, wxSize(360, 160), wxLC_REPORT | wxLC_SINGLE_SEL);
  for (const char* column : {"Name", "Team", "Island"}) players_->AppendColumn(column, wxLIST_FORMAT_LEFT, 120);

  auto* fields = new wxFlexGridSizer(2, 4, 8);
  auto field = [&](const char* label, int id) {
    fields->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTRE_VERTICAL);
    // No pointer to the field is kept; SetField() finds it again by its id.
    fields->Add(new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(220, -1), wxTE_READONLY), 1, wxEXPAND);
  };
  field("Game Name:", IDC_ROOM_GAME_NAME);
  field("Map:", IDC_ROOM_MAP);
  field("Players:", IDC_ROOM_PLAYERS);
  field("Combat Mode:", IDC_ROOM_COMBAT_MODE);
  field("Tech Level:", IDC_ROOM_TECH_LEVEL);
  field("Turn Time:", IDC_ROOM_TURN_TIME);
  field("Game Speed:", IDC_ROOM_GAME_SPEED);
  field("Unit Limit:", IDC_ROOM_UNIT_LIMIT);
  auto* choices = new wxBoxSizer(wxHORIZONTAL);
  choices->Add(new wxStaticText(this, wxID_ANY, "Team:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
  choices->Add(team_, 0, wxRIGHT, 12);
  choices->Add(new wxStaticText(this, wxID_ANY, "Island:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
  choices->Add(island_);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(start_, 0, wxRIGHT, 6);
  buttons->Add(kick_, 0, wxRIGHT, 6);
  buttons->Add(cancel_);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(players_, 1, wxEXPAND | wxBOTTOM, 8);
  right->Add(choices, 0, wxBOTTOM, 8);
  right->Add(buttons, 0, wxALIGN_RIGHT);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(fields, 0, wxALL, 10);
  top->Add(right, 1, wxEXPAND | wxALL, 10);
  SetSizer(top);
  // Start stays off until RefillPlayers() has counted a second player, and Kick until the host
  // selects a row.
  start_->Disable();
  kick_->Disable();

  timer_.SetOwner(this, kRoomTimer);
  Bind(wxEVT_TIMER, &CNewGame::OnTimer, this, kRoomTimer);
  start_->Bind(wxEVT_BUTTON, &CNewGame::OnStart, this);
  cancel_->Bind(wxEVT_BUTTON, &CNewGame::OnCancel, this);
  kick_->Bind(wxEVT_BUTTON, &CNewGame::OnKick, this);
  team_->Bind(wxEVT_CHOICE, &CNewGame::OnTeam, this);
  island_->Bind(wxEVT_CHOICE, &CNewGame::OnIsland, this);
  players_->Bind(wxEVT_LIST_ITEM_SELECTED, &CNewGame::OnPlayerSelected, this);
  players_->Bind(wxEVT_LIST_ITEM_DESELECTED, &CNewGame::OnPlayerSelected, this);
  // Name, team and island each take a third of the list's width.
  players_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // The division rounds down, so the columns never add up to more than the list: a width of 400
    // gives three columns of 133, 399 in all.
    const int third = players_->GetClientSize().x / 3;
    for (int c = 0; c < 3; ++c) players_->SetColumnWidth(c, third);
  });
  players_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    // Put off until the list has handled the click itself, so that UpdateKick() counts the
    // selection as the click leaves it.
    CallAfter([this] { UpdateKick(); });
  });
  return true;
}

LobbyConcrete* CNewGame::Lobby() const {
  // Null without a document or when the document's lobby is of another class; the event handlers
  // check for it.
  return GetChanDoc() ? dynamic_cast<LobbyConcrete*>(GetChanDoc()->GetLobby()) : nullptr;
}

void CNewGame::SetField(int id, const wxString& text) {
  // ChangeValue() sends no text event, unlike SetValue(). An id without a text field is passed
  // over.
  if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(id))) field->ChangeValue(text);
}

void CNewGame::OnDocUpdate() {
  LobbyConcrete* lobby = Lobby();
  if (!lobby || !lobby->IsInGame()) {
    timer_.Stop();
    return;
  }
  // An update may come for a room just entered, with the buttons still as the last room left them.
  start_->Disable();
  kick_->Disable();
  lobby::LobbySetupClient& client = lobby->GetSetupClient();
  {
    std::lock_guard<lobby::LobbySetupClient> hold(client);
    const lobby::LobbyRoomSettings& s = client.settings();
    SetField(IDC_ROOM_GAME_NAME, FromUtf8(s.gameName));
    // A saved game follows the map in brackets: map "Coast" with save "May" reads "Coast (May)".
    SetField(IDC_ROOM_MAP, FromUtf8(s.savedGame.empty() ? s.mapName : s.mapName + " (" + s.savedGame + ")"));
    SetField(IDC_ROOM_PLAYERS, wxString::Format("%d / %d", static_cast<int>(client.players().size()), s.maxPlayers));
    SetField(IDC_ROOM_TECH_LEVEL, lobby::TechLevelName(s.techLevel));
    SetField(IDC_ROOM_COMBAT_MODE, lobby::CombatModeName(s.combatMode));
    SetField(IDC_ROOM_GAME_SPEED, lobby::GameSpeedName(s.gameSpeed));
    SetField(IDC_ROOM_TURN_TIME, wxString::Format("%d", s.turnTime));
    SetField(IDC_ROOM_UNIT_LIMIT, FromUtf8(lobby::UnitLimitText(s.unitLimit)));
    island_->Clear();
    for (const std::string& name : s.islandNames) island_->Append(FromUtf8(name));
    if (!s.islandNames.empty()) island_->SetSelection(0);
  }
  // SetSelection() raises no choice event, so presetting the team here, like the island above,
  // sends nothing to the server.
  team_->SetSelection(0);
  timer_.Start(kRoomTimerMs);
}

void CNewGame::OnTimer(wxTimerEvent&) {
  LobbyConcrete* lobby = Lobby();
  if (!lobby) return;
  lobby::LobbySetupClient& client = lobby->GetSetupClient();
  // Asked before connected(): the host closes its server soon after the start message, so a guest
  // may find both the start and a lost connection in one tick. The other order would report an
  // error instead of launching the game.
  if (client.startEvent().signaled()) {
    LaunchGame();
    return;
  }
  if (!client.connected()) {
    // Stopped before the message box, whose own loop would go on delivering ticks, each opening
    // another box.
    timer_.Stop();
    wxui::MessageBox(this, "Lost connection to game host!", "Error");
    LeaveRoom();
    return;
  }
  if (client.playerListEvent().signaled()) {
    // Cleared before the list is read: one that arrives in between signals again and is shown at
    // the next tick. Clearing afterwards could lose it.
    client.playerListEvent().clear();
    RefillPlayers();
  }
}

void CNewGame::RefillPlayers() {
  LobbyConcrete* lobby = Lobby();
  CHWGChanDoc* doc = GetChanDoc();
  lobby::LobbySetupClient& client = lobby->GetSetupClient();
  lobby::LobbyRoomSettings settings;
  int count = 0;
  {
    std::lock_guard<lobby::LobbySetupClient> hold(client);
    // A copy, because the announcement below is put together after the lock is released.
    settings = client.settings();
    const std::vector<lobby::LobbyPlayer>& players = client.players();
    count = static_cast<int>(players.size());
    players_->DeleteAllItems();
    std::string names;
    for (const lobby::LobbyPlayer& p : players) {
      const long row = players_->InsertItem(players_->GetItemCount(), FromUtf8(p.name));
      players_->SetItem(row, 1, lobby::TeamName(p.team));
      players_->SetItem(row, 2, FromUtf8(lobby::IslandName(settings, p.island)));
      // The row carries the player's id, which OnKick() sends; names are for display only.
      players_->SetItemData(row, p.id);
      names += (names.empty() ? "" : " | ") + p.name + " " + lobby::TeamName(p.team) + " " +
               lobby::IslandName(settings, p.island);
    }
    wxui::Note("room players: " + names);
  }
  SetField(IDC_ROOM_PLAYERS, wxString::Format("%d / %d", count, settings.maxPlayers));
  // Deleting the rows took the selection with them, so Kick goes off until a row is selected
  // again.
  UpdateKick();
  if (!lobby->IsHost() || !doc) return;
  MetaServer::Game game;
  game.name = Tessera::String(settings.gameName.c_str());
  game.description = Tessera::String(lobby::AnnouncementText(settings).c_str());
  game.port = kRoomPort;
  game.lag = 0;
  game.maxPlayers = settings.maxPlayers;
  game.players = count;
  // Registered anew with each player list, so that the announced number of players follows the
  // room.
  doc->GetMetaClient().registerGame(game);
  // The host counts as a player: alone the count is 1 and Start is off, with one guest it is 2 and
  // Start is on. It goes off again when the last guest leaves.
  start_->Enable(count > 1);
}

void CNewGame::UpdateKick() {
  LobbyConcrete* lobby = Lobby();
  const bool enable = lobby && lobby->IsHost() && players_->GetSelectedItemCount() > 0;
  // Noted only when the state changes, as this runs on every click and refill.
  if (enable != kick_->IsEnabled()) wxui::Note(enable ? "room kick: enabled" : "room kick: disabled");
  kick_->Enable(enable);
}

void CNewGame::OnPlayerSelected(wxListEvent& event) {
  event.Skip();
  UpdateKick();
}

void CNewGame::OnStart(wxCommandEvent&) {
  LobbyConcrete* lobby = Lobby();
  if (!lobby || !lobby->IsHost()) return;
  // What the game would refuse once every player has started it is said here, in the room.
  std::string refusal;
  {
    lobby::LobbySetupClient& client = lobby->GetSetupClient();
    std::lock_guard<lobby::LobbySetupClient> hold(client);
    refusal = lobby::StartRefusal(client.settings(), client.players());
  }
  // The box opens after the lock is released; held while the user reads, the lock would stop other
  // threads that need it.
  if (!refusal.empty()) {
    wxui::MessageBox(this, FromUtf8(refusal), "Start");
    return;
  }
  LaunchGame();
}

void CNewGame::OnCancel(wxCommandEvent&) { LeaveRoom(); }

void CNewGame::OnKick(wxCommandEvent&) {
  LobbyConcrete* lobby = Lobby();
  // The search starts before the first row and gives -1 when none is selected.
  const long row = players_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (!lobby || !lobby->IsHost() || row < 0) return;
  lobby->GetSetupClient().kick(static_cast<int32_t>(players_->GetItemData(row)));
}

void CNewGame::OnTeam(wxCommandEvent&) {
  if (LobbyConcrete* lobby = Lobby(); lobby && team_->GetSelection() >= 0)
    lobby->GetSetupClient().setTeam(team_->GetSelection());
}

void CNewGame::OnIsland(wxCommandEvent&) {
  if (LobbyConcrete* lobby = Lobby(); lobby && island_->GetSelection() >= 0)
    lobby->GetSetupClient().setIsland(island_->GetSelection());
}

void CNewGame::LeaveRoom() {
  timer_.Stop();
  LobbyConcrete* lobby = Lobby();
  if (!lobby) return;
  // The timer is already stopped, so no tick can take the close below for a lost connection.
  // EndRoom() leaves IsHost() as it was, which the server's stop relies on.
  lobby->EndRoom();
  lobby->GetSetupClient().close();
  if (lobby->IsHost()) lobby->GetSetupServer().stop();
  if (CHWGChanDoc* doc = GetChanDoc()) doc->GetMetaClient().removeGame();
  lobby->RejoinChatRoom();
}

void CNewGame::LaunchGame() {
  // The start event is not cleared here, and the loop below dispatches timer messages too: a
  // running timer would launch the game again.
  timer_.Stop();
  LobbyConcrete* lobby = Lobby();
  CHWGChanDoc* doc = GetChanDoc();
  if (!lobby || !doc) return;
  lobby::LobbySetupClient& client = lobby->GetSetupClient();
  const bool host = lobby->IsHost();
  // An acknowledgement that does not come in time does not hold the host back.
  if (host) client.start();
  lobby->EndRoom();

  MetaClient& meta = doc->GetMetaClient();
  lobby::NetGameIniInput input;
  input.localUserId = meta.userId();
  input.localUserName = meta.userName().str();
  input.host = host;
  {
    // Held only while the room closes: handlers that take it run while the game does.
    std::lock_guard<lobby::LobbySetupClient> hold(client);
    client.close();
    if (host) lobby->GetSetupServer().stop();
    // Read after close() and under the lock, so this relies on the client keeping its last
    // settings and players once closed.
    input.settings = client.settings();
    input.players = client.players();
  }
  meta.removeGame();
  // Each path from here on, failed or played to the end, comes to RejoinChatRoom() at the bottom.
  doc->GetChatClient().leaveRoom();

  const lobby::GameInstall game = lobby::FindGameInstall();
  std::string why;
  if (game.path.empty() || game.program.empty()) {
    wxui::MessageBox(this, "Error: Failed to find registry settings for KORVC!", "Error");
  } else if (!lobby::WriteNetGameIni(game.path, input, &why)) {
    wxui::MessageBox(this, "Error: Failed to open netgame.ini!", FromUtf8(pfs::MapWindowsPath(game.path + "\\netgame.ini")));
  } else {
    const std::string folder = pfs::MapWindowsPath(game.path);
    const std::string program = pfs::MapWindowsPath(game.path + "\\" + game.program);
    pproc::Process process;
    if (!pproc::Start(program, GameArguments(), folder, &process)) {
      wxui::MessageBox(this, "Error: Failed to start KORVC.EXE!", "Error");
    } else {
      wxWindow* frame = wxGetTopLevelParent(this);
      if (frame) frame->Hide();
      bool lockFree = false;
      {
        // What a handler on another thread sees of the room's lock while the game runs.
        std::thread probe([&client, &lockFree] {
          std::lock_guard<lobby::LobbySetupClient> hold(client);
          lockFree = true;
        });
        // The join comes before lockFree is read, so a plain bool is enough between the two
        // threads.
        probe.join();
      }
      wxui::Note(std::string("game started: ") + program + " -P netgame.ini -IP 127.0.0.1:3000 in " + folder +
                 (frame && !frame->IsShown() ? ", main window hidden" : ", main window shown") +
                 (lockFree ? ", room lock free" : ", room lock held"));
      // Polls instead of waiting in one go, so that window messages are still handled while the
      // game runs. Handlers can therefore run inside this call, which is why the room was closed
      // and its lock released first.
      while (pproc::IsRunning(process)) {
        wxMilliSleep(kGamePollMs);
        DispatchPending();
      }
      pproc::Wait(&process, 0);
      if (frame) {
        frame->Show();
        frame->Raise();
      }
      wxui::Note(std::string("game ended") + (frame && frame->IsShown() ? ", main window shown" : ""));
    }
  }
  lobby->RejoinChatRoom();
}
