// The session driver's transport, its sends and receives with their SafeIDs, and its queries.
#include "net/CNetDriver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/net/NetAddress.h"
#include "platform/net/NetStack.h"

// Runs one side of a network session over a server or a client transport, of which at most one
// exists at a time. Send stamps a message with a SafeID, stores it in the sent ring, turns the
// game id into a net slot and hands it to the transport; Receive drops repeats by SafeID and turns
// the slot back into a game id. Both translations read the session's paired netIds and gameIds
// tables, or use a fixed mapping in the room phase. Create must build the transport before
// StartListening or a connect call can work.
CNetDriver::CNetDriver(NetSession& session) : session_(session), sentStack_(0), recvStack_(1) {
  for (int& i : messageIndex) i = -1;
  for (int64_t& id : voicePlayedUpTo_) id = -1;
  for (int& id : lostPlayers_) id = -1;
  session_.callbacks.CB_VoiceData = [this](const uint8_t* datagram, int size) { ReceiveVoiceData(datagram, size); };
}

// The voice callback captures this and the session is held by reference, so the callback is taken
// out here, once the transport is shut down.
CNetDriver::~CNetDriver() {
  DestroyTransport();
  session_.callbacks.CB_VoiceData = nullptr;
}

void CNetDriver::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  session_.LogV(format, args);
  va_end(args);
}

uint32_t CNetDriver::Now() const { return session_.stack.Ticks(); }

CNetIPBase* CNetDriver::Transport() const {
  if (server_) return server_.get();
  return client_.get();
}

// The driver keeps its own copy of the settings, so the setters work before a transport exists and
// a rebuilt one gets the same values. An empty name is not passed on.
void CNetDriver::ApplySettings(CNetIPBase* t) {
  t->SetTimeUnit(timeUnit_);
  t->SetSessionTag(tag_);
  if (!name_.empty()) t->SetPlayerName(name_.c_str());
  if (server_) server_->SetRefuseConnections(refuse_);
  if (client_) client_->SetJoinCredentials(join_[0], join_[1], join_[2]);
}

// Sets the side even when resetOnly is given, but then leaves a running transport alone. With the
// shift flag off, the SafeID counter, the rings and the voice state carry over into the new
// transport.
int CNetDriver::Create(int resetOnly, int isServer) {
  isServer_ = isServer;
  if (serverGameId_ == -1) serverGameId_ = 7;
  if (shiftGameIds_) {
    // A fresh session: nothing of the last one may be taken for a repeat, and the SafeIDs start
    // again from the side's own residue.
    std::lock_guard<std::mutex> lock(voiceMutex_);
    for (uint32_t& id : voiceSendId_) id = 0;
    for (int64_t& id : voicePlayedUpTo_) id = -1;
    for (std::deque<VoicePacket>& q : voiceQueue_) q.clear();
    for (int& i : messageIndex) i = -1;
    sentStack_.Clear();
    recvStack_.Clear();
    safeId_ = -1;
    established_ = false;
  }
  if (resetOnly) return 0;
  DestroyTransport();
  if (isServer) {
    Log("\nCNetDriver: CreatingServer\n");
    server_ = std::make_unique<CNetIPServer>(session_);
    if (session_.stack.StartCount() <= 0) {
      server_.reset();
      Log("\nCNetDriver: CreatingServer - failed\n");
      return 0;
    }
    ApplySettings(server_.get());
    Log("\nCNetDriver: CreatingServer - successfull\n");
    // The server counts 7, 15, 23 in steps of MAXPLAYERS + 1 = 8, while a client starts at its
    // slot, such as 2, 10, 18. The different remainders keep two senders from using the same
    // SafeID. A counter already running is not restarted.
    if (safeId_ == -1) safeId_ = 7;
  } else {
    client_ = std::make_unique<CNetIPClient>(session_);
    if (session_.stack.StartCount() <= 0) {
      client_.reset();
      Log("\nCNetDriver: CreatingClient - failed\n");
      return 0;
    }
    ApplySettings(client_.get());
    Log("\nCNetDriver: CreatingClient - successfull\n");
  }
  return 1;
}

// Leaves established_, the SafeID counter, the rings and the id tables as they are, because
// HostChange calls this in mid-session and goes on with them. Clearing lingerStart_ gives the next
// leave its full time, and events queued from the old transport are discarded.
void CNetDriver::DestroyTransport() {
  if (server_) server_->Shutdown();
  if (client_) client_->Shutdown();
  server_.reset();
  client_.reset();
  isListening_ = false;
  isConnected_ = false;
  lingerStart_ = -1;
  leaving_ = false;
  pending_.clear();
}

int CNetDriver::StartListening() {
  if (!server_ || isListening_) return 0;
  if (!server_->Listen()) return 0;
  isListening_ = true;
  return 1;
}

void CNetDriver::StopListening() {
  isListening_ = false;
  if (server_) server_->Shutdown();
}

int CNetDriver::ConnectToServer(const char* address) {
  if (isConnected_ || !address) return 0;
  int a, b, c, d;
  if (std::sscanf(address, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return 0;
  for (int part : {a, b, c, d})
    if (part < 0 || part > 255) return 0;
  return ConnectToIp(pnet::MakeIp(a, b, c, d));
}

// Old slots are wiped so that no game id from an earlier session resolves to one. isConnected_ is
// not set here but when Update meets NDRV_CONNECTED.
int CNetDriver::ConnectToIp(uint32_t ip) {
  if (isConnected_ || !client_) return 0;
  for (int& id : session_.netIds) id = -1;
  return client_->Connect(ip);
}

int CNetDriver::ConnectToFound(const NetFoundServer& server) { return ConnectToIp(server.ip); }

int CNetDriver::ScanForServers() { return client_ ? client_->ScanForServers() : 0; }

const NetFoundServer* CNetDriver::NextFoundServer() { return client_ ? client_->NextFoundServer() : nullptr; }

// A null message gives 0, the driver's other refusals -1. The length and state checks come before
// the stamping, so a message they refuse uses up no SafeID and enters no ring.
int CNetDriver::Send(const uint8_t* message, int length, int destination) {
  if (!message) return 0;
  // Room for the SafeID behind the message; a stored copy carries its own already.
  if (length < 1 || (appendSafeId_ ? length + 4 : length) > kNetMaxData || (!appendSafeId_ && length < 5)) {
    Log("\nNDRV: Send: Message wasn't send (length %d)", length);
    return -1;
  }
  // Room messages may travel before the session is established, so this phase skips the test for
  // NETSTATE_CONNESTABLISHED; listening or being connected is still required.
  const bool room = session_.roomPhase;
  if (!room) {
    if (isServer_ && (!server_ || server_->GetNetState() != NETSTATE_CONNESTABLISHED)) {
      Log("\nNDRV: Send: Message wasn't send ((IsServer  && pServer->NetState != NETSTATE_CONNESTABLISHED) == TRUE)");
      return -1;
    }
    if (!isServer_ && (!client_ || client_->GetNetState() != NETSTATE_CONNESTABLISHED)) {
      Log("\nNDRV: Send: Message wasn't send ((!IsServer && pClient->NetState != NETSTATE_CONNESTABLISHED) == TRUE)");
      return -1;
    }
  }
  if (!(isListening_ || isConnected_)) {
    Log("\nNDRV: Send: Message wasn't send (!(IsListening() || IsConnected())) == TRUE)");
    return -1;
  }
  const uint32_t now = Now();
  Log("\nNDRV: Send message type %d to %d at time %d", message[0], destination, int(now));
  const uint8_t* out = message;
  int n = length;
  uint8_t copy[kNetMaxData];
  if (appendSafeId_) {
    uint32_t sid;
    // A preset SafeID replaces the counter, which then does not move. Two sends under the same
    // preset look like a repeat to the receiver.
    if (presetSafeId_ != -1) {
      sid = uint32_t(presetSafeId_);
      Log("\n!!! SID = SetSafeID;");
    } else {
      sid = uint32_t(safeId_);
      safeId_ += MAXPLAYERS + 1;
      Log("\n!!! SafeID = SafeID + MAXPLAYERS + 1;");
    }
    // Push returns the stored copy with the SafeID behind the message, and that copy is what goes
    // out. This is why n grows by 4: a message of 20 bytes leaves as 24.
    if (destination == kToServer)
      out = sentStack_.Push(message, length, sid, serverGameId_, -1, now);
    else
      out = sentStack_.Push(message, length, sid, destination, serverGameId_, now);
    n = length + 4;
    Log("\n*** Used safeID %d (to player %d) ***", int(sid), destination);
  } else if (presetSafeId_ != -1) {
    // The SafeID overwrites the last four bytes in a copy, so the caller's message stays
    // unchanged. The length check above keeps n within the copy.
    std::memcpy(copy, message, size_t(n));
    PutNetU32(copy + n - 4, uint32_t(presetSafeId_));
    out = copy;
  }
  // In the room the host is game id 0; the session's server id comes with the session.
  if (destination == kToServer) destination = room ? 0 : serverGameId_;
  // In the room the slot follows from the id alone: 0 is the host's slot and 3 becomes slot 2.
  // Outside it the session tables decide, and an id without a pairing gives -1 and is refused
  // below.
  int net;
  if (destination == kNetEveryone)
    net = kNetEveryone;
  else if (room)
    net = destination == 0 ? kNetServerSlot : destination >= 1 && destination <= 7 ? destination - 1 : -1;
  else
    net = NetIdOfGame(destination);
  if (net < 0 || (net > kNetServerSlot && net != kNetEveryone)) {
    Log("\nNDRV: Send: Message wasn't send (player %d has no network slot)", destination);
    return -1;
  }
  if (server_) {
    if (room) return server_->SendRoomData(out, n, net, kNetDriverSender);
    Log("\n++++ Send SafeID = %x ", GetNetU32(out + n - 4));
    return server_->SendData(out, n, net, kNetDriverSender);
  }
  if (room) return client_->SendRoomData(out, n, net);
  Log("\n++++ Send SafeID = %x ", GetNetU32(out + n - 4));
  return client_->SendData(out, n, net);
}

int CNetDriver::Receive(uint8_t* buffer, int* sender) {
  // Repeats and strangers are passed over, so that one call drains up to the next new message.
  for (;;) {
    int slot = kNetAnySender;
    int n;
    if (server_)
      n = server_->TakeMessage(buffer, kMessageBuffer, &slot);
    else if (client_)
      n = client_->TakeMessage(buffer, kMessageBuffer, &slot);
    else
      return -1;
    if (n < 0) return -1;
    const int length = AcceptReceived(buffer, n, slot, sender);
    if (length >= 0) return length;
  }
}

// The last four bytes are the SafeID, so n must be at least 5 for a message of one byte. They stay
// in the buffer behind the returned length.
int CNetDriver::AcceptReceived(const uint8_t* buffer, int n, int slot, int* sender) {
  if (n <= 4) {
    Log("\nNDRV: Receive: message of %d bytes from player %d has no room for a SafeID; dropped", n, slot);
    return -1;
  }
  const uint32_t now = Now();
  Log("\nNDRV: Receive message type %d  at time %d", buffer[0], int(now));
  const uint32_t sid = GetNetU32(buffer + n - 4);
  if (recvStack_.Find(sid, now) >= 0) {
    Log("\nNDRV: Receive: data skiped (already received)");
    return -1;
  }
  // The sender is looked up before the SafeID is stored. A message from a slot not yet in the
  // tables is dropped but not remembered, so if it comes again once the tables are filled it is
  // still accepted.
  const int from = SlotToGame(slot);
  if (from < 0) {
    Log("\nNDRV: Receive: sender %d is not in the session tables; dropped", slot);
    return -1;
  }
  lastReceivedSafeId_ = int(sid);
  recvStack_.Push(buffer, n - 4, sid, from, -1, now);
  Log("\n RecvMsgStack.Push with SID == %d", int(sid));
  if (sender) *sender = from;
  return n - 4;
}

// Makes a separate Send per player, so with the counter in use three receivers take three SafeIDs,
// while one Send to kToOthers takes a single one.
void CNetDriver::SendToOthers(const uint8_t* message, int length, int except) {
  if (!isServer_ || !server_ || server_->GetNetState() != NETSTATE_CONNESTABLISHED) return;
  const int own = GetID();
  for (int id = 0; id < kGameIds; ++id)
    if (id != except && id != own && IsPlayerConnected(id)) Send(message, length, id);
}

int CNetDriver::SlotToGame(int slot) const {
  if (session_.roomPhase) {
    if (slot == kNetServerSlot) return 0;
    return slot >= 0 && slot < kNetClientSlots ? slot + 1 : -1;
  }
  return GameIdOfNet(slot);
}

// netIds and gameIds are parallel: entry i pairs a net slot with a game id. Free entries hold -1,
// so a negative slot is turned away first or it would match one of them. With netIds[2] = 3 and
// gameIds[2] = 4, slot 3 gives 4.
int CNetDriver::GameIdOfNet(int slot) const {
  if (slot < 0) return -1;
  for (int i = 0; i < kGameIds; ++i)
    if (session_.netIds[i] == slot) return session_.gameIds[i];
  return -1;
}

int CNetDriver::NetIdOfGame(int gameId) const {
  if (gameId < 0) return -1;
  for (int i = 0; i < kGameIds; ++i)
    if (session_.gameIds[i] == gameId) return session_.netIds[i];
  return -1;
}

int CNetDriver::GetID() const {
  if (roster) return roster->ownId;
  if (isServer_) return isListening_ ? serverGameId_ : -1;
  if (!client_) return -1;
  // The connection's own player report comes within the poll that connects: the slot is known
  // from the acknowledgement on, before the connected event.
  if (session_.roomPhase && client_->OwnSlot() >= 0) return client_->OwnSlot() + 1;
  if (!isConnected_ || session_.roomPhase) return -1;
  return GameIdOfNet(client_->PreviousId());
}

// The id -1 asks about the own player. A game id stays in its table after its player has gone, so
// the net slot must be set as well.
bool CNetDriver::IsPlayerConnected(int gameId) const {
  if (gameId == -1) gameId = GetID();
  if (roster) return gameId >= 0 && gameId < kGameIds && roster->ownId >= 0 && roster->connected[gameId];
  if (isServer_ ? !isListening_ : !isConnected_) return false;
  if (gameId < 0) return false;
  for (int i = 0; i < kGameIds; ++i)
    if (session_.gameIds[i] == gameId && session_.netIds[i] != -1) return true;
  return false;
}

const char* CNetDriver::GetPlayerName(int gameId) const {
  if (roster) {
    if (gameId == -1) gameId = roster->ownId;
    return IsPlayerConnected(gameId) ? roster->names[gameId].c_str() : nullptr;
  }
  const CNetIPBase* t = Transport();
  if (gameId == -1) return t ? t->PlayerName() : name_.c_str();
  if (!t || !IsPlayerConnected(gameId)) return nullptr;
  return t->NameOf(NetIdOfGame(gameId));
}

void CNetDriver::SetPlayerName(const char* name) {
  name_ = name ? name : "";
  if (CNetIPBase* t = Transport()) t->SetPlayerName(name_.c_str());
}

int CNetDriver::GetPlayerCount() const {
  if (roster) {
    int n = 0;
    for (int id = 0; id < kGameIds; ++id) n += IsPlayerConnected(id) ? 1 : 0;
    return n > 0 ? n : 1;
  }
  const CNetIPBase* t = Transport();
  return t ? t->GetPlayerCount() : 1;
}

void CNetDriver::SetPlayerCount(int n) {
  if (server_) server_->SetPlayerCount(n);
}

int CNetDriver::GetConnectedCount() const { return server_ ? server_->ConnectedCount() : 0; }

std::string CNetDriver::AddressToString(uint32_t ip) {
  return pnet::IpText(ip ? ip : pnet::DefaultStack().LocalIp());
}

std::string CNetDriver::LocalAddressText() const { return pnet::IpText(session_.stack.LocalIp()); }

int CNetDriver::GetNetState() const {
  const CNetIPBase* t = Transport();
  return t ? t->GetNetState() : -1;
}

void CNetDriver::SetSessionTag(uint8_t tag) {
  tag_ = tag;
  if (CNetIPBase* t = Transport()) t->SetSessionTag(tag);
}

// LingerLoop multiplies the unit by 10 as an unsigned number, so 0 would end it at once and a
// negative value would make the wait huge; both become 1.
void CNetDriver::SetTimeout(int ms) {
  timeUnit_ = ms > 0 ? ms : 1;
  if (CNetIPBase* t = Transport()) t->SetTimeUnit(timeUnit_);
}

void CNetDriver::SetRefuseConnections(bool on) {
  refuse_ = on;
  if (server_) server_->SetRefuseConnections(on);
}

void CNetDriver::StartSession(int playerCount) {
  if (server_) server_->StartSession(playerCount);
}

void CNetDriver::RegisterHostPlayer() {
  if (server_) server_->RegisterHostPlayer();
}

void CNetDriver::SetJoinCredentials(uint32_t a, uint32_t b, uint32_t c) {
  join_[0] = a;
  join_[1] = b;
  join_[2] = c;
  if (client_) client_->SetJoinCredentials(a, b, c);
}

void CNetDriver::GetJoinCredentials(uint32_t* a, uint32_t* b, uint32_t* c) const {
  if (a) *a = join_[0];
  if (b) *b = join_[1];
  if (c) *c = join_[2];
}

int CNetDriver::SendDummy(uint32_t ip) { return client_ ? client_->SendDummy(ip) : 0; }

// Uses the room's fixed mapping, such as id 3 to slot 2, and not the session tables.
void CNetDriver::DropPlayer(int gameId) {
  const int slot = gameId == 0 ? kNetServerSlot : gameId - 1;
  if (slot < 0 || slot >= kNetClientSlots) return;
  if (server_) server_->DropPlayer(slot);
  if (client_) client_->ClearPlayer(slot);
}

int CNetDriver::AwaitingAcknowledgement(int gameId) const {
  const int slot = gameId == 0 ? kNetServerSlot : gameId - 1;
  if (!server_ || !server_->IsConnected(slot)) return -1;
  return server_->HasQueuedFor(slot) ? 1 : 0;
}

uint32_t CNetDriver::GetTime() const {
  if (client_) return client_->GetSessionTime();
  return Now();
}

void CNetDriver::ResetHeardTimes() {
  if (CNetIPBase* t = Transport()) t->ResetHeardTimes();
}

bool CNetDriver::HasMessage(int slot) {
  if (server_) return server_->HasMessage(&slot);
  return client_ && client_->HasMessage();
}

// The entry points into the sent ring, so use it before the next Send or Update, which change the
// ring.
int CNetDriver::FindSentMessage(uint32_t safeId, const NetMsgStack::Entry** entry) const {
  const int i = sentStack_.Find(safeId, Now());
  if (entry) *entry = i >= 0 ? &sentStack_.At(i) : nullptr;
  return i;
}

// Turns the ids round by one: 7 becomes 0, 0 to 6 become 1 to 7, and -1 stays free. A table of 0,
// 1, 7, -1 becomes 1, 2, 0, -1. A second call would move the players again.
void CNetDriver::ShiftGameIds() {
  for (int& id : session_.gameIds)
    if (id == 7)
      id = 0;
    else if (id >= 0)
      ++id;
  serverGameId_ = 0;
}

// Works in two passes: the new ids are collected in mapped and written back once all used ones
// have passed, so a refusal leaves no half-changed table. With playerOf[0] = 2 and playerOf[1] =
// 0, ids 0 and 1 become 2 and 0.
bool CNetDriver::MapGameIds(const int (&playerOf)[kGameIds], int serverPlayer) {
  int mapped[kGameIds];
  for (int i = 0; i < kGameIds; ++i) {
    mapped[i] = -1;
    const int g = session_.gameIds[i];
    if (g < 0) continue;
    const int p = g < kGameIds ? playerOf[g] : -1;
    if (p < 0 || p >= kGameIds) {
      Log("\nNDRV: game id %d has no player in the room's start; the ids stay as they are", g);
      return false;
    }
    // If two entries shared an id, NetIdOfGame would find just the first, and the other player
    // could not be reached.
    for (int j = 0; j < i; ++j)
      if (mapped[j] == p) {
        Log("\nNDRV: game ids %d and %d would both play player %d; the ids stay as they are", session_.gameIds[j], g, p);
        return false;
      }
    mapped[i] = p;
  }
  for (int i = 0; i < kGameIds; ++i)
    if (session_.gameIds[i] >= 0) session_.gameIds[i] = mapped[i];
  serverGameId_ = serverPlayer;
  print();
  return true;
}

void CNetDriver::ResetIdTable() { session_.ResetIdTable(); }

void CNetDriver::print() {
  Log("\n=================== GAME TO NET TABLE ===================");
  for (int i = 0; i < kGameIds; ++i)
    Log("\nIN GAME PLAYER ID: %d     NETWORK PLAYER ID %d", session_.gameIds[i], session_.netIds[i]);
  Log("\n========================================================\n");
}
