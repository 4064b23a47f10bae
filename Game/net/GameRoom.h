#pragma once
// The game room where the players of a network game gather before the mission starts.
#include <memory>

// STUB: joining a network game brings the game room (its window, rows, settings, chat, logos and
// room messages); until then this least form keeps what the multiplayer pages give it and cannot
// be shown.
class GameRoom {
 public:
  explicit GameRoom(int expectedPlayers) : expectedPlayers(expectedPlayers) {}
  virtual ~GameRoom() = default;
  // Shows the room. The least form has no window: it ends the session and answers with the main
  // menu and message 10.
  virtual void Open();
  // Reports the host's own player as a row.
  virtual void RegisterHostPlayer();

  int expectedPlayers = 0;
  int ownAlliance = 0;
  bool resumed = false;
  bool opened = false;
  bool hostRegistered = false;
};

// The one room of the program (null when none); creating one replaces the last.
GameRoom* theGameRoom();
GameRoom* CreateGameRoom(int expectedPlayers);
void DeleteGameRoom();
