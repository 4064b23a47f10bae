#pragma once
// The host's side of a game room: holds the room's settings and the player list, answers logins,
// relays team and island choices to everyone, kicks and starts on the host's request.
//
// The host's own connection is the one whose far end the host's plug-in names (setHostClient) once
// its own client is connected: any program on the host's machine reaches the port as well. Kick and
// start are carried out only when they come from it. Island, team, kick and start from a connection
// without an accepted login are ignored. A login under an id or a name that another connection holds
// is refused.
//
// Only logged-in players fill the room: a connection takes no seat until its login is accepted, and
// one that has not logged in within the login time is ended, so that sockets that never log in
// hold neither seats nor connections. Connections without a login are also kept to a few per source
// address (one past that is closed at once, without a welcome) and to half the connection limit in
// all: once that half is taken, a newcomer ends the oldest waiting connection of the address that
// holds the most, and of those that hold as many, of the one whose connections the room ended
// without a login most often in the last minute. Sources that keep opening idle connections cannot
// take the places that the players and the other guests need.
#include <atomic>
#include <chrono>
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
  // The host's own client: its end of its connection (address and port) as this server sees it.
  void setHostClient(const std::string& address, int port);
  // How long a connection may go without an accepted login (set before start()). A few seconds: a
  // client logs in right after the welcome, and one that asks its user for the password first
  // connects again after the dialog.
  static constexpr int kLoginTimeMs = 10000;
  void setLoginTime(int milliseconds) { loginTimeMs_ = milliseconds; }
  // Connections without an accepted login from one address. A few: the guests of one LAN join
  // one after the other, and each waits only for its login reply (or comes again after the
  // password dialog).
  static constexpr int kMaxWaitingPerAddress = 4;

  // Snapshots, taken under the lock.
  std::vector<LobbyPlayer> players();
  bool started();
  // The host's connection; 0 while there is none.
  uint32_t hostConnection();

  // One line per message received and per connection change, on the network thread (room logs).
  void setTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }

 protected:
  void onConnect(uint32_t id) override;
  void onReceive(uint32_t id, uint8_t messageId, Tessera::InStream& in) override;
  void onDisconnect(uint32_t id) override;
  void onTick() override;

 private:
  // Under the lock.
  void broadcastPlayers();
  bool isHost(uint32_t id) const;
  bool fromHost(uint32_t id) const;
  // Why a new connection from the address is one too many for it; empty when it may wait for its
  // login.
  std::string tooManyWaiting(const std::string& address) const;
  // The waiting connection that a newcomer replaces; 0 while there is a free place.
  uint32_t waitingToEnd(std::chrono::steady_clock::time_point now) const;
  // How often the room ended a connection from the address before its login (for a newcomer or at
  // the login time) within kEndsRemembered; the count starts again after a quiet spell.
  int recentEnds(const std::string& address, std::chrono::steady_clock::time_point now) const;
  void rememberEnded(const std::string& address, std::chrono::steady_clock::time_point now);
  // Refusals and ended connections are logged by count, at most once a second; an empty reason only
  // logs what is due.
  void noteRefused(const std::string& why);
  void noteEnded(const std::string& address);
  // Why a login under this record is refused because another connection holds its id or its
  // name (without regard to case); empty when neither is taken.
  std::string heldElsewhere(uint32_t id, const LobbyPlayer& player) const;
  void trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  LobbyRoomSettings settings_;
  int32_t chatRoomId_ = -1;
  bool started_ = false;
  std::string hostAddress_;
  int hostPort_ = -1;
  std::map<uint32_t, LobbyPlayer> players_;  // by connection id
  // Connections without an accepted login, with the time they came and their address.
  struct Waiting {
    std::chrono::steady_clock::time_point since;
    std::string address;
  };
  std::map<uint32_t, Waiting> waiting_;
  struct Ended {
    int count = 0;
    std::chrono::steady_clock::time_point last;
  };
  // By address; the one ended longest ago goes when a new one would pass the limit.
  std::map<std::string, Ended> endedFrom_;
  static constexpr auto kEndsRemembered = std::chrono::minutes(1);
  static constexpr size_t kMaxEndedAddresses = 1024;
  int maximumConnections_ = kSetupMaxConnections;
  int refusedSinceLog_ = 0, endedSinceLog_ = 0;
  std::string lastRefusedWhy_, lastEndedAddress_;
  std::chrono::steady_clock::time_point lastRefusedLog_{};
  std::atomic<int> loginTimeMs_{kLoginTimeMs};
  std::function<void(const std::string&)> trace_;
};

}  // namespace lobby
