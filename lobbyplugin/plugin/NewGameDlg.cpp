/*
 * Builds the dialog for a new game room and turns what the player picks into room settings. The
 * constructor makes the controls and fills the lists whose items do not depend on the installed
 * game; Prepare adds the saved games, maps and player counts, so it has to succeed before the
 * dialog is shown. OnOk passes on list positions rather than texts, which ties the order of the
 * list items to the vectors they were filled from.
 */
#include "lobbyplugin/plugin/NewGameDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lobbyplugin/LobbyGameInstall.h"
#include "lobbyplugin/LobbyNewGameRules.h"
#include "lobbyplugin/LobbySavedGames.h"
#include "lobbyplugin/plugin/PluginResource.h"
#include "platform/wxui/Wxui.h"

namespace {

// The parent window owns the list and deletes it. Without items the list starts empty, with no
// selection (-1).
wxChoice* List(wxWindow* parent, int id, const std::vector<lobby::NewGameItem>& items = {}) {
  auto* list = new wxChoice(parent, id, wxDefaultPosition, wxSize(180, -1));
  for (const lobby::NewGameItem& item : items) list->Append(item.text);
  return list;
}

}  // namespace

CNewGameDlg::CNewGameDlg(wxWindow* parent) : wxDialog(parent, IDD_NEW_GAME, "Create KORVC Game") {
  name_ = new wxTextCtrl(this, IDC_GAME_NAME, wxString(), wxDefaultPosition, wxSize(180, -1));
  password_ = new wxTextCtrl(this, IDC_PASSWORD, wxString(), wxDefaultPosition, wxSize(180, -1));
  savedGame_ = List(this, IDC_SAVED_GAME);
  map_ = List(this, IDC_MAP);
  combatMode_ = List(this, IDC_COMBAT_MODE, lobby::CombatModeItems());
  techLevel_ = List(this, IDC_TECH_LEVEL, lobby::TechLevelItems());
  gameSpeed_ = List(this, IDC_GAME_SPEED, lobby::GameSpeedItems());
  unitLimit_ = List(this, IDC_UNIT_LIMIT, lobby::UnitLimitItems());
  players_ = List(this, IDC_PLAYERS);
  turnTime_ = List(this, IDC_TURN_TIME, lobby::TurnTimeItems());

  // Two columns: each call of row fills one line with a label and its control, so the order of the
  // calls is the order on screen.
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  auto row = [&](const char* label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  row("Game Name:", name_);
  row("Password:", password_);
  row("Saved Game:", savedGame_);
  row("Map:", map_);
  row("Number of Players:", players_);
  row("Combat Mode:", combatMode_);
  row("Tech Level:", techLevel_);
  row("Game Speed:", gameSpeed_);
  row("Unit Limit:", unitLimit_);
  row("Turn Time:", turnTime_);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  // Centring uses the window's size, so it comes after the sizer has fitted the dialog.
  CentreOnScreen();

  map_->Bind(wxEVT_CHOICE, &CNewGameDlg::OnMap, this);
  savedGame_->Bind(wxEVT_CHOICE, &CNewGameDlg::OnSavedGame, this);
  // This handler takes the place of wxDialog's own closing on OK, so a refused choice leaves the
  // dialog open. Cancel keeps the default handling.
  Bind(wxEVT_BUTTON, &CNewGameDlg::OnOk, this, wxID_OK);
}

void CNewGameDlg::SetGameName(const std::string& name) { name_->SetValue(wxString::FromUTF8(name)); }

// Meant to run once per dialog: the saved games and maps are appended without clearing the lists
// first.
bool CNewGameDlg::Prepare() {
  combatMode_->SetSelection(1);
  techLevel_->SetSelection(0);
  gamePath_ = lobby::FindGameInstall().path;
  // No install and an install without maps both end as an empty list, and so in the same message.
  maps_ = gamePath_.empty() ? std::vector<lobby::LobbyMapEntry>() : lobby::ReadMapEntries(gamePath_);
  if (maps_.empty()) {
    wxui::MessageBox(GetParent(), "Error: Failed to find KORVC maps!", "Error");
    return false;
  }
  savedGames_ = lobby::ListSavedNetworkGames(gamePath_);
  // "None" takes position 0, so savedGames_[i] stands at position i + 1.
  savedGame_->Append("None");
  for (const std::string& name : savedGames_) savedGame_->Append(wxString::FromUTF8(name));
  savedGame_->SetSelection(0);
  gameSpeed_->SetSelection(0);
  unitLimit_->SetSelection(0);
  turnTime_->SetSelection(0);
  for (const lobby::LobbyMapEntry& map : maps_) map_->Append(wxString::FromUTF8(map.name));
  map_->SetSelection(0);
  // SetSelection sends no choice event, so OnMap does not run for the first map.
  FillPlayers();
  return true;
}

void CNewGameDlg::FillPlayers() {
  players_->Clear();
  const int map = map_->GetSelection();
  if (map < 0 || static_cast<size_t>(map) >= maps_.size()) return;
  for (int32_t n : lobby::PlayerCountChoices(maps_[static_cast<size_t>(map)].maxPlayers())) {
    players_->Append(wxString::Format("%d", n));
    // Each append moves the selection on, so the last choice stays selected: with 2, 3 and 4 the
    // list ends on 4, at position 2.
    players_->SetSelection(static_cast<int>(players_->GetCount()) - 1);
  }
}

void CNewGameDlg::OnMap(wxCommandEvent&) { FillPlayers(); }

void CNewGameDlg::OnSavedGame(wxCommandEvent&) {
  // No selection (-1) counts as "None" too. Disabled lists keep their selections, and OnOk still
  // reads them.
  const bool none = savedGame_->GetSelection() <= 0;
  for (wxChoice* list : {unitLimit_, techLevel_, combatMode_, gameSpeed_, turnTime_, players_, map_}) list->Enable(none);
  wxui::Note(none ? "new game lists: enabled" : "new game lists: disabled");
}

void CNewGameDlg::OnOk(wxCommandEvent&) {
  lobby::NewGameChoices c;
  c.gameName = std::string(name_->GetValue().utf8_str());
  c.password = std::string(password_->GetValue().utf8_str());
  // Undoes the shift made by "None": position 0 gives -1, for a new game, and position 2 gives
  // savedGames_[1].
  c.savedGame = savedGame_->GetSelection() - 1;
  c.map = map_->GetSelection();
  c.combatMode = combatMode_->GetSelection();
  c.techLevel = techLevel_->GetSelection();
  c.gameSpeed = gameSpeed_->GetSelection();
  c.unitLimit = unitLimit_->GetSelection();
  // The position in the list, not the number of players.
  c.players = players_->GetSelection();
  c.turnTime = turnTime_->GetSelection();
  switch (lobby::MakeRoomSettings(gamePath_, maps_, savedGames_, c, &settings_)) {
    case lobby::NewGameRefusal::None:
      EndModal(wxID_OK);
      return;
    case lobby::NewGameRefusal::Name:
      wxui::MessageBox(this, "Please enter a valid name for the game!", "Error");
      return;
    case lobby::NewGameRefusal::Password:
      wxui::MessageBox(this, "Please enter a valid password for the game!", "Error");
      return;
    case lobby::NewGameRefusal::Map:
      wxui::MessageBox(this, "Error: Failed to find KORVC maps!", "Error");
      return;
    case lobby::NewGameRefusal::SavedGame:
      wxui::MessageBox(this, "Error: Failed to read the saved game!", "Error");
      return;
  }
}
