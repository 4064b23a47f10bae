/*
 * Runs the chat and meta services over one shared state and controls when they and the side
 * services stop. A start first stops the old run, then clears what its connections left in the
 * state, and only then lets chat and meta listen, in that order. If either fails, both go down
 * again.
 */
#include "ChannelServer.h"

#include <cerrno>
#include <cstring>

#include "Passwords.h"
#include "platform/tessera/Socket.h"

// context_ refers to state_, log_ and tap_, so these must stay declared before it and before the
// services that use it.
ChannelServer::ChannelServer(const ServerSeed& seed)
    : state_(seed), context_{state_, log_, tap_}, chat_(context_), meta_(context_) {
  passwords::Start();
}

ChannelServer::~ChannelServer() { stop(); }

bool ChannelServer::openLog(const std::string& path) { return log_.open(path); }

void ChannelServer::setRecorder(MessageTap::Recorder recorder) { tap_.set(std::move(recorder)); }

bool ChannelServer::start(const std::string& address, int chatPort, int metaPort, std::string* error) {
  web_.stop();
  chat_.stop();
  meta_.stop();
  {
    // Sessions of an earlier run are gone with their connections.
    std::lock_guard<std::mutex> hold(state_.mutex);
    state_.chats.clear();
    state_.metas.clear();
    // What outlives a restart: lasting rooms, emptied of their members, and listed games without
    // an owner.
    std::erase_if(state_.rooms, [](const auto& r) { return !r.second.lasting; });
    for (auto& [id, room] : state_.rooms) room.members.clear();
    std::erase_if(state_.games, [](const ChannelState::ListedGame& g) { return g.owner != nullptr; });
  }
  struct {
    Tessera::Server& server;
    const char* name;
    int port;
  } services[] = {{chat_, "chat", chatPort}, {meta_, "meta", metaPort}};
  for (auto& s : services) {
    Tessera::Socket* socket = Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey));
    std::string why;
    if (!socket->setListenAddress(address.c_str())) {
      delete socket;
      why = "the address does not resolve";
    } else if (!s.server.start(socket, s.port, ChannelState::kMaxConnections)) {
      // errno must be read at once, before another call can overwrite it.
      why = std::strerror(errno);
    }
    if (!why.empty()) {
      *error = std::string(s.name) + " port " + std::to_string(s.port) + " on " + address + ": " + why;
      web_.stop();
      chat_.stop();
      meta_.stop();
      return false;
    }
  }
  // The ports come from the services, not the arguments, because port 0 is replaced by a free one.
  log_.line("listening: chat %s:%d, meta %s:%d", address.c_str(), chat_.port(), address.c_str(), meta_.port());
  return true;
}

void ChannelServer::stop() {
  web_.stop();
  mirror_.stop();
  ftp_.stop();
  chat_.stop();
  meta_.stop();
}
