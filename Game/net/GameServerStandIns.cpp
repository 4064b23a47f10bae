// What the pump and the session events call of the network mission start, the game commands,
// the game room and the voice chat, none of which is built yet: each is the least that keeps the
// session running, and logs what it leaves out.
#include "core/StubTrace.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "scenario/GameStateStruct.h"

// STUB: joining a network game (the lobby link) takes the server's own address.
void GameServer::OnServerAddress(uint32_t) {}

// STUB: joining a network game polls the lobby link.
bool GameServer::LobbyLinkActive() const { return theLobbyLink().IsActive(); }
void GameServer::PollLobbyLink() {}

// A type this game does not know (a peer of another version): logged and dropped.
int GameServer::OnUnknownMessage(const uint8_t* m, int length, int sender) {
  Log("\nGS: %s (%d bytes) from player %d: unknown type; dropped", GameMessageName(m[0]), length, sender);
  return 0;
}
