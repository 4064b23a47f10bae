// Chat texts and voice routing of the game message layer, and the session's player table.
#include <cstring>

#include "net/GameServer.h"
#include "services/CLogManager.h"

int CNetDriver::ownId = -1;
CNetDriver::Peer CNetDriver::peers[CNetDriver::kGameIds];

void CNetDriver::Reset() {
  ownId = -1;
  for (Peer& p : peers) p = Peer();
}

int CNetDriver::GetPlayerCount() {
  int n = 0;
  for (int id = 0; id < kGameIds; ++id) n += IsPlayerConnected(id) ? 1 : 0;
  return n > 0 ? n : 1;
}

bool CNetDriver::IsPlayerConnected(int id) {
  if (id == -1) id = ownId;
  return ownId >= 0 && id >= 0 && id < kGameIds && peers[id].connected;
}

const char* CNetDriver::GetPlayerName(int id) {
  if (id == -1) id = ownId;
  return IsPlayerConnected(id) ? peers[id].name.c_str() : nullptr;
}

namespace {

void Record(GameServer& server, int destination, std::vector<uint8_t> bytes) {
  if (server.recordMessages) server.recordMessages->push_back({destination, std::move(bytes)});
}

// The voice route of player as it goes to every machine.
void SendVoiceRoute(GameServer& server, int player) {
  Record(server, -1,
         {31, 0, static_cast<uint8_t>(player), static_cast<uint8_t>(server.ownVoiceState), server.ownVoiceMask});
}

int VoicePlayer(int player) { return player == -1 ? CNetDriver::GetID() : player; }

}  // namespace

int GameServer::SendChatText(const char* text, int destination) {
  if (CNetDriver::GetID() < 0 || !NetworkGameActive) {
    LogNet("GS: chat text not sent, no connection\n");
    return -1;
  }
  const size_t length = text ? std::strlen(text) : 0;
  if (length > 0xFFFF) return -1;
  std::vector<uint8_t> bytes{18, 0, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  bytes.insert(bytes.end(), text, text + length);
  Record(*this, destination, std::move(bytes));
  return 0;
}

int GameServer::SendVoiceTarget(int state, int player) {
  if (!NetworkGameActive) return 0;
  player = VoicePlayer(player);
  if (player < 0 || player >= CNetDriver::kGameIds) return 0;
  voiceState[player] = state;
  ownVoiceState = state;
  SendVoiceRoute(*this, player);
  return 0;
}

int GameServer::SendVoiceChannel(int mask, int player) {
  if (!NetworkGameActive) return 0;
  player = VoicePlayer(player);
  if (player < 0 || player >= CNetDriver::kGameIds) return 0;
  voiceMask[player] = static_cast<uint8_t>(mask);
  ownVoiceMask = static_cast<uint8_t>(mask);
  SendVoiceRoute(*this, player);
  return 0;
}
