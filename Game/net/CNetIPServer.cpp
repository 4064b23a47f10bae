// The server's sockets, sends, receiving, relaying, delivery and leaving. Connection handling, the
// session barrier and the time-out check are in CNetIPServerSession.cpp.
#include "net/CNetIPServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/net/NetStack.h"

namespace {
// What a connection request holds before the name: its length, a spare word, the join values.
constexpr int kConnectFixedSize = 16;
}  // namespace

CNetIPServer::CNetIPServer(NetSession& session) : CNetIPBase(session) {
  netState_ = NETSTATE_WAITSYN;
  ownSlot_ = kNetServerSlot;
  pnet::RandomBytes(secret_, sizeof secret_);
}

CNetIPServer::~CNetIPServer() { Shutdown(); }

bool CNetIPServer::PingAllowed(int slot, bool completing) const {
  if (slot < 0 || slot >= kNetClientSlots) return false;
  return !completing || slots_[slot].connected;
}

pnet::Address CNetIPServer::GameAddress() const {
  pnet::Address a;
  stack_.BoundAddress(gameSocket_, &a);
  return a;
}

void CNetIPServer::Drain(int socket) {
  uint8_t buffer[kNetMaxDatagram];
  pnet::Address from;
  while (stack_.RecvFrom(socket, buffer, sizeof buffer, &from) != pnet::kRecvNone) {
  }
}

int CNetIPServer::Listen() {
  if (listening_) return 0;
  if (ownName_.empty()) SetPlayerName(hostName_.c_str());
  gameSocket_ = stack_.Open(kNetGamePort);
  if (gameSocket_ < 0) return 0;
  // Taken without sharing, so that a second server here still fails; then each client's own
  // socket shares the port.
  stack_.Share(gameSocket_);
  discoverySocket_ = stack_.Open(kNetDiscoveryPort);
  if (discoverySocket_ < 0) {
    stack_.Close(gameSocket_);
    gameSocket_ = -1;
    return 0;
  }
  Drain(gameSocket_);
  Drain(discoverySocket_);
  CloseAllPlayers();
  ownSlot_ = kNetServerSlot;
  AllocateIdTable();
  active_ = true;
  listening_ = true;
  return 1;
}

void CNetIPServer::Shutdown() {
  stack_.Close(discoverySocket_);
  discoverySocket_ = -1;
  listening_ = false;
  active_ = false;
  CloseAllPlayers();
  stack_.Close(gameSocket_);
  gameSocket_ = -1;
  if (socketsStarted_) stack_.Cleanup();
  socketsStarted_ = false;
  idTableAllocated_ = false;
}

int CNetIPServer::SendRaw(const uint8_t* data, NetHeader header, const pnet::Address* address) {
  if (gameSocket_ < 0) return -1;
  pnet::Address to;
  const int d = header.destination;
  if (address) {
    to = *address;
  } else {
    if (d < 0 || d >= kNetClientSlots || !slots_[d].hasAddress) return -1;
    to = slots_[d].address;
  }
  if (header.kind == NETMSG_DATA) LogTubeSegments(true, data, header.length, d);
  const int n = SendOnSocket(gameSocket_, data, header, to);
  if (n > 0 && header.kind == NETMSG_DATA && d >= 0 && d < kNetClientSlots) StartPing(d, int(header.id), 3);
  return n;
}

int CNetIPServer::SendHeader(const NetHeader& header) {
  NetHeader h = header;
  h.length = 0;
  h.checksum = 0;
  const int d = h.destination;
  if (d < 0 || d >= kNetClientSlots) return -1;
  if (slots_[d].connected) return SendRaw(nullptr, h, nullptr);
  if (session_.peers[d].ip) return SendRawTo(nullptr, h, session_.peers[d].ip);
  return -1;
}

void CNetIPServer::Acknowledge(const NetHeader& h) {
  SendHeader(AckOf(h, h.destination));
}

bool CNetIPServer::Admit(const NetHeader& h, const pnet::Address& from) {
  if (h.kind == NETMSG_DUMMY) return true;
  if (h.kind == NETMSG_CONNECT) {
    // A first connection has no slot yet; a reconnection names its previous session's id.
    if (h.sender >= -1 && h.sender <= kNetServerSlot) return true;
    Tell(from, "\nNet: Datagram from %s refused: sender %d", Describe(from).c_str(), int(h.sender));
    return false;
  }
  if (h.sender < 0 || h.sender >= kNetClientSlots) {
    Tell(from, "\nNet: Datagram from %s refused: sender %d", Describe(from).c_str(), int(h.sender));
    return false;
  }
  const Slot& s = slots_[h.sender];
  if (s.connected) {
    // The whole address: another socket at the player's IP is not the player.
    if (s.address == from) return true;
    Tell(from, "\nNet: Datagram from %s refused: player %d is at %s", Describe(from).c_str(), int(h.sender),
         Describe(s.address).c_str());
    return false;
  }
  // Answers to FORCECON come from the peers of the previous session, not yet connected here.
  if (h.kind == NETMSG_ACK && session_.peers[h.sender].ip == from.ip) return true;
  Tell(from, "\nNet: Datagram from unknown player!");
  return false;
}

bool CNetIPServer::AwaitsForceConnectAnswer(uint32_t ip) const {
  for (const QueuedDatagram& q : resendQueue_)
    if (q.direct && q.header.kind == NETMSG_FORCECON && q.target.ip == ip) return true;
  return false;
}

CNetIPBase::GateResult CNetIPServer::Gate(const uint8_t* bytes, int n, const pnet::Address& from) {
  const uint32_t kind = KindOf(bytes, n);
  const bool participant = HoldsSlot(from);
  // One may ask to join or for this server's address from anywhere, a participant's address too.
  // Each is answered with no more bytes than it brought, and a request to join from an address
  // that has not shown itself only with the value to send back from there: a flood from forged
  // sources spends nothing that a joiner needs, so no budget is kept for them.
  if (kind == NETMSG_CONNECT || kind == NETMSG_DUMMY) {
    // A request too short to hold what it asks with gets no answer.
    const int least = kNetHeaderSize + (kind == NETMSG_CONNECT ? kConnectFixedSize : 4);
    if (n >= least) return GateResult::In;
    return participant ? GateResult::Unanswered : GateResult::Stranger;
  }
  if (participant) return GateResult::In;
  // A peer of the previous session answers the call to reconnect from a socket of its own.
  if (kind == NETMSG_ACK && AwaitsForceConnectAnswer(from.ip)) return GateResult::In;
  return GateResult::Stranger;
}

void CNetIPServer::OpenSlotSocket(int slot) {
  CloseSlotSocket(slot);
  slots_[slot].socket = stack_.OpenConnected(gameSocket_, slots_[slot].address);
}

void CNetIPServer::CloseSlotSocket(int slot) {
  Slot& s = slots_[slot];
  if (s.socket < 0) return;
  // What still waits in it is dropped: the client, if still there, sends it again.
  stack_.Close(s.socket);
  s.socket = -1;
}

int CNetIPServer::RecvRaw(uint8_t* buffer, pnet::Address* from) {
  // The clients' own sockets first: a flood of the game socket only delays its own reading.
  int n = -1;
  for (; recvCursor_ <= kNetClientSlots; ++recvCursor_) {
    const int socket = recvCursor_ < kNetClientSlots ? slots_[recvCursor_].socket : gameSocket_;
    if (socket < 0) continue;
    n = ReceiveOnSocket(socket, buffer, from, true);
    if (n != -1) break;
  }
  if (n < 0) return n;
  const NetHeader h = ReadNetHeader(buffer);
  if (!Admit(h, *from)) return -2;
  if (h.kind != NETMSG_CONNECT && h.kind != NETMSG_DUMMY && h.sender >= 0 && h.sender < kNetClientSlots)
    lastHeard_[h.sender] = Now();
  // Whatever a slot's own socket sends shows that the client there still runs.
  const int at = SlotAt(*from);
  if (at >= 0) slots_[at].heardAt = Now();
  return n;
}

int CNetIPServer::Poll(NetPollOut* out) {
  out->Clear();
  if (!listening_) return 0;
  int deferred;
  if (TakeDeferred(out, &deferred)) return deferred;
  stack_.Pump();
  strangers_.Report(Now(), session_);
  ServeDiscovery();
  int code = 0;
  if (injected_) {
    injected_ = false;
    if (OnReady(injectedHeader_, -1) == 8) return 8;
  }
  uint8_t buffer[kNetMaxDatagram];
  pnet::Address from;
  recvCursor_ = 0;
  while (code == 0) {
    const int n = RecvRaw(buffer, &from);
    if (n == -1) break;
    if (n < 0) continue;
    const NetHeader h = ReadNetHeader(buffer);
    // A foreign session's datagram is skipped, so that it keeps nothing behind it unread; it may
    // still ask to connect (and is refused) or probe.
    if (h.tag != tag_ && h.kind != NETMSG_CONNECT && h.kind != NETMSG_DUMMY) {
      Tell(from, "\nNet: Datagram of kind %u from %s refused: another session's tag %u", unsigned(h.kind),
           Describe(from).c_str(), unsigned(h.tag));
      continue;
    }
    bool endPoll = false;
    code = Handle(h, buffer, n, from, out, &endPoll);
    if (endPoll) return code;
  }
  return FinishPoll(code, out);
}

int CNetIPServer::Handle(const NetHeader& h, const uint8_t* raw, int size, const pnet::Address& from,
                         NetPollOut* out, bool* endPoll) {
  const uint8_t* data = raw + kNetHeaderSize;
  switch (h.kind) {
    case NETMSG_CONNECT:
      return OnConnect(h, data, from, out);
    case NETMSG_ACK:
      OnAck(h);
      return 0;
    case NETMSG_DATA:
    case NETMSG_ROOMDATA:
      OnData(h, data);
      return 0;
    case NETMSG_DISCONNECT:
      *endPoll = true;
      return OnDisconnect(h, out);
    case NETMSG_SYN:
      OnSyn(h);
      return 0;
    case NETMSG_READY: {
      const int code = OnReady(h, h.sender);
      *endPoll = code == 8;
      return code;
    }
    case NETMSG_PING:
      // The echo is the answer.
      if (slots_[h.sender].connected) {
        NetHeader echo;
        echo.kind = NETMSG_PING;
        echo.destination = h.sender;
        echo.sender = kNetServerSlot;
        echo.id = h.id;
        SendRaw(nullptr, echo, nullptr);
      }
      return 0;
    case NETMSG_DUMMY: {
      // A probe that names our own socket as its source would be answered to ourselves, and
      // that answer again, for ever.
      if (from.ip == localIp_ && from.port == kNetGamePort) {
        Tell(from, "\nNet: Datagram of kind %u from %s refused: it names this server as its source",
             unsigned(h.kind), Describe(from).c_str());
        return 0;
      }
      uint8_t address[4];
      PutNetIp(address, localIp_);
      SendToAddress(NETMSG_DUMMY, address, 4, from);
      return 0;
    }
    case NETMSG_VOICE:
      if (Callbacks().CB_VoiceData) Callbacks().CB_VoiceData(raw, size);
      return 0;
    default:
      Tell(from, "\nNet: Datagram of kind %u from %s ignored", unsigned(h.kind), Describe(from).c_str());
      return 0;
  }
}

int CNetIPServer::QueueReceived(const NetHeader& header, const uint8_t* data) {
  const int s = header.sender;
  if (s >= 0 && s < kNetClientSlots && slots_[s].hasReady && slots_[s].ready.header.id == header.id) return 0;
  return InsertReceived(header, data, true) > 0 ? 1 : 0;
}

void CNetIPServer::OnData(const NetHeader& h, const uint8_t* data) {
  const int s = h.sender;
  Slot& slot = slots_[s];
  const bool newer = h.id > slot.deliveredUpTo;
  int filed = 0;
  if (newer && !(slot.hasReady && slot.ready.header.id == h.id)) {
    filed = InsertReceived(h, data, true);
    if (filed < 0) return;  // no room: unacknowledged, so it comes again
  }
  Acknowledge(h);
  if (filed == 0) {
    Tell(slot.address, "\nNet: Datagram ID == %d from player %d received before: acknowledged, not delivered again",
         int(h.id), s);
    return;
  }
  RelayInOrder(s);
}

void CNetIPServer::RelayInOrder(int s) {
  Slot& slot = slots_[s];
  if (slot.relayedUpTo < slot.deliveredUpTo) slot.relayedUpTo = slot.deliveredUpTo;
  for (;;) {
    auto it = std::find_if(receiveQueue_.begin(), receiveQueue_.end(), [&](const ReceivedDatagram& r) {
      return r.header.sender == s && r.header.id == slot.relayedUpTo + 1;
    });
    if (it == receiveQueue_.end()) break;
    ++slot.relayedUpTo;
    const NetHeader& h = it->header;
    const uint8_t* data = it->data.empty() ? nullptr : it->data.data();
    if (h.destination == kNetEveryone) {
      for (int d = 0; d < kNetClientSlots; ++d)
        if (d != s && slots_[d].connected) SendCopy(h.kind, data, h.length, d, s);
    } else if (h.destination >= 0 && h.destination < kNetClientSlots && h.destination != s &&
               slots_[h.destination].connected) {
      SendCopy(h.kind, data, h.length, h.destination, s);
    }
  }
  // What was only relayed leaves the queue.
  ScanReady();
}

int CNetIPServer::SendCopy(uint32_t kind, const uint8_t* data, int length, int destination, int sender) {
  Slot& d = slots_[destination];
  const uint32_t id = kind == NETMSG_ROOMDATA ? d.nextRoomId++ : d.nextDataId++;
  return SendReliable(kind, destination, sender, id, data, length);
}

int CNetIPServer::SendData(const uint8_t* data, int length, int destination, int sender) {
  if (!listening_ || length < 0 || length > kNetMaxData || (length && !data)) return -1;
  if (destination == kNetEveryone) {
    int smallest = 65000;
    for (int d = 0; d < kNetClientSlots; ++d)
      if (slots_[d].connected) smallest = std::min(smallest, SendCopy(NETMSG_DATA, data, length, d, kNetServerSlot));
    return smallest;
  }
  if (!IsConnected(destination)) return -1;
  return SendCopy(NETMSG_DATA, data, length, destination, sender == kNetDriverSender ? kNetServerSlot : sender);
}

int CNetIPServer::SendRoomData(const uint8_t* data, int length, int destination, int sender) {
  if (!listening_ || length < 0 || length > kNetMaxData || (length && !data)) return -1;
  if (destination == kNetEveryone) {
    int smallest = 65000;
    for (int d = 0; d < kNetClientSlots; ++d)
      if (slots_[d].connected)
        smallest = std::min(smallest, SendCopy(NETMSG_ROOMDATA, data, length, d, kNetServerSlot));
    return smallest;
  }
  if (!IsConnected(destination)) return -1;
  return SendCopy(NETMSG_ROOMDATA, data, length, destination, sender == kNetDriverSender ? kNetServerSlot : sender);
}

void CNetIPServer::ScanReady() {
  for (int s = 0; s < kNetClientSlots; ++s) {
    Slot& slot = slots_[s];
    while (!slot.hasReady) {
      auto it = std::find_if(receiveQueue_.begin(), receiveQueue_.end(),
                             [s](const ReceivedDatagram& r) { return r.header.sender == s; });
      if (it == receiveQueue_.end()) break;
      if (it->header.id <= slot.deliveredUpTo) {
        receiveQueue_.erase(it);
        continue;
      }
      if (it->header.id != slot.deliveredUpTo + 1) break;
      if (it->header.destination == kNetServerSlot || it->header.destination == kNetEveryone) {
        slot.ready = std::move(*it);
        slot.hasReady = true;
      } else {
        ++slot.deliveredUpTo;  // relayed only
      }
      receiveQueue_.erase(it);
    }
  }
}

int CNetIPServer::TakeMessage(uint8_t* buffer, int capacity, int* sender) {
  bool any = false;
  for (const Slot& s : slots_) any |= s.hasReady;
  if (!any) ScanReady();
  for (int s = 0; s < kNetClientSlots; ++s) {
    Slot& slot = slots_[s];
    if (!slot.hasReady) continue;
    slot.hasReady = false;
    slot.deliveredUpTo = slot.ready.header.id;
    const int length = int(slot.ready.data.size());
    if (!buffer || length > capacity) {
      Log("\nNet: Message of %d bytes from player %d dropped: the buffer holds %d", length, s, capacity);
      return -1;
    }
    if (length) std::memcpy(buffer, slot.ready.data.data(), size_t(length));
    slot.ready.data.clear();
    if (sender) *sender = s;
    return length;
  }
  return -1;
}

bool CNetIPServer::HasMessage(int* sender) {
  if (!sender) return false;
  const int asked = *sender;
  if (asked != kNetAnySender && (asked < 0 || asked >= kNetClientSlots)) return false;
  ScanReady();
  for (int s = 0; s < kNetClientSlots; ++s) {
    if (!slots_[s].hasReady || (asked != kNetAnySender && asked != s)) continue;
    *sender = s;
    return true;
  }
  return false;
}

int CNetIPServer::OnDisconnect(const NetHeader& h, NetPollOut* out) {
  const int s = h.sender;
  const uint32_t ip = slots_[s].address.ip;
  Acknowledge(h);
  SendDisconnectNotice(s, 1);
  RemovePlayer(s);
  out->slot = s;
  Log("\nNet: Receive disconnect message from player %d", s);
  CopyName(s, out);
  if (session_.roomPhase) {
    ReportPlayerName(NameOf(s), s + 1, ip, true);
    Log("\nNet: Call CB_PlayerName: ID == %d , Remove == true", s + 1);
  }
  RaisePlayerState(s, 1);
  RaiseEvent(5, s);
  return 1;
}

void CNetIPServer::SendDisconnectNotice(int slot, int flag) {
  const uint8_t data[2] = {uint8_t(slot), uint8_t(flag)};
  for (int d = 0; d < kNetClientSlots; ++d) {
    if (d == slot || !slots_[d].connected) continue;
    SendReliable(NETMSG_DISCONNECT, d, kNetServerSlot, kNetFixedId, data, 2);
  }
}

void CNetIPServer::SendServerLeft() {
  for (int d = 0; d < kNetClientSlots; ++d) {
    if (!slots_[d].connected) continue;
    SendReliable(NETMSG_SERVERLEFT, d, kNetServerSlot, slots_[d].nextDataId++);
  }
  netState_ = NETSTATE_LEAVING;
}

void CNetIPServer::RemovePlayer(int slot) {
  if (slot < 0 || slot >= kNetClientSlots) return;
  Slot& s = slots_[slot];
  if (s.removed || !s.connected) return;
  s.connected = false;
  s.deliveredUpTo = 0;
  s.relayedUpTo = 0;
  s.nextDataId = 1;
  s.nextRoomId = 1;
  s.hasAddress = false;
  s.address = pnet::Address();
  s.hasReady = false;
  s.ready = ReceivedDatagram();
  s.removed = true;
  CloseSlotSocket(slot);
  --connectedCount_;
  if (!session_.roomPhase && playerCount_ > 1) --playerCount_;
  barrierMarks_[slot] = 0;
  // A player who left the room is no participant of the session that the room's start forms.
  if (session_.roomPhase && idTableAllocated_)
    for (int& id : idTable_)
      if (id == slot) id = -1;
  DropQueuedFor(slot);
  receiveQueue_.remove_if([slot](const ReceivedDatagram& r) { return r.header.sender == slot; });
}

void CNetIPServer::DropPlayer(int slot) {
  RemovePlayer(slot);
  if (slot >= 0 && slot < kNetClientSlots) names_[slot].clear();
}

void CNetIPServer::CloseAllPlayers() {
  for (int i = 0; i < kNetClientSlots; ++i) {
    CloseSlotSocket(i);
    slots_[i] = Slot();
    barrierMarks_[i] = 0;
  }
  connectedCount_ = 0;
  resendQueue_.clear();
  receiveQueue_.clear();
  for (int i = 0; i < 8; ++i)
    if (i != ownSlot_) names_[i].clear();
}

uint32_t CNetIPServer::PlayerAddress(int slot) const {
  return slot >= 0 && slot < kNetClientSlots ? slots_[slot].address.ip : 0;
}

void CNetIPServer::SendForceConnect() {
  uint8_t data[4];
  PutNetIp(data, localIp_);
  for (int i = 0; i < kNetClientSlots; ++i) {
    if (!session_.peers[i].ip) continue;
    const pnet::Address target{session_.peers[i].ip, kNetGamePort};
    SendReliable(NETMSG_FORCECON, i, kNetServerSlot, kNetFixedId, data, 4, &target);
    Log("\nNet: Send NETMSG_FORCECON to %d", i);
  }
}

void CNetIPServer::RegisterHostPlayer() { ReportPlayerName(ownName_.c_str(), 0, localIp_, false); }

void CNetIPServer::ServeDiscovery() {
  if (discoverySocket_ < 0) return;
  uint8_t buffer[kNetMaxDatagram];
  pnet::Address from;
  for (;;) {
    const int n = ReceiveOnSocket(discoverySocket_, buffer, &from, false);
    if (n == -1) break;
    if (n < 0) continue;
    const NetHeader h = ReadNetHeader(buffer);
    if (h.kind != NETMSG_SCAN) continue;
    // The reply is no longer than the scan, and carries the scan's value back: a scan of a
    // header alone (from an older program, or a flood) gets none.
    if (h.length < kNetConnectSize) {
      strangers_.Refused(from.ip);
      continue;
    }
    uint8_t data[kNetConnectSize] = {};
    std::snprintf(reinterpret_cast<char*>(data), sizeof data, "%d%s", connectedCount_, ownName_.c_str());
    std::memcpy(data + kNetEchoAt, buffer + kNetHeaderSize + kNetEchoAt, kNetEchoSize);
    NetHeader reply;
    reply.kind = NETMSG_SCANREPLY;
    reply.destination = 0;
    reply.sender = kNetServerSlot;
    reply.length = kNetConnectSize;
    const pnet::Address to{from.ip, kNetDiscoveryPort};
    Tell(from, "\nNet: Answer the scan of %s", Describe(from).c_str());
    SendRaw(data, reply, &to);
  }
}
