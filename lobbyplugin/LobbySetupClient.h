#pragma once
// Every player's side of a game room (the host's too): connects to the room's server, logs in,
// sends team, island, kick and start, and keeps what the server sent. The network thread stores the
// settings and the player list under the lock; readers on other threads take lock() while they read
// them. A login reply or a player list that breaks the protocol's rules ends the connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lobbyplugin/LobbySetupMessages.h"
#include "platform/tessera/Client.h"
#include "platform/tessera/Event.h"

namespace lobby {

class LobbySetupClient : public Tessera::Client {
 public:
  // waitMs bounds the waits for the welcome, the login reply and the start acknowledgement.
  explicit LobbySetupClient(int waitMs = kDefaultWaitMs) : waitMs_(waitMs) {}
  ~LobbySetupClient() override { finish(); }

  // True after a welcome that does not say full; false when the connection fails, no welcome comes
  // in time, the room is full, or the server closes the connection before its welcome (the wait
  // ends then, with refused() set).
  bool connect(const char* host, int port = kSetupPort);
  // True only when the server accepted the login.
  bool login(const std::string& name, const std::string& address, int32_t id, const std::string& password);
  // Fire and forget; nothing unless logged in.
  void setIsland(int32_t island);
  void setTeam(int32_t team);
  void kick(int32_t playerId);
  // Sends start and waits for the acknowledgement (a missing one is not an error).
  void start();

  bool connected() const { return connected_; }
  bool loggedIn() const { return loggedIn_; }
  bool full() const { return full_; }
  bool passwordRequired() const { return passwordRequired_; }
  // The last connect() ended because the server closed the connection before its welcome: a room
  // at its connection limit, or one that turned this connection away.
  bool refused() const { return refused_; }
  int32_t chatRoomId() const { return chatRoomId_; }
  // Read under lock().
  const LobbyRoomSettings& settings() const { return settings_; }
  const std::vector<LobbyPlayer>& players() const { return players_; }

  Tessera::Event& welcomeEvent() { return welcome_; }
  Tessera::Event& playerListEvent() { return playerList_; }
  Tessera::Event& startEvent() { return start_; }

  // One line per message received, on the network thread (room logs).
  void setTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }

 protected:
  void onConnect() override;
  void onDisconnect() override;
  void onReceive(uint8_t messageId, Tessera::InStream& in) override;

 private:
  template <class Write>
  void sendLocked(uint8_t messageId, Write write);
  void trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  const int waitMs_;
  std::atomic<bool> connected_{false}, loggedIn_{false}, full_{false}, passwordRequired_{false}, refused_{false};
  std::atomic<int32_t> chatRoomId_{-1};
  LobbyRoomSettings settings_;
  std::vector<LobbyPlayer> players_;
  Tessera::Event welcome_, playerList_, start_;
  std::function<void(const std::string&)> trace_;
};

}  // namespace lobby
