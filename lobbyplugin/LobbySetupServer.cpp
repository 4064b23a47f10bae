#include "lobbyplugin/LobbySetupServer.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <tuple>

#include "lobbyplugin/LobbyLog.h"
#include "platform/tessera/Socket.h"

namespace lobby {

using Tessera::FileError;
using Tessera::InStream;
using Tessera::OutMessage;

namespace {

// A message that the stream cannot take is dropped; the others go on.
template <class Write>
void SendTo(Tessera::Server& server, uint32_t id, uint8_t messageId, Write write) {
  try {
    OutMessage out = server.send(id, messageId);
    write(out);
  } catch (const FileError& e) {
    Log("setup server: message %d to connection %u dropped: %s", messageId, id, e.what());
  }
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool LobbySetupServer::start(const LobbyRoomSettings& settings, int32_t chatRoomId, int port, int maximumConnections) {
  {
    std::lock_guard<LobbySetupServer> hold(*this);
    settings_ = settings;
    chatRoomId_ = chatRoomId;
    started_ = false;
    hostAddress_.clear();
    hostPort_ = -1;
    players_.clear();
    waiting_.clear();
    endedFrom_.clear();
    maximumConnections_ = maximumConnections;
    refusedSinceLog_ = 0;
    endedSinceLog_ = 0;
  }
  // The login time is checked a few times within itself.
  setTickInterval(std::max(loginTimeMs_.load() / 8, 10));
  if (Tessera::Server::start(Tessera::Socket::create(Tessera::ClassKey(kSetupSocketKey)), port, maximumConnections))
    return true;
  Log("setup server: cannot listen on port %d", port);
  return false;
}

std::vector<LobbyPlayer> LobbySetupServer::players() {
  std::lock_guard<LobbySetupServer> hold(*this);
  std::vector<LobbyPlayer> out;
  for (int i = 0; i < clientCount(); ++i) {
    auto it = players_.find(client(i));
    if (it != players_.end()) out.push_back(it->second);
  }
  return out;
}

bool LobbySetupServer::started() {
  std::lock_guard<LobbySetupServer> hold(*this);
  return started_;
}

uint32_t LobbySetupServer::hostConnection() {
  std::lock_guard<LobbySetupServer> hold(*this);
  for (int i = 0; i < clientCount(); ++i)
    if (isHost(client(i))) return client(i);
  return 0;
}

void LobbySetupServer::setHostClient(const std::string& address, int port) {
  std::lock_guard<LobbySetupServer> hold(*this);
  hostAddress_ = address;
  hostPort_ = port;
  trace("host client " + address + ":" + std::to_string(port));
}

// A kick drops the first connection with the id and netgame.ini takes the last entry with it as the
// local player, so a second player under an id or a name already in the room could take the
// host's seat.
std::string LobbySetupServer::heldElsewhere(uint32_t id, const LobbyPlayer& player) const {
  for (const auto& [connection, held] : players_) {
    if (connection == id) continue;
    if (held.id == player.id)
      return "id " + std::to_string(player.id) + " is held by connection " + std::to_string(connection);
    if (SameName(held.name, player.name))
      return "name \"" + held.name + "\" is held by connection " + std::to_string(connection);
  }
  return "";
}

// A connection's far end is unique while it is open, and only the host's plug-in knows its own.
bool LobbySetupServer::isHost(uint32_t id) const {
  return hostPort_ > 0 && clientPort(id) == hostPort_ && clientAddress(id) == hostAddress_;
}

bool LobbySetupServer::fromHost(uint32_t id) const { return id != 0 && players_.count(id) != 0 && isHost(id); }

// One address cannot take more than a few of the places for connections without a login.
std::string LobbySetupServer::tooManyWaiting(const std::string& address) const {
  const auto fromAddress =
      std::count_if(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.second.address == address; });
  if (fromAddress >= kMaxWaitingPerAddress)
    return std::to_string(fromAddress) + " connections from " + address + " wait for a login";
  return "";
}

// Idle connections stay below the connection limit, so that a guest always finds a place to log in
// from. When they fill their half, a newcomer takes the place of the oldest waiting connection of
// the address that holds the most, and among addresses that hold as many, of the one whose
// connections the room has ended most often of late. A real guest logs in within moments of its
// welcome: sources that hold one idle connection each and come again whenever the room ends one
// take each other's places, not the guest's.
uint32_t LobbySetupServer::waitingToEnd(std::chrono::steady_clock::time_point now) const {
  const size_t inAll = static_cast<size_t>(std::max(1, maximumConnections_ / 2));
  if (waiting_.size() < inAll) return 0;
  std::map<std::string, int> byAddress;
  for (const auto& [id, w] : waiting_) ++byAddress[w.address];
  uint32_t chosen = 0;
  std::tuple<int, int, std::chrono::steady_clock::duration> worst{};
  for (const auto& [id, w] : waiting_) {
    // More held, more ended, older: later in this order is ended first.
    const auto rank = std::make_tuple(byAddress[w.address], recentEnds(w.address, now), -w.since.time_since_epoch());
    if (chosen == 0 || rank > worst) {
      chosen = id;
      worst = rank;
    }
  }
  return chosen;
}

int LobbySetupServer::recentEnds(const std::string& address, std::chrono::steady_clock::time_point now) const {
  const auto it = endedFrom_.find(address);
  return it == endedFrom_.end() || now - it->second.last > kEndsRemembered ? 0 : it->second.count;
}

void LobbySetupServer::rememberEnded(const std::string& address, std::chrono::steady_clock::time_point now) {
  Ended& e = endedFrom_[address];
  e.count = std::min(recentEnds(address, now), std::numeric_limits<int>::max() - 1) + 1;
  e.last = now;
  if (endedFrom_.size() <= kMaxEndedAddresses) return;
  auto stalest = endedFrom_.begin();
  for (auto it = endedFrom_.begin(); it != endedFrom_.end(); ++it)
    if (it->second.last < stalest->second.last) stalest = it;
  endedFrom_.erase(stalest);
}

void LobbySetupServer::noteRefused(const std::string& why) {
  if (!why.empty()) {
    ++refusedSinceLog_;
    lastRefusedWhy_ = why;
  }
  const auto now = std::chrono::steady_clock::now();
  if ((refusedSinceLog_ == 0 && endedSinceLog_ == 0) || now - lastRefusedLog_ < std::chrono::seconds(1)) return;
  if (refusedSinceLog_ > 0)
    Log("setup server: %d connection(s) closed without a welcome, the last because %s", refusedSinceLog_,
        lastRefusedWhy_.c_str());
  if (endedSinceLog_ > 0)
    Log("setup server: %d waiting connection(s) ended for newcomers, the last from %s", endedSinceLog_,
        lastEndedAddress_.c_str());
  refusedSinceLog_ = 0;
  endedSinceLog_ = 0;
  lastRefusedLog_ = now;
}

void LobbySetupServer::noteEnded(const std::string& address) {
  ++endedSinceLog_;
  lastEndedAddress_ = address;
  noteRefused("");
}

void LobbySetupServer::onConnect(uint32_t id) {
  std::lock_guard<LobbySetupServer> hold(*this);
  LobbyWelcome welcome;
  welcome.full = static_cast<int64_t>(players_.size()) >= settings_.maxPlayers;
  welcome.passwordRequired = !settings_.password.empty();
  welcome.chatRoomId = chatRoomId_;
  const std::string address = clientAddress(id);
  const std::string from = "connection " + std::to_string(id) + " from " + address;
  if (!welcome.full) {
    // No welcome: the client says the game is full or refused it, at once.
    if (const std::string why = tooManyWaiting(address); !why.empty()) {
      trace(from + ": refused, " + why);
      noteRefused(why);
      removeClient(id);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (const uint32_t replaced = waitingToEnd(now); replaced != 0) {
      const std::string oldAddress = waiting_[replaced].address;
      trace("connection " + std::to_string(replaced) + " from " + oldAddress + ": ended for " + from + ", " +
            std::to_string(waiting_.size()) + " connections wait for a login");
      noteEnded(oldAddress);
      rememberEnded(oldAddress, now);
      removeClient(replaced);
      waiting_.erase(replaced);
    }
  }
  trace(from + (welcome.full ? ": full" : ""));
  SendTo(*this, id, kWelcome, [&](OutMessage& out) { WriteWelcome(out, welcome); });
  if (welcome.full) {
    removeClient(id);
    return;
  }
  waiting_[id] = Waiting{std::chrono::steady_clock::now(), address};
}

void LobbySetupServer::onReceive(uint32_t id, uint8_t messageId, InStream& in) {
  const std::string from = "connection " + std::to_string(id) + ": ";
  switch (messageId) {
    case kLogin: {
      const LobbyLoginRequest request = ReadLoginRequest(in);
      std::lock_guard<LobbySetupServer> hold(*this);
      std::string why;
      LobbyLoginReply reply;
      reply.job = request.job;
      if (started_) {
        why = "the game has started";
      } else if (!settings_.password.empty() && request.password != settings_.password) {
        why = "wrong password";
      } else if (players_.count(id) == 0 && static_cast<int64_t>(players_.size()) >= settings_.maxPlayers) {
        why = "the room is full";
      } else if (CheckPlayer(request.player, &why)) {
        why = heldElsewhere(id, request.player);
      }
      reply.accepted = why.empty();
      if (reply.accepted) reply.settings = settings_;
      trace(from + "login " + DescribePlayers({request.player}) + (reply.accepted ? " accepted" : " refused: " + why));
      if (!reply.accepted) Log("setup server: login of connection %u refused: %s", id, why.c_str());
      SendTo(*this, id, kLogin, [&](OutMessage& out) { WriteLoginReply(out, reply); });
      if (reply.accepted) {
        waiting_.erase(id);
        players_[id] = request.player;
        broadcastPlayers();
      }
      break;
    }
    case kKick: {
      const int32_t playerId = in.streamIn<int32_t>();
      std::lock_guard<LobbySetupServer> hold(*this);
      const bool host = fromHost(id);
      trace(from + "kick " + std::to_string(playerId) + (host ? "" : " ignored"));
      if (!host) break;
      for (int i = 0; i < clientCount(); ++i) {
        const uint32_t c = client(i);
        auto it = players_.find(c);
        if (it != players_.end() && it->second.id == playerId) {
          removeClient(c);
          break;
        }
      }
      break;
    }
    case kSetIsland:
    case kSetTeam: {
      const int32_t value = in.streamIn<int32_t>();
      std::lock_guard<LobbySetupServer> hold(*this);
      auto it = players_.find(id);
      const char* what = messageId == kSetIsland ? "set island " : "set team ";
      trace(from + what + std::to_string(value) + (it == players_.end() ? " ignored" : ""));
      if (it == players_.end()) break;
      (messageId == kSetIsland ? it->second.island : it->second.team) = value;
      broadcastPlayers();
      break;
    }
    case kStart: {
      const uint32_t job = in.streamIn<uint32_t>();
      std::lock_guard<LobbySetupServer> hold(*this);
      const bool host = fromHost(id);
      trace(from + "start" + (host ? "" : " ignored"));
      if (!host) break;
      started_ = true;
      for (int i = 0; i < clientCount(); ++i) SendTo(*this, client(i), kStart, [](OutMessage&) {});
      SendTo(*this, id, kStartAcknowledged, [&](OutMessage& out) { out.streamOut<uint32_t>(job); });
      break;
    }
    default:
      break;
  }
}

void LobbySetupServer::onDisconnect(uint32_t id) {
  std::lock_guard<LobbySetupServer> hold(*this);
  trace("connection " + std::to_string(id) + " lost");
  const bool hadRecord = players_.erase(id) != 0;
  waiting_.erase(id);
  // A connection without a login is in nobody's list: the room hears nothing of it, however many
  // come and go.
  if (hadRecord && !started_) broadcastPlayers();
}

void LobbySetupServer::onTick() {
  std::lock_guard<LobbySetupServer> hold(*this);
  const auto now = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(loginTimeMs_.load());
  noteRefused("");
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (now - it->second.since < limit) {
      ++it;
      continue;
    }
    trace("connection " + std::to_string(it->first) + ": no login in time");
    Log("setup server: connection %u ended: no login within %d ms", it->first, loginTimeMs_.load());
    rememberEnded(it->second.address, now);
    removeClient(it->first);
    it = waiting_.erase(it);
  }
}

void LobbySetupServer::broadcastPlayers() {
  std::vector<LobbyPlayer> list;
  for (int i = 0; i < clientCount(); ++i) {
    auto it = players_.find(client(i));
    if (it != players_.end()) list.push_back(it->second);
  }
  for (int i = 0; i < clientCount(); ++i)
    SendTo(*this, client(i), kPlayerList, [&](OutMessage& out) { WritePlayerList(out, list); });
}

}  // namespace lobby
