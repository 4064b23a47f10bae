#pragma once
// The host's side of a game room: holds the room's settings and the player list, answers logins,
// relays team and island choices to everyone, kicks and starts on the host's request.
//
// The host's own connection is the first one accepted after start() from a loopback address: the
// host's plug-in connects its own client to "localhost" right after starting the server, before the
// game is announced to anyone else. Kick and start are carried out only when they come from it.
// Island, team, kick and start from a connection without an accepted login are ignored. A login
// under an id or a name that another connection holds is refused.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lobbyplugin/LobbySetupMessages.h"
#include "platform/tessera/Server.h"

namespace lobby {

class LobbySetupServer : public Tessera::Server {
 public:
  LobbySetupServer() = default;
  ~LobbySetupServer() override { finish(); }

  // Copies the settings and the room id, clears the started flag and listens; false when the socket
  // cannot be opened. Port 0 takes a free port (tests; see port()).
  bool start(const LobbyRoomSettings& settings, int32_t chatRoomId, int port = kSetupPort,
             int maximumConnections = kSetupMaxConnections);
  using Tessera::Server::stop;

  // Snapshots, taken under the lock.
  std::vector<LobbyPlayer> players();
  bool started();
  uint32_t hostConnection();

  // One line per message received and per connection change, on the network thread (room logs).
  void setTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }

 protected:
  void onConnect(uint32_t id) override;
  void onReceive(uint32_t id, uint8_t messageId, Tessera::InStream& in) override;
  void onDisconnect(uint32_t id) override;

 private:
  // Under the lock.
  void broadcastPlayers();
  bool fromHost(uint32_t id) const;
  // Why a login under this record is refused because another connection holds its id or its
  // name (without regard to case); empty when neither is taken.
  std::string heldElsewhere(uint32_t id, const LobbyPlayer& player) const;
  void trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  LobbyRoomSettings settings_;
  int32_t chatRoomId_ = -1;
  bool started_ = false;
  uint32_t host_ = 0;
  std::map<uint32_t, LobbyPlayer> players_;  // by connection id
  std::function<void(const std::string&)> trace_;
};

}  // namespace lobby
