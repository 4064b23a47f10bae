// Chat texts and voice routing of the game message layer.
#include <cstring>

#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"

// Packs chat text and voice settings into game messages for SendMessage. Chat goes to the given
// destination; a voice setting is first stored for its player, then announced to the other
// machines. Both voice setters share one announcement, so changing the state or the mask sends the
// other along as last stored.
int GameServer::SendChatText(const char* text, int destination) {
  if (GetID() < 0 || !NetworkGameActive) {
    Log("\nGS: chat text not sent, no connection");
    return -1;
  }
  const size_t length = text ? std::strlen(text) : 0;
  if (length + 4 > size_t(kMaxGameMessage)) {
    Log("\nGS: chat text of %zu characters is too long; not sent", length);
    return -1;
  }
  // The length goes low byte first: 300 gives 44, then 1. Null text sends just these four bytes.
  uint8_t m[kMaxGameMessage] = {KVMSG_ChatText, 0, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  if (length) std::memcpy(m + 4, text, length);
  return SendMessage(m, static_cast<int>(length) + 4, destination);
}

void GameServer::ShowChatText(const char* text, int sender) { ShowChatLine(text, sender); }

namespace {

// KVMSG_VoiceRoute {31, 0, player, its voice state, its route mask} to all; the own player's are
// kept apart from the table, which a reconnection clears.
void SendVoiceRoute(GameServer& server, int player) {
  const bool own = player == server.GetID();
  const int state = own ? server.ownVoiceState : server.voiceState[player];
  const uint8_t mask = own ? server.ownVoiceMask : server.voiceMask[player];
  const uint8_t m[5] = {KVMSG_VoiceRoute, 0, static_cast<uint8_t>(player), static_cast<uint8_t>(state), mask};
  server.SendMessage(m, sizeof m, CNetDriver::kToOthers);
}

}  // namespace

int GameServer::SendVoiceTarget(int state, int player) {
  if (!NetworkGameActive) return 0;
  const int own = GetID();
  if (player == -1) player = own;
  // A negative own id also ends here, before it could index the table.
  if (player < 0 || player >= kGameIds) return 0;
  voiceState[player] = state;
  // SendVoiceRoute reads the own player's state from this copy, so it is set before the call.
  if (player == own) ownVoiceState = state;
  SendVoiceRoute(*this, player);
  return 0;
}

int GameServer::SendVoiceChannel(int mask, int player) {
  if (!NetworkGameActive) return 0;
  const int own = GetID();
  if (player == -1) player = own;
  if (player < 0 || player >= kGameIds) return 0;
  // Eight bits are kept: 0x1FF becomes 0xFF.
  voiceMask[player] = static_cast<uint8_t>(mask);
  if (player == own) ownVoiceMask = static_cast<uint8_t>(mask);
  SendVoiceRoute(*this, player);
  return 0;
}
