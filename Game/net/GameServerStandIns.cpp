// What the pump and the session events call of the network mission start, the game commands,
// the game room and the voice chat, none of which is built yet: each is the least that keeps the
// session running, and logs what it leaves out.
#include "core/StubTrace.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "sound/VoiceChat.h"

// STUB: network mission start on every peer writes a network save's control file here.
int GameServer::WriteNetSave(const char* dir) {
  StubTrace("GameServer::WriteNetSave %s", dir ? dir : "");
  return 0;
}

// STUB: network mission start on every peer ends the session (the lobby notice, the turn
// manager, the queues and pending lists).
void GameServer::EndSession() { StubTrace("GameServer::EndSession"); }

// STUB: game commands across the network drop the move traces of units that arrived.
void GameServer::PruneMoveTraces() {}

// STUB: game commands across the network bring the network save and its dialog.
void GameServer::CloseNetSaveDialog() {}

// STUB: game commands across the network end the moves the player had not acknowledged and take
// it out of the turn; until then the player is only noted.
void GameServer::OnPlayerGone(int player) {
  Log("\nGS: Player %d has gone", player);
  if (player >= 0 && player < kGameIds) sessionPlayers[player].present = 0;
}

// STUB: game commands across the network keep a client's outstanding move requests, the server's
// pending moves and the moving-unit lists of the players.
void GameServer::FreeClientRequests() {}
void GameServer::FreePendingRequests() {}
void GameServer::AllocMovingUnitLists() {}

// STUB: network mission start on every peer applies the room's slot table at the first
// connection.
void GameServer::ApplyRoomSlots() {}

// STUB: network mission start on every peer builds the turn manager of a running mission and
// performs an end of turn left pending.
void GameServer::BuildTurnManager() {}

// STUB: network mission start on every peer marks the own player ended in the turn manager.
void GameServer::EndOwnTurnOnServer() { Log("\nGS: own end of turn noted for the turn manager"); }

// STUB: network mission start on every peer sends the statistics every 10 seconds and checks the
// defeats and the network save.
void GameServer::PeriodicUpdate() {}

// STUB: network mission start on every peer sends the own KVMSG_PlayerInfo to the server.
void GameServer::SendOwnPlayerInfo() {}

// STUB: network mission start on every peer marks a player dropped while loading or lost later.
void GameServer::OnPlayerDropped(int slot, int flag) { Log("\nGS: Player slot %d dropped (%d)", slot, flag); }
void GameServer::OnConnectionLost(const char* name, int player) {
  Log("\nGS: Connection lost with %s (player %d)", name ? name : "", player);
}

// STUB: joining a network game (the lobby link) takes the server's own address.
void GameServer::OnServerAddress(uint32_t) {}

// STUB: voice chat over the session runs its pump here (not while the busy flag is set) and
// opens the server's channels.
void GameServer::RunVoiceChat() {}
void GameServer::OpenVoiceChannels() {}
bool GameServer::VoiceChatInitialised() const { return false; }

// STUB: joining a network game brings the game room, its frame step and its messages; until then
// there is no room.
bool GameServer::GameRoomExists() const { return false; }
void GameServer::RunGameRoom() {}
int GameServer::GameRoomMessage(const uint8_t*, int, int) { return 0; }

// STUB: joining a network game polls the lobby link.
bool GameServer::LobbyLinkActive() const { return theLobbyLink().IsActive(); }
void GameServer::PollLobbyLink() {}

// STUB: network mission start on every peer (types 0, 1, 7, 8, 9, 16, 17, 20, 32, 33) and game
// commands across the network (the others) bring these receivers; until then the message is
// logged and dropped.
int GameServer::OnLaterMessage(const uint8_t* m, int length, int sender) {
  Log("\nGS: %s (%d bytes) from player %d: no receiver yet; dropped", GameMessageName(m[0]), length, sender);
  return 0;
}
