#pragma once
// The New Game dialog ("Create KORVC Game"): the room's name, password and settings, a new game on
// one of the installed game's maps or a continued saved network game.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "lobbyplugin/LobbyMapEntry.h"
#include "lobbyplugin/LobbySetupMessages.h"

class wxChoice;
class wxTextCtrl;

class CNewGameDlg : public wxDialog {
 public:
  explicit CNewGameDlg(wxWindow* parent);
  void SetGameName(const std::string& name);
  // Reads the installed game's maps and saved games and fills the lists; false (after the message)
  // when there is no map to play.
  bool Prepare();
  // What OK made.
  const lobby::LobbyRoomSettings& GetSettings() const { return settings_; }

 private:
  void FillPlayers();
  void OnMap(wxCommandEvent&);
  void OnSavedGame(wxCommandEvent&);
  void OnOk(wxCommandEvent&);

  wxTextCtrl *name_, *password_;
  wxChoice *savedGame_, *map_, *combatMode_, *techLevel_, *gameSpeed_, *unitLimit_, *players_, *turnTime_;
  std::string gamePath_;
  std::vector<lobby::LobbyMapEntry> maps_;
  std::vector<std::string> savedGames_;
  lobby::LobbyRoomSettings settings_;
};
