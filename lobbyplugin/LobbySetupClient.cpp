/*
 * Runs a player's connection to the room's server across two threads. Callers block in connect,
 * login and start, while the network thread handles incoming messages in onReceive and wakes them
 * through events and numbered jobs. The order is connect, then login, then the other commands,
 * which do nothing until a login is accepted. Settings and player list change under the client's
 * own lock; the flags are atomic and can be read without it.
 */
#include "lobbyplugin/LobbySetupClient.h"

#include <mutex>

#include "lobbyplugin/LobbyLog.h"
#include "platform/tessera/Socket.h"

namespace lobby {

using Tessera::FileError;
using Tessera::InStream;
using Tessera::OutMessage;

// Holds the lock from creating the message until it is destroyed, since hold is declared first and
// released last. login calls this with the lock already held, so the lock has to be re-entrant. A
// FileError is logged and the message dropped; callers are not told.
template <class Write>
void LobbySetupClient::sendLocked(uint8_t messageId, Write write) {
  std::lock_guard<LobbySetupClient> hold(*this);
  try {
    OutMessage out = send(messageId);
    write(out);
  } catch (const FileError& e) {
    Log("setup client: message %d dropped: %s", messageId, e.what());
  }
}

bool LobbySetupClient::connect(const char* host, int port) {
  // Reset before open, because the callbacks may set these as soon as the connection exists. A
  // welcome still signaled from an earlier connection would end the wait below at once.
  connected_ = loggedIn_ = full_ = passwordRequired_ = refused_ = false;
  chatRoomId_ = -1;
  welcome_.clear();
  playerList_.clear();
  start_.clear();
  if (!open(Tessera::Socket::create(Tessera::ClassKey(kSetupSocketKey)), host, port)) {
    Log("setup client: cannot connect to %s:%d", host ? host : "", port);
    return false;
  }
  // A true result from wait means the time ran out.
  if (welcome_.wait(waitMs_)) {
    Log("setup client: no welcome from %s:%d", host ? host : "", port);
    close();
    connected_ = loggedIn_ = false;
    return false;
  }
  // onDisconnect signals the welcome event too, so waking up does not prove that a welcome came.
  if (refused_) {
    Log("setup client: %s:%d closed the connection before its welcome", host ? host : "", port);
    return false;
  }
  return !full_;
}

bool LobbySetupClient::login(const std::string& name, const std::string& address, int32_t id,
                             const std::string& password) {
  if (!connected_) return false;
  LobbyLoginRequest request;
  request.password = password;
  request.player = LobbyPlayer{name, id, address, 0, 0};
  {
    // The reply handler takes this same lock, so a fast reply cannot set loggedIn_ before it is
    // cleared here. The lock must be released before waitJob, or the network thread could not
    // store the reply and the wait would run out.
    std::lock_guard<LobbySetupClient> hold(*this);
    loggedIn_ = false;
    request.job = createJob();
    sendLocked(kLogin, [&](OutMessage& out) { WriteLoginRequest(out, request); });
  }
  return waitJob(request.job, waitMs_);
}

void LobbySetupClient::setIsland(int32_t island) {
  if (loggedIn_) sendLocked(kSetIsland, [&](OutMessage& out) { out.streamOut<int32_t>(island); });
}

void LobbySetupClient::setTeam(int32_t team) {
  if (loggedIn_) sendLocked(kSetTeam, [&](OutMessage& out) { out.streamOut<int32_t>(team); });
}

void LobbySetupClient::kick(int32_t playerId) {
  if (loggedIn_) sendLocked(kKick, [&](OutMessage& out) { out.streamOut<int32_t>(playerId); });
}

void LobbySetupClient::start() {
  if (!loggedIn_) return;
  const uint32_t job = createJob();
  sendLocked(kStart, [&](OutMessage& out) { out.streamOut<uint32_t>(job); });
  // The result is ignored: a missing acknowledgement only costs the wait.
  waitJob(job, waitMs_);
}

void LobbySetupClient::onConnect() {
  connected_ = true;
  loggedIn_ = false;
}

void LobbySetupClient::onDisconnect() {
  connected_ = false;
  loggedIn_ = false;
  // Closed before the welcome: connect() need not wait any longer.
  if (!welcome_.signaled()) {
    // Set before the signal, so that connect sees it when it wakes.
    refused_ = true;
    welcome_.signal();
  }
  trace("connection lost");
}

void LobbySetupClient::onReceive(uint8_t messageId, InStream& in) {
  try {
    switch (messageId) {
      case kWelcome: {
        const LobbyWelcome w = ReadWelcome(in);
        full_ = w.full;
        passwordRequired_ = w.passwordRequired;
        chatRoomId_ = w.chatRoomId;
        trace("welcome full=" + std::to_string(w.full) + " password=" + std::to_string(w.passwordRequired) +
              " room=" + std::to_string(w.chatRoomId));
        welcome_.signal();
        break;
      }
      case kLogin: {
        LobbyLoginReply reply = ReadLoginReply(in);
        {
          // Settings are stored before the job is signaled, so they are in place when login
          // returns true. A refused reply leaves the old settings.
          std::lock_guard<LobbySetupClient> hold(*this);
          loggedIn_ = reply.accepted;
          if (reply.accepted) settings_ = std::move(reply.settings);
        }
        trace("login reply job=" + std::to_string(reply.job) + (reply.accepted ? " accepted" : " refused"));
        signalJob(reply.job, reply.accepted);
        break;
      }
      case kPlayerList: {
        std::vector<LobbyPlayer> list = ReadPlayerList(in);
        // Described before the move below empties the list, and outside the lock so that the trace
        // callback does not run under it.
        trace("player list: " + DescribePlayers(list));
        {
          std::lock_guard<LobbySetupClient> hold(*this);
          players_ = std::move(list);
        }
        playerList_.signal();
        break;
      }
      case kStart:
        trace("start");
        start_.signal();
        break;
      case kStartAcknowledged: {
        const uint32_t job = in.streamIn<uint32_t>();
        trace("start acknowledged job=" + std::to_string(job));
        signalJob(job, true);
        break;
      }
      default:
        break;
    }
  } catch (const FileError& e) {
    // The class library ends the connection; the room view reports it as lost.
    Log("setup client: message %d from the server refused: %s", messageId, e.what());
    trace(std::string("message ") + std::to_string(messageId) + " refused: " + e.what());
    throw;
  }
}

}  // namespace lobby
