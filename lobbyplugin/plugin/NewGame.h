#pragma once
// The game room in the "New Game" tab: the room's settings and players, the player's team and
// island, the host's Kick and Start, the host's entry on the meta server, and the launch of the
// game when the room starts.
#include <wx/timer.h>

#include "channel/LobbyAbstract.h"

class LobbyConcrete;
class wxButton;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class CNewGame : public CLobbyPage {
 public:
  static constexpr int kRoomTimer = 1;
  static constexpr int kRoomTimerMs = 1000;
  static constexpr int kGamePollMs = 100;
  // The room's port, which the host announces.
  static constexpr int kRoomPort = 3000;

  bool CreatePage(wxWindow* parent, CHWGChanDoc* doc) override;
  // The refresh after a create or a join.
  void OnDocUpdate() override;
  // Ends the room and runs the game with the room's netgame.ini; the client waits, hidden, until
  // the game ends, and is back in the channel's chat room afterwards.
  void LaunchGame();
  // Out of the room and back into the channel's chat room.
  void LeaveRoom();

 private:
  LobbyConcrete* Lobby() const;
  void OnTimer(wxTimerEvent&);
  void RefillPlayers();
  void OnStart(wxCommandEvent&);
  void OnCancel(wxCommandEvent&);
  void OnKick(wxCommandEvent&);
  void OnTeam(wxCommandEvent&);
  void OnIsland(wxCommandEvent&);
  void OnPlayerSelected(wxListEvent&);
  void UpdateKick();
  void SetField(int id, const wxString& text);

  wxTimer timer_;
  wxButton *start_ = nullptr, *cancel_ = nullptr, *kick_ = nullptr;
  wxChoice *team_ = nullptr, *island_ = nullptr;
  wxListCtrl* players_ = nullptr;

  wxDECLARE_DYNAMIC_CLASS(CNewGame);
};
