#pragma once
// The game message layer: the network pump, mission start on all peers, entity lookup by id and
// the order entry points.
#include <cstdint>

class Entity;

class GameServer {
 public:
  void PumpNetwork();
  void StartMission(const char* scenario, const char* mission, const char* saveName);
  Entity* FindEntityById(uint32_t id);
  void OrderAttack(Entity* attacker, Entity* target, int flags);
  // 0 on failure; lobbySession marks the session as started by the lobby plug-in.
  int OpenSession(int a, int b, int lobbySession);

  bool IsSessionActive() const { return sessionActive_; }
  bool IsLobbySession() const { return lobbySession_; }
  // Tests.
  void SetSessionActive(bool on) { sessionActive_ = on; }

 private:
  bool sessionActive_ = false;
  bool lobbySession_ = false;
};

GameServer& theGameServer();

// The game room's player-change handler as the session transport's player callback.
void InstallPlayerChangeHandler();
// A modal multiplayer message box by number.
void ShowNetMessageBox(int index);
