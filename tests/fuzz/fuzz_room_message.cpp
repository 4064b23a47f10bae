// Room messages: one message of types 100-113 from a chosen sender into a live game room of eight
// rows (a host with seven clients, or a client among them), with no network. Nothing may crash,
// read outside the message, or leave a row, slot type or island outside its table.
// Input: a selector byte (bit 0: the room is the host's; bits 1-3: the sender's game id; bit 4: the
// start was pressed; bit 5: a logo of 3000 bytes is being fetched with number 7, on the host from
// the sender, on a client player 2's from the host; bit 6: the room then steps three frames), then
// the message. The file messages (112, 113) reach the room's live file transfer; a start that a
// client takes goes on into the session's players.
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "net/FileTransfer.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "net/NetSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  if (size < 2 || size > 2048) return 0;
  static CNetDriver::Roster roster;
  static std::vector<GameServer::NetMessage> sent;
  GameServer& gs = theGameServer();
  gs.roster = &roster;
  gs.recordMessages = &sent;
  gs.Session().roomPhase = true;
  sent.clear();
  fuzz::Input in{data, size};
  const uint8_t selector = in.Byte();
  const bool host = selector & 1;
  const int sender = (selector >> 1) & 7;
  MapDescription& map = theMapDescription();
  map.Clear();
  map.mapName = "Skirmish";
  map.playerCount = 8;
  for (std::string& isle : map.islandNames) isle = "isle";
  roster.ownId = host ? 0 : 3;
  roster.serverId = 0;
  gs.SetServer(host);
  GameRoom* room = CreateGameRoom(host ? 8 : 0);
  for (int id = 0; id < 8; ++id) {
    NetPlayerNameRecord r{};
    r.name = "player";
    r.id = id;
    room->OnPlayerName(r);
  }
  for (int id = 0; id < 8; ++id) room->rows[room->FindRow(id)].island = id;
  if (selector & 16) room->startPressed = 1;
  FileTransfer& transfer = *room->fileTransfer;
  const int own = host ? 0 : 3;
  const int fetched = host ? sender : 2;
  if ((selector & 32) && fetched != own && transfer.RequestFile(fetched, 3000) == 1)
    transfer.sequences[own][fetched] = 7;
  sent.clear();
  const std::vector<uint8_t> m = in.Rest();
  room->HandleMessage(m.data(), static_cast<int>(m.size()), sender);
  if (selector & 64)
    for (int frame = 0; frame < 3; ++frame) room->Step();
  // What the transfer sent parses, and no slot holds more than it expects.
  for (const GameServer::NetMessage& out : sent) {
    const int n = static_cast<int>(out.bytes.size());
    if (out.bytes.empty()) std::abort();
    FileChunkRecord chunk;
    FileAckRecord ack;
    if (out.bytes[0] == WSMSG_FILE_CHUNK && !ParseFileChunk(out.bytes.data(), n, &chunk)) std::abort();
    if (out.bytes[0] == WSMSG_FILE_ACK && !ParseFileAck(out.bytes.data(), n, &ack)) std::abort();
  }
  for (int slot = 0; slot < FileTransfer::kSlots; ++slot) {
    if (transfer.Received(slot) > transfer.ExpectedSize(slot)) std::abort();
    if (!transfer.SlotData(slot).empty() && transfer.SlotData(slot).size() != size_t(transfer.ExpectedSize(slot)))
      std::abort();
  }
  for (const GameRoom::Row& row : room->rows) {
    if (!row.valid) continue;
    if (row.alliance < 0 || row.alliance > 1 || row.island < 0 || row.island >= 8) std::abort();
    if (row.position < 0 || row.position >= GameRoom::kPositions) std::abort();
  }
  for (int p = 0; p < GameRoom::kPositions; ++p)
    if (room->slotTypes[p] < 0 || room->slotTypes[p] > GameRoom::kHuman) std::abort();
  if (room->chat.size() > size_t(GameRoom::kChatLines)) std::abort();
  // A client that took a start: its record becomes the session's players, or is refused whole.
  if (!host && !m.empty() && m[0] == WSMSG_START && room->startReceived) {
    const RoomStartRecord& record = theRoomStartRecord();
    GameServer::RoomStart& start = gs.roomStart;
    start = GameServer::RoomStart();
    for (int i = 0; i < 8; ++i) {
      start.slots[i] = {record.Id(i), record.Alliance(i), record.Island(i)};
      if (record.Id(i) == own) start.ownSlot = i;
    }
    if (gs.ApplyRoomSlots()) {
      bool taken[8] = {};
      for (const GameServer::RoomSlot& slot : start.slots) {
        if (slot.netId == 255) continue;
        if (slot.playerId >= 8 || slot.alliance > 1 || taken[slot.playerId]) std::abort();
        taken[slot.playerId] = true;
      }
      for (int id : gs.computerPlayers)
        if (id >= 8) std::abort();
    }
    start = GameServer::RoomStart();
  }
  DeleteGameRoom();
  return 0;
}
