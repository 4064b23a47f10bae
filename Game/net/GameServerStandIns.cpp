// Messages of types this game does not know.
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"

// A type this game does not know (a peer of another version): logged and dropped.
int GameServer::OnUnknownMessage(const uint8_t* m, int length, int sender) {
  Log("\nGS: %s (%d bytes) from player %d: unknown type; dropped", GameMessageName(m[0]), length, sender);
  return 0;
}
