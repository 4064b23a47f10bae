#pragma once
// Rooms on loopback for the lobby tests: a server on a free port, clients with short waits, and a
// plain class-library peer that sends or answers whatever a test wants.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lobbyplugin/LobbySetupClient.h"
#include "lobbyplugin/LobbySetupServer.h"
#include "platform/tessera/Client.h"
#include "platform/tessera/OutStream.h"
#include "platform/tessera/Server.h"
#include "platform/tessera/Socket.h"
#include "support/LoopbackConnect.h"
#include "support/WaitUntil.h"

namespace lobbytest {

using testsupport::WaitUntil;

inline Tessera::Socket* Tcp() { return Tessera::Socket::create(Tessera::ClassKey(lobby::kSetupSocketKey)); }

inline lobby::LobbyRoomSettings SkirmishRoom() {
  lobby::LobbyRoomSettings s;
  s.gameName = "alice's Game";
  s.mapName = "Skirmish";
  s.mapSetName = "multi";
  s.combatMode = 0;
  s.techLevel = 2;
  s.maxPlayers = 4;
  s.turnTime = 10;
  s.gameSpeed = 1;
  s.unitLimit = 60;
  s.islandNames = {"North", "South", "East", "West"};
  return s;
}

// A login as one frame, for a raw peer.
inline std::vector<uint8_t> LoginFrame(const lobby::LobbyPlayer& player, const std::string& password = "") {
  Tessera::OutStream payload;
  lobby::WriteLoginRequest(payload, lobby::LobbyLoginRequest{1, password, player});
  return testsupport::RawFrame(lobby::kLogin, payload.bytes());
}

inline bool HasPlayer(lobby::LobbySetupServer& server, const std::string& name) {
  for (const lobby::LobbyPlayer& p : server.players())
    if (p.name == name) return true;
  return false;
}

// Connects the room's own client as the host's plug-in does: the host's rights go with it.
inline bool HostConnect(lobby::LobbySetupServer& server, lobby::LobbySetupClient& host) {
  if (!host.connect("127.0.0.1", server.port())) return false;
  server.setHostClient(host.localAddress(), host.localPort());
  return true;
}

// A client that keeps the lines of its trace.
class TracedClient : public lobby::LobbySetupClient {
 public:
  TracedClient() : lobby::LobbySetupClient(testsupport::kWaitMs) {
    setTrace([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.push_back(line);
    });
  }
  // The receive thread traces into lines_: stop it before they go.
  ~TracedClient() override { finish(); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  std::vector<lobby::LobbyPlayer> playersNow() {
    std::lock_guard<TracedClient> hold(*this);
    return players();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& p : playersNow()) out.push_back(p.name);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A plain peer: sends raw messages and counts what comes back.
class RawClient : public Tessera::Client {
 public:
  ~RawClient() override { finish(); }
  void sendI32(uint8_t id, int32_t v) {
    Tessera::OutMessage out = send(id);
    out.streamOut<int32_t>(v);
  }
  std::vector<uint8_t> ids() {
    std::lock_guard<std::mutex> hold(mutex_);
    return ids_;
  }

 protected:
  void onReceive(uint8_t id, Tessera::InStream&) override {
    std::lock_guard<std::mutex> hold(mutex_);
    ids_.push_back(id);
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> ids_;
};

// A fake room server: answers each new connection with what `greet` writes.
class FakeServer : public Tessera::Server {
 public:
  ~FakeServer() override { finish(); }
  std::function<void(FakeServer&, uint32_t)> greet;
  std::function<void(FakeServer&, uint32_t, uint8_t, Tessera::InStream&)> answer;

 protected:
  void onConnect(uint32_t id) override {
    if (greet) greet(*this, id);
  }
  void onReceive(uint32_t id, uint8_t messageId, Tessera::InStream& in) override {
    if (answer) answer(*this, id, messageId, in);
  }
};

}  // namespace lobbytest
