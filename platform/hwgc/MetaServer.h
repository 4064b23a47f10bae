#pragma once
// The meta server's records as the channel client, the lobby plug-in and the server share them.
#include <cstdint>

#include "platform/tessera/String.h"

namespace MetaServer {

// A game that a host announced (or that the service lists in advance).
struct Game {
  Tessera::String name, description, address;
  int32_t port = 0;
  int32_t lag = -1;  // milliseconds; negative: not measured. The client puts its own ping here.
  int32_t maxPlayers = 0;
  int32_t players = 0;
};

// Where the update for an installed version lies.
struct Update {
  Tessera::String server, path, file;

  // The download address: server, path and file name joined.
  Tessera::String address() const {
    Tessera::String joined(server);
    joined.append(path);
    joined.append(file);
    return joined;
  }
};

}  // namespace MetaServer
