// Tube centres and their parameter changes travel in batches: one series of messages per call of
// a tubes net. The server creates tube centres and hands out their ids; a client asks for them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "buildings/BTubeCenter.h"
#include "buildings/TubesNet.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "services/CLogManager.h"

namespace {

// Carries new tube centres and tube parameter changes between machines. Records gather per player
// until SetLastTubeSegmentFlag or SetLastCHParamFlag closes the call. A client's tube records go
// to the server, which creates the entities and sends back those that stand, with ids that the
// clients reuse. Every message holds its number and its series' total: number 1 empties the
// receiver's list, and the list is acted on when number equals total, so a series must arrive in
// order. The count rounds up, and no records still make one message.
int BatchCount(size_t records, int perMessage) {
  return records == 0 ? 1 : static_cast<int>((records + static_cast<size_t>(perMessage) - 1) / static_cast<size_t>(perMessage));
}

bool ValidPlayer(int player) { return player >= 0 && player < GameServer::kPlayerRecords; }

}  // namespace


// ---- Scrap names ----

std::string GameServer::ScrapNameOfVariant(int variant) {
  // Variants 1 to 9 are the "scrap" names and 10 to 18 the "bscrap" names; anything else gives an
  // empty string.
  if (variant < 1 || variant > 18) return std::string();
  const bool big = variant >= 10;
  const int v = big ? variant - 9 : variant;
  // Splits 1 to 9 into a row and a column of three, where a remainder of 0 means the third column.
  // Variant 14 becomes v = 5, b = 2, a = 2, thus "bscrap2_2"; variant 6 gives b = 3, a = 2, thus
  // "scrap2_3".
  const int b = v % 3 == 0 ? 3 : v % 3;
  const int a = (v - b) / 3 + 1;
  char name[16];
  std::snprintf(name, sizeof name, "%s%d_%d", big ? "bscrap" : "scrap", a, b);
  return name;
}

// The reverse of ScrapNameOfVariant. A null pointer or a name that does not fit the pattern gives
// 255, which is no variant.
int GameServer::ScrapVariantOfName(const char* name) {
  if (!name) return 255;
  const bool big = std::strncmp(name, "bscrap", 6) == 0;
  if (!big && std::strncmp(name, "scrap", 5) != 0) return 255;
  const char* digits = name + (big ? 6 : 5);
  // "A_B", each digit 1-3, and nothing after it.
  if (digits[0] < '1' || digits[0] > '3' || digits[1] != '_' || digits[2] < '1' || digits[2] > '3' || digits[3] != 0)
    return 255;
  const int a = digits[0] - '0', b = digits[2] - '0';
  // Undoes the split: "bscrap2_2" gives 6 + 2 + 6 = 14 and "scrap2_3" gives 6 + 3 - 3 = 6.
  return big ? 3 * a + b + 6 : 3 * a + b - 3;
}

// ---- Tube centres ----

void GameServer::QueueTubeCenter(const EntityCreateParams& r) {
  if (!ValidPlayer(r.owner)) return;
  // The last field is the entity id. Zero means that none has been given yet, and CreateTubeCenter
  // then draws a new one.
  tubeQueues[r.owner].push_back({r.x, r.y, r.height, r.tube_connection_word, r.tube_link, 0});
}

// Decides which machine speaks for a player's tubes: the player's own, or the server for computer
// players. Both closing methods ask it before they send, so the same change is not sent by several
// peers.
bool GameServer::SteersTubesOf(int player) const {
  return player == GetID() || (IsServer() && IsComputerPlayer(player));
}

// Works in two ways: with id 0 it draws a fresh id, as the server needs, and with an id already
// given it creates the entity under exactly that one, as clients need to match the server. Null
// means that no tube centre was made.
Entity* GameServer::CreateTubeCenter(TubeRecord& r, int player) {
  uint32_t id = r.id;
  if (id == 0) {
    id = NewEntityId(player);
  } else if (PlayerOfEntityId(id) != player || FindEntityById(id)) {
    // Another player's id, or one that stands already: this peer would drift from the others.
    Log("\nGS: Tube centre %x for player %d not created: the id is not free for that player", id, player);
    return nullptr;
  }
  if (id == kNoEntityId) return nullptr;
  Entity* e = CreateUnit("TubeCenter", player, id);
  if (!e) return nullptr;
  // Written back into the caller's record, because SendTubeBatch sends that record on to the other
  // peers.
  r.id = e->props.id;
  // A height of -1 stands for ground level. The record itself keeps the -1, so every peer that
  // receives it looks up the ground height for itself.
  const int height =
      r.height == -1 ? static_cast<int>(theEngineServices().GetGroundHeight(float(r.x), float(r.y))) : r.height;
  e->SetPosition(r.x, r.y, height, true, false);
  e->SetDirection(0, true);
  e->props.upgrade = 0;
  InitUnit(e);
  e->RecalcAttributes();
  // Registration comes last, when the entity has its position and attributes. If the player has no
  // tubes net, the entity is still returned as created.
  if (e->TypeId() == kTypeTubeCenterId)
    if (TubesNet* net = PlayerTubesNet(player)) net->RegisterTubeEntity(e, r.word, r.link);
  LogGeneral("\nCreate: %s, ID: %x, Position(%d, %d)\n", "TubeCenter", e->props.id, r.x, r.y);
  return e;
}

namespace {

// KVMSG_TubeRequest (20-byte records) or KVMSG_CreateNewTube (24 bytes, with the entity id).
std::vector<uint8_t> TubeBatchMessage(uint8_t type, int player, int number, int count,
                                      const GameServer::TubeRecord* records, int n) {
  // ReadTubeRecords works out the same sizes from the message type; the two must be changed
  // together.
  const int size = type == KVMSG_TubeRequest ? 20 : 24;
  std::vector<uint8_t> m(static_cast<size_t>(12 + size * n), 0);
  m[0] = type;
  // The total is in the upper half and the number, counted from 1, in the lower half: the second
  // of three messages carries 0x00030002.
  PutNetU32(m.data() + 4, static_cast<uint32_t>(count) << 16 | static_cast<uint32_t>(number));
  PutNetU16(m.data() + 8, static_cast<uint16_t>(n));
  m[10] = static_cast<uint8_t>(player);
  for (int i = 0; i < n; ++i) {
    uint8_t* p = m.data() + 12 + size * i;
    PutNetU32(p, static_cast<uint32_t>(records[i].x));
    PutNetU32(p + 4, static_cast<uint32_t>(records[i].y));
    PutNetU32(p + 8, static_cast<uint32_t>(records[i].height));
    PutNetU32(p + 12, records[i].word);
    PutNetU32(p + 16, static_cast<uint32_t>(records[i].link));
    if (size == 24) PutNetU32(p + 20, records[i].id);
  }
  return m;
}

// Appends to the list instead of replacing it, so the messages of a series add up. Records of a
// request have no id field and get 0, which leaves the choice of id to the server.
void ReadTubeRecords(const uint8_t* m, std::vector<GameServer::TubeRecord>* out) {
  const bool created = m[0] == KVMSG_CreateNewTube;
  const int size = created ? 24 : 20;
  const int n = GetNetU16(m + 8);
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = m + 12 + size * i;
    out->push_back({static_cast<int32_t>(GetNetU32(p)), static_cast<int32_t>(GetNetU32(p + 4)),
                    static_cast<int32_t>(GetNetU32(p + 8)), GetNetU32(p + 12), static_cast<int32_t>(GetNetU32(p + 16)),
                    created ? GetNetU32(p + 20) : 0u});
  }
}

}  // namespace

void GameServer::SetLastTubeSegmentFlag(int player) {
  player = OwnOrGiven(player);
  // Here nothing is sent. The number of queued creations goes to the recorder, if there is one,
  // and starts again from zero.
  if (!NetworkGameActive || directTubes || !ValidPlayer(player)) {
    if (recordTubeBatches) recordTubeBatches->push_back({player, queued_tube_creations, {}});
    queued_tube_creations = 0;
    return;
  }
  // Another player's tubes made again here (its tube change, passed on to every peer) are asked
  // for by that player's own machine; this one sends nothing for them.
  if (!SteersTubesOf(player)) {
    if (!tubeQueues[player].empty())
      Log("\nGS: %d tube centres of player %d left to its own machine", static_cast<int>(tubeQueues[player].size()),
          player);
    // Dropped rather than kept, so that they do not pile up from one change to the next.
    tubeQueues[player].clear();
    return;
  }
  SendTubeBatch(player);
}

void GameServer::SendTubeBatch(int player) {
  std::vector<TubeRecord> queue;
  // Takes the records out before any work is done: whatever is queued during creation goes into a
  // fresh queue, not into the vector being walked.
  queue.swap(tubeQueues[player]);
  if (queue.empty()) return;
  if (!IsServer()) {
    const int count = BatchCount(queue.size(), kMaxTubeRequestRecords);
    for (int k = 0; k < count; ++k) {
      const int first = k * kMaxTubeRequestRecords;
      // The last message takes what is left. If the limit were 10, 23 records would go out as 10,
      // 10 and 3.
      const int n = std::min<int>(kMaxTubeRequestRecords, static_cast<int>(queue.size()) - first);
      for (int i = first; i < first + n; ++i)
        LogGeneral("\nGameServ.SetLastTubeSegmentFlag: (clients request) send: x = %d, y = %d, z = %d",
                   queue[static_cast<size_t>(i)].x, queue[static_cast<size_t>(i)].y, queue[static_cast<size_t>(i)].height);
      const std::vector<uint8_t> m =
          TubeBatchMessage(KVMSG_TubeRequest, player, k + 1, count, queue.data() + first, n);
      SendMessage(m.data(), static_cast<int>(m.size()), kToServer);
    }
    if (recordTubeBatches) recordTubeBatches->push_back({player, static_cast<int>(queue.size()), {}});
    // The client has created nothing so far. The flag stays set until OnCreateNewTube has taken
    // the whole answer for this player.
    tube_request_pending = true;
    return;
  }
  // The server creates first and numbers the batches by what it made: a tube centre that cannot
  // stand is left out, and the series still ends at its count on every peer. A request that made
  // nothing is still answered (an empty batch), so the asking client stops waiting.
  std::vector<TubeRecord> made;
  // The loop variable is a reference, so the copy put into made already holds the id that
  // CreateTubeCenter filled in.
  for (TubeRecord& r : queue)
    if (CreateTubeCenter(r, player)) made.push_back(r);
  const int count = BatchCount(made.size(), kMaxNewTubeRecords);
  for (int k = 0; k < count; ++k) {
    const int first = k * kMaxNewTubeRecords;
    // When nothing was made, n is 0 in the only round and the message is just its 12-byte header.
    const int n = std::min<int>(kMaxNewTubeRecords, static_cast<int>(made.size()) - first);
    for (int i = first; i < first + n; ++i) {
      const TubeRecord& r = made[static_cast<size_t>(i)];
      LogGeneral("\nGameServ.SetLastTubeSegmentFlag: (server) send: x = %d, y = %d, z = %d, entityID = %08x", r.x, r.y,
                 r.height, r.id);
    }
    const std::vector<uint8_t> m = TubeBatchMessage(KVMSG_CreateNewTube, player, k + 1, count, made.data() + first, n);
    SendMessage(m.data(), static_cast<int>(m.size()), kToOthers);
  }
  if (recordTubeBatches) recordTubeBatches->push_back({player, static_cast<int>(made.size()), {}});
}

int GameServer::OnTubeRequest(const uint8_t* m, int, int sender) {
  if (!IsServer()) return 0;
  // A client may ask for its own player only; the player named in the message has to be the
  // sender.
  if (m[10] != sender) {
    Log("\nGS: Tube request of player %d for player %d refused", sender, m[10]);
    return 0;
  }
  const uint32_t batch = GetNetU32(m + 4);
  // The first message of a series also throws away what an unfinished earlier series left behind.
  if ((batch & 0xFFFFu) == 1) tubeQueues[sender].clear();
  ReadTubeRecords(m, &tubeQueues[sender]);
  // Number equal to total means that the series is complete. Only then are the tube centres
  // created and the answer sent to all peers.
  if ((batch & 0xFFFFu) == batch >> 16) SendTubeBatch(sender);
  return 0;
}

int GameServer::OnCreateNewTube(const uint8_t* m, int, int sender) {
  // The server made these entities before it sent them, so it ignores the message; clients accept
  // it from the server alone.
  if (IsServer() || sender != ServerGameId()) return 0;
  const int player = m[10];
  const uint32_t batch = GetNetU32(m + 4);
  std::vector<TubeRecord>& list = incomingTubes[player];
  if ((batch & 0xFFFFu) == 1) list.clear();
  ReadTubeRecords(m, &list);
  if ((batch & 0xFFFFu) != batch >> 16) return 0;
  std::vector<TubeRecord> records;
  records.swap(list);
  // With the ids the server gave: a creation that failed anywhere shifts no later id.
  for (TubeRecord& r : records)
    if (r.id != 0) CreateTubeCenter(r, player);
  // Waiting ends with the last message, even if the answer was empty or some creations failed
  // here.
  if (player == GetID()) tube_request_pending = false;
  return 0;
}

// ---- Parameter batches ----

void GameServer::ChangeTubeParamsDWORD(uint32_t id, int parameter, uint32_t value, int player) {
  player = OwnOrGiven(player);
  if (!ValidPlayer(player)) return;
  // Single play applies the change at once. It is queued in both modes, because SetLastCHParamFlag
  // hands the list to the recorder before it decides about sending.
  if (!NetworkGameActive) {
    if (Entity* e = FindEntityById(id)) e->ApplyNetCommand(parameter, static_cast<int>(value));
  } else {
    Log("\nChangeTubeParamsDWORD GetID == %d", GetID());
  }
  queuedParams[player].push_back({id, parameter, value, player});
}

void GameServer::SetLastCHParamFlag(int player) {
  player = OwnOrGiven(player);
  if (!ValidPlayer(player)) return;
  std::vector<TubeParamChange> list;
  // Empties the queue whatever happens next, so changes that are not sent do not slip into a later
  // call's batch.
  list.swap(queuedParams[player]);
  // A count of -1 tells the recorder that this is a parameter batch; tube batches are recorded
  // with the number of their records.
  if (recordTubeBatches) recordTubeBatches->push_back({player, -1, list});
  if (!NetworkGameActive || !missionRunning || directTubes) return;
  // Only the machine that steers the player sends its changes (see SetLastTubeSegmentFlag).
  if (!SteersTubesOf(player)) return;
  Log("\n\n\nSetLastCHParamFlag PlayerID == %d, GetID() == %d\n\n", player, GetID());
  if (list.empty()) return;
  const int count = BatchCount(list.size(), kMaxParamListRecords);
  for (int k = 0; k < count; ++k) {
    const int first = k * kMaxParamListRecords;
    const int n = std::min<int>(kMaxParamListRecords, static_cast<int>(list.size()) - first);
    std::vector<uint8_t> m(static_cast<size_t>(12 + 12 * n), 0);
    m[0] = KVMSG_ParamList;
    // This header is laid out differently from that of the tube messages: record count at 2,
    // player at 4, and the word with total and number at 8.
    PutNetU16(m.data() + 2, static_cast<uint16_t>(n));
    m[4] = static_cast<uint8_t>(player);
    PutNetU32(m.data() + 8, static_cast<uint32_t>(count) << 16 | static_cast<uint32_t>(k + 1));
    for (int i = 0; i < n; ++i) {
      const TubeParamChange& c = list[static_cast<size_t>(first + i)];
      uint8_t* p = m.data() + 12 + 12 * i;
      PutNetU32(p, c.id);
      PutNetU32(p + 4, static_cast<uint32_t>(c.parameter));
      PutNetU32(p + 8, c.value);
    }
    // A client reaches the other clients through the server, which passes the message on in
    // OnParamList.
    SendMessage(m.data(), static_cast<int>(m.size()), IsServer() ? kToOthers : kToServer);
  }
}

int GameServer::OnParamList(const uint8_t* m, int length, int sender) {
  const int player = m[4];
  if (IsServer()) {
    // A client sends the changes of its own tubes.
    if (player != sender) {
      Log("\nGS: Parameter list of player %d for player %d refused", sender, player);
      return 0;
    }
    // Each message is passed on unchanged as it arrives, so the other clients see the same
    // numbering and collect the series themselves. The sender and the server's own player are left
    // out.
    for (int p = 0; p < kGameIds; ++p)
      if (p != sender && p != GetID() && IsPlayerConnected(p)) SendMessage(m, length, p);
  } else if (sender != ServerGameId()) {
    return 0;
  }
  const uint32_t batch = GetNetU32(m + 8);
  std::vector<TubeParamChange>& list = incomingParams[player];
  if ((batch & 0xFFFFu) == 1) list.clear();
  const int n = GetNetU16(m + 2);
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = m + 12 + 12 * i;
    list.push_back({GetNetU32(p), static_cast<int>(GetNetU32(p + 4)), GetNetU32(p + 8), player});
  }
  // Nothing is applied until the series is complete; then the changes are made in the order in
  // which they were sent.
  if ((batch & 0xFFFFu) != batch >> 16) return 0;
  std::vector<TubeParamChange> changes;
  changes.swap(list);
  for (const TubeParamChange& c : changes) {
    // Only the batch's player's own entities: a peer's changes reach nothing of anybody else's.
    if (PlayerOfEntityId(c.id) != player) continue;
    // A change for an entity that is not found here is skipped, and the rest of the batch still
    // applies.
    if (Entity* e = FindEntityById(c.id)) e->ApplyNetCommand(c.parameter, static_cast<int>(c.value));
  }
  return 0;
}
