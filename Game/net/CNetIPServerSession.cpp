// The server's part of session forming: accepting and refusing clients, the SYN / SESSIONINFO /
// READY barrier, establishing, acknowledgements, liveness and the wait for reconnecting clients
// after a host change.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/CNetIPServer.h"
#include "platform/net/NetStack.h"

// True while netIds holds nothing but -1, as before a session has given out ids. OnSyn reports
// names only in that state, and Establish passes the answer to RewriteSessionTables.
bool CNetIPServer::FreshTables() const {
  for (int id : session_.netIds)
    if (id != -1) return false;
  return true;
}

// Used by OnConnect to check that the id a returning client claims was one of the previous
// session's ids.
bool CNetIPServer::ListedInNetIds(int id) const {
  for (int n : session_.netIds)
    if (n == id) return true;
  return false;
}

namespace {
// How long a value that a joiner sends back stays good: one window and the next.
constexpr uint32_t kAddressValueMs = 20000;
// A slot's socket that has sent nothing for three of a client's one-second pings has gone quiet.
constexpr uint32_t kQuietMs = 3000;
}  // namespace

// Looks for a stored slot by IP alone, so a client that comes back on another port gets its old
// slot. The caller runs SlotStillSpeaks first, because this method overwrites the stored address
// without asking whether the old socket is still in use.
int CNetIPServer::AddPlayer(const pnet::Address& address, bool* renewed) {
  if (renewed) *renewed = false;
  for (int i = 0; i < kNetClientSlots; ++i) {
    Slot& s = slots_[i];
    if (!s.hasAddress || s.address.ip != address.ip) continue;
    if (s.address.port != address.port) {
      if (renewed) *renewed = true;
      // A new socket behind a known address is a new client instance: its ids start again.
      s.deliveredUpTo = 0;
      s.relayedUpTo = 0;
      s.nextDataId = 1;
      s.nextRoomId = 1;
      s.hasReady = false;
      // Both queues may hold datagrams numbered by the old instance. Left there, they would mix
      // with the ids that now start again at 1.
      DropQueuedFor(i);
      receiveQueue_.remove_if([i](const ReceivedDatagram& r) { return r.header.sender == i; });
      s.address = address;
      s.heardAt = Now();
      // Comes after the new address is stored, since the slot's socket is connected to that
      // address.
      OpenSlotSocket(i);
    }
    s.removed = false;
    return i;
  }
  // The server's own player takes one place. With playerCount_ 4 and three clients connected, 3 +
  // 1 >= 4 and the session is full.
  if (connectedCount_ + 1 >= playerCount_) return -1;
  for (int i = 0; i < kNetClientSlots; ++i) {
    Slot& s = slots_[i];
    if (s.connected) continue;
    // Must come before the reset below, which sets socket to -1 and would lose the open
    // descriptor.
    CloseSlotSocket(i);
    s = Slot();
    s.connected = true;
    s.hasAddress = true;
    s.address = address;
    s.heardAt = Now();
    OpenSlotSocket(i);
    ++connectedCount_;
    return i;
  }
  return -1;
}

// Hashes ten bytes: the IP at 0, the port at 4 and the window at 6. Another port or another window
// therefore gives another value, and the server can work it out again instead of storing it.
uint64_t CNetIPServer::AddressValue(const pnet::Address& address, uint32_t window) const {
  uint8_t bytes[10];
  PutNetIp(bytes, address.ip);
  PutNetU16(bytes + 4, address.port);
  PutNetU32(bytes + 6, window);
  return pnet::KeyedHash(secret_, bytes, sizeof bytes);
}

bool CNetIPServer::ShowsAddress(const uint8_t* data, int length, const pnet::Address& from) const {
  // Keeps the eight-byte read below inside the received data.
  if (length < kNetEchoAt + kNetEchoSize) return false;
  const uint64_t sent = GetNetU64(data + kNetEchoAt);
  const uint32_t window = Now() / kAddressValueMs;
  // Accepting the previous window too keeps a value from expiring in transit. One made at 39000 ms
  // belongs to window 1 and is accepted until window 2 ends at 60000 ms, so a value lasts between
  // 20 and 40 seconds.
  return sent == AddressValue(from, window) || sent == AddressValue(from, window - 1);
}

// Uses the same message kind as a refusal. The first four bytes, which hold the reason in a
// refusal, hold kNetShowAddress here and the value follows them.
void CNetIPServer::AskToShowAddress(const pnet::Address& to) {
  uint8_t data[kNetShowAddressSize];
  PutNetU32(data, kNetShowAddress);
  PutNetU64(data + 4, AddressValue(to, Now() / kAddressValueMs));
  SendToAddress(NETMSG_CONNREF, data, kNetShowAddressSize, to);
  strangers_.Asked();
}

bool CNetIPServer::SlotStillSpeaks(const pnet::Address& from) {
  for (int i = 0; i < kNetClientSlots; ++i) {
    const Slot& s = slots_[i];
    // The slot that AddPlayer would give.
    if (!s.hasAddress || s.address.ip != from.ip) continue;
    // The same port is the same socket asking again, and an unconnected slot has nobody to
    // protect. Neither has to wait.
    if (s.address.port == from.port || !s.connected) return false;
    // The wait is never below 3000 ms, even when three time units are shorter.
    const uint32_t quiet = std::max(Units(3), kQuietMs);
    if (Elapsed(s.heardAt, quiet)) return false;
    Tell(from, "\nNet: NETMSG_CONNECT from %s not answered yet: player %d is at %s and was heard %u ms ago",
         Describe(from).c_str(), i, Describe(s.address).c_str(), unsigned(Now() - s.heardAt));
    return true;
  }
  return false;
}

// Compares IP and port, unlike AddPlayer, which matches by IP. A second socket on a client's
// machine does not count as the holder of the slot.
int CNetIPServer::SlotAt(const pnet::Address& address) const {
  for (int i = 0; i < kNetClientSlots; ++i)
    if (slots_[i].connected && slots_[i].hasAddress && slots_[i].address == address) return i;
  return -1;
}

void CNetIPServer::Refuse(const pnet::Address& to, uint32_t reason) {
  uint8_t data[4];
  PutNetU32(data, reason);
  SendToAddress(NETMSG_CONNREF, data, 4, to);
}

// Sends once through SendRaw and puts nothing in the resend queue. Destination -1 says that the
// receiver has no slot, so the address has to be passed along.
void CNetIPServer::SendToAddress(uint32_t kind, const uint8_t* data, int length, const pnet::Address& to) {
  NetHeader h;
  h.kind = kind;
  h.destination = -1;
  h.sender = kNetServerSlot;
  h.length = uint16_t(length);
  h.checksum = NetChecksum(data, length);
  SendRaw(data, h, &to);
}

int CNetIPServer::OnConnect(const NetHeader& h, const uint8_t* data, const pnet::Address& from, NetPollOut* out) {
  // Nothing is decided for a sender that has not shown that it receives at its address: a slot's
  // own socket has shown it when it joined; anyone else is asked to, and kept nowhere.
  const bool holder = HoldsSlot(from);
  // A request that is too short is answered the same way even when it comes from a slot's holder,
  // so ReadNetConnect sees only requests of at least kNetConnectSize.
  if (h.length < kNetConnectSize || !(holder || ShowsAddress(data, h.length, from))) {
    AskToShowAddress(from);
    return 0;
  }
  // A slot's socket asks again when its CONNACK was lost, a forger who copies its address or a
  // sender that replays its shown value may ask without end: told a few times a second.
  Tell(from, "\nReceive NETMSG_CONNECT");
  NetConnectRecord request;
  if (!ReadNetConnect(data, h.length, &request)) {
    Tell(from, "\nNet: NETMSG_CONNECT from %s refused: its name runs past the data", Describe(from).c_str());
    return 0;
  }
  // A first session needs no previous id on either side. After a host change the sender field
  // carries the client's old id, which must be listed in netIds and must not be the one this
  // server had itself.
  const bool fresh = previousId_ == -1 && h.sender == -1;
  const bool reformed = previousId_ != -1 && h.sender >= 0 && h.sender != previousId_ && ListedInNetIds(h.sender);
  uint32_t reason = kNetRefused;
  bool accept = (fresh || reformed) && h.tag == tag_;
  // Asked only once the ids and the tag fit. Without a callback the join is allowed.
  if (accept && Callbacks().CB_JoinCheck &&
      !Callbacks().CB_JoinCheck(request.a, request.b, request.c, request.name.c_str())) {
    accept = false;
    reason = kNetRefusedByJoinCheck;
  }
  // A client whose CONNACK was lost asks again from the same socket: it keeps its slot even once
  // the server takes nobody new.
  if (accept && refuse_ && !holder) accept = false;
  // Returns without a refusal, so the client can ask again once the old socket is quiet. It has to
  // precede AddPlayer, which would move the slot at once.
  if (accept && SlotStillSpeaks(from)) return 0;
  bool renewed = false;
  const int slot = accept ? AddPlayer(from, &renewed) : -1;
  if (slot < 0) {
    Tell(from, "\nNet: Refuse connection of %s from %s (reason %u)", request.name.c_str(), Describe(from).c_str(),
         unsigned(reason));
    Refuse(from, reason);
    return 0;
  }
  // Starts the silence count anew; otherwise CheckTimeouts could measure from an earlier use of
  // the slot and drop the newcomer.
  lastHeard_[slot] = Now();
  // Once the room phase is over, a name already known for the slot is kept and the one in the
  // request is ignored.
  if (session_.roomPhase || names_[slot].empty()) names_[slot] = request.name;

  uint8_t ack[kNetConnAckSize] = {};
  char count[8];
  std::snprintf(count, sizeof count, "%d", playerCount_);
  std::memcpy(ack, count, 4);
  PutNetU32(ack + 4, Now());
  NetHeader reply;
  reply.kind = NETMSG_CONNACK;
  reply.destination = slot;
  reply.sender = kNetServerSlot;
  reply.id = h.id;
  reply.length = kNetConnAckSize;
  reply.checksum = NetChecksum(ack, kNetConnAckSize);
  // The CONNACK is not queued for resending. If it is lost, the client's repeated request leads
  // here again and brings another.
  SendRaw(ack, reply, nullptr);
  if (holder) Tell(from, "\nNet: Send connection acknowledge to client (NetID == %d)", slot);
  else Log("\nNet: Send connection acknowledge to client (NetID == %d)", slot);
  // The client's SYN with id 1 completes this ping in OnSyn.
  StartPing(slot, 10, 1);
  if (session_.roomPhase) {
    // Clearing the mark lets OnSyn report the player's name again for this join.
    barrierMarks_[slot] = 0;
    slots_[slot].removed = false;
  }
  // A client that gave up waiting for its CONNACK and came back with a new socket while the
  // session forms lost what was queued for its old one.
  if (renewed && netState_ == NETSTATE_WAITREADY && !barrierMarks_[slot]) SendSessionInfoTo(slot);
  // Maps the id of the previous session to the new slot: old id 5 placed in slot 2 gives
  // idTable_[5] = 2. A client without an old id maps to itself.
  if (idTableAllocated_) idTable_[h.sender == -1 ? slot : h.sender] = slot;
  if (waiting_ && connectedCount_ + 1 == playerCount_) waiting_ = false;
  RaiseEvent(3, slot);
  out->slot = slot;
  return 4;
}

void CNetIPServer::OnAck(const NetHeader& h) {
  const int s = h.sender;
  const uint32_t id = h.id;
  // The kind is told by the id, as the sequences keep them apart; the rest of the kinds follow
  // in case a session changed its player count in between.
  if (id < uint32_t(playerCount_) && RemoveQueued(id, s, NETMSG_SESSIONINFO)) return;
  if (id == uint32_t(playerCount_) && RemoveQueued(id, s, NETMSG_READY)) return;
  // FORCECON and DISCONNECT share this fixed id, so the queue decides which of them was
  // acknowledged.
  if (id == kNetFixedId) {
    if (RemoveQueued(id, s, NETMSG_FORCECON)) {
      Log("\nNet: Remove NETMSG_FORCECON from player %d ", s);
      return;
    }
    if (RemoveQueued(id, s, NETMSG_DISCONNECT)) {
      Log("\nNet: Remove NETMSG_DISCONNECT from player %d ", s);
      return;
    }
  }
  if (RemoveQueued(id, s, NETMSG_DATA)) {
    if (slots_[s].connected) UpdatePing(s, int(id), 3);
    return;
  }
  if (RemoveQueued(id, s, NETMSG_ROOMDATA)) return;
  if (RemoveQueued(id, s, NETMSG_SERVERLEFT)) return;
  if (RemoveQueued(id, s, NETMSG_SESSIONINFO)) return;
  RemoveQueued(id, s, NETMSG_READY);
}

// Searches idTable_ backwards, from slot to old id. 0xFF stands for no previous id.
int CNetIPServer::PreviousIdOf(int slot) const {
  if (previousId_ == -1) return 0xFF;
  if (slot == kNetServerSlot) return previousId_;
  for (int j = 0; j < 8; ++j)
    if (idTable_[j] == slot) return j;
  return 0xFF;
}

// Connected slots are numbered from 1 in slot order and the server is 0. With slots 0, 2 and 3
// connected, slot 2 gets records for order 1, order 3 and the server, each with receiverOrder 2.
void CNetIPServer::SendSessionInfoTo(int d) {
  int order[kNetClientSlots] = {};
  int next = 1;
  for (int s = 0; s < kNetClientSlots; ++s)
    if (slots_[s].connected) order[s] = next++;
  for (int p = 0; p <= kNetServerSlot; ++p) {
    if (p == d || (p != kNetServerSlot && !slots_[p].connected)) continue;
    NetSessionInfoRecord r;
    r.previousId = uint8_t(PreviousIdOf(p));
    r.slot = uint8_t(p);
    r.ip = p == kNetServerSlot ? 0 : slots_[p].address.ip;
    r.playerCount = uint8_t(playerCount_);
    r.order = p == kNetServerSlot ? 0 : uint32_t(order[p]);
    r.receiverOrder = uint32_t(order[d]);
    const char* name = NameOf(p);
    r.name = name ? name : "";
    uint8_t data[kNetSessionInfoSize + kNetNameBuffer];
    const int length = WriteNetSessionInfo(r, data);
    SendReliable(NETMSG_SESSIONINFO, d, kNetServerSlot, slots_[d].nextDataId++, data, length);
  }
}

void CNetIPServer::SendSessionInfo() {
  for (int d = 0; d < kNetClientSlots; ++d)
    if (slots_[d].connected) SendSessionInfoTo(d);
  netState_ = NETSTATE_WAITREADY;
  session_.roomPhase = false;
  // The marks left from the SYN stage must go, or they would count as READY answers.
  ClearBarrier();
  barrierActive_ = true;
}

void CNetIPServer::StartSession(int playerCount) {
  ClearBarrier();
  // Has to precede SendSessionInfo, because the records carry playerCount_.
  SetPlayerCount(playerCount);
  waiting_ = false;
  SendSessionInfo();
  if (playerCount == 1) {
    // With no client there is nobody to send READY, so one is injected for the server itself.
    // OnReady then finds 1 + 0 >= 1 and completes the barrier.
    injected_ = true;
    injectedHeader_ = NetHeader();
    injectedHeader_.kind = NETMSG_READY;
    injectedHeader_.destination = kNetServerSlot;
    injectedHeader_.tag = tag_;
  }
}

void CNetIPServer::WaitForReconnects() {
  formingStart_ = Now();
  waiting_ = true;
  ClearBarrier();
  barrierActive_ = true;
  netState_ = NETSTATE_WAITSYN;
  // OnConnect records old ids only while the table is allocated, so it must exist before the first
  // client returns.
  if (!idTableAllocated_) AllocateIdTable();
}

void CNetIPServer::OnSyn(const NetHeader& h) {
  const int s = h.sender;
  // Acknowledged in whatever state the server is, so that a client whose acknowledgement was lost
  // can stop repeating its SYN.
  Acknowledge(h);
  if (netState_ != NETSTATE_WAITSYN) return;
  if (h.id == 1) UpdatePing(s, 10, 1);
  if (FreshTables() && !barrierMarks_[s]) {
    const std::string ip = pnet::IpText(slots_[s].address.ip);
    ReportPlayerName(NameOf(s), s + 1, slots_[s].address.ip, false);
    Log("\nNet: Call CB_PlayerName: Name == %s, IP == %s, ID == %d", NameOf(s) ? NameOf(s) : "", ip.c_str(), s + 1);
    // In the room phase the mark means only that the name was reported, and a repeated SYN does
    // not report it twice.
    if (session_.roomPhase) barrierMarks_[s] = 1;
  }
  Log("\nNet: Receive NETMSG_SYN from client (NetID == %d)", s);
  // In the room phase StartSession moves things on. Only the wait after a host change goes past
  // this line and counts SYNs.
  if (session_.roomPhase || !barrierActive_) return;
  barrierMarks_[s] = 1;
  if (1 + CountMarks() >= playerCount_) {
    waiting_ = false;
    SendSessionInfo();
  }
}

int CNetIPServer::OnReady(const NetHeader& h, int slot) {
  if (slot >= 0) Acknowledge(h);
  if (netState_ != NETSTATE_WAITREADY) return 0;
  Log("\nNet: Receive NETMSG_READY from client (NetID == %d)", slot);
  if (slot >= 0 && barrierActive_) barrierMarks_[slot] = 1;
  // The 1 is the server's own player: with four players, three marks are needed.
  if (1 + CountMarks() < playerCount_) return 0;
  CompleteReady();
  return 8;
}

// Queues READY for each client before establishing, taking the next id after its SESSIONINFO
// records.
void CNetIPServer::CompleteReady() {
  const uint8_t unused = 0;
  for (int d = 0; d < kNetClientSlots; ++d) {
    if (!slots_[d].connected) continue;
    SendReliable(NETMSG_READY, d, kNetServerSlot, slots_[d].nextDataId++, &unused, 1);
  }
  ClearBarrier();
  Establish();
}

void CNetIPServer::Establish() {
  if (!idTableAllocated_) AllocateIdTable();
  // The server's own entry goes under its old id, or under its slot when it had none.
  // RewriteSessionTables follows, so the table is complete by then.
  idTable_[previousId_ >= 0 && previousId_ <= 7 ? previousId_ : kNetServerSlot] = kNetServerSlot;
  RewriteSessionTables(FreshTables());
  for (Slot& s : slots_)
    if (s.connected) s.deliveredUpTo = s.relayedUpTo = 2;
  established_ = true;
  idTableAllocated_ = false;
  netState_ = NETSTATE_CONNESTABLISHED;
}

// Resends what has waited a whole time unit, then checks silence and the wait for reconnects. It
// only marks slots as lost; OnTimeouts removes them when this returns true.
bool CNetIPServer::CheckTimeouts() {
  const uint32_t now = Now();
  bool report = false;
  for (Slot& s : slots_) s.lost = false;
  for (auto it = resendQueue_.begin(); it != resendQueue_.end();) {
    QueuedDatagram& q = *it;
    if (now - q.lastSend < Units(1)) {
      ++it;
      continue;
    }
    const int d = q.header.destination;
    if (q.direct) {
      // A FORCECON to a peer of the previous session: no slot here to declare lost.
      if (q.count >= kNetMaxSends) {
        Log("\nNet: Error - connection lost with unregistred player!!!");
        it = resendQueue_.erase(it);
        continue;
      }
      SendRaw(q.data.data(), q.header, &q.target);
      q.lastSend = now;
      ++q.count;
      ++it;
      continue;
    }
    if (d < 0 || d >= kNetClientSlots) {
      it = resendQueue_.erase(it);
      continue;
    }
    if (slots_[d].connected) {
      if (q.count >= kNetMaxSends) {
        if (now - lastHeard_[d] < Units(5)) {
          // A client heard within the last five units is alive, so the count steps back by one and
          // the send below raises it to the limit again. The datagram is thus repeated until it is
          // acknowledged or the client falls silent.
          q.count = kNetMaxSends - 1;
        } else {
          Log("\nNet: Unacknowledged datagram ID = %d type = %d to player %d", int(q.header.id), int(q.header.kind), d);
          slots_[d].lost = true;
          report = true;
          DropQueuedFor(d);
          // DropQueuedFor removes entries from the queue being walked, so the iterator cannot be
          // used further. The remaining datagrams wait for the next call.
          break;
        }
      }
      Log("\nNet: Resend datagram ID == %d type == %d to player %d, (%d) at %d", int(q.header.id), int(q.header.kind),
          d, q.count, int(now));
      if (Callbacks().CB_Resend) {
        const NetResendRecord r{int32_t(q.header.id)};
        Callbacks().CB_Resend(&r);
      }
      SendRaw(q.data.data(), q.header, nullptr);
      q.lastSend = now;
      ++q.count;
      if (q.count == 5 && Warn(d)) RaiseEvent(0, d);
      // The slot has no connection yet, but a peer address is known for it, so the datagram goes
      // to that IP.
      ++it;
    } else if (session_.peers[d].ip) {
      if (q.count >= kNetMaxSends) {
        Log("\nNet: Error - connection lost with unregistred player!!!");
        DropQueuedFor(d);
        break;
      }
      SendRawTo(q.data.data(), q.header, session_.peers[d].ip);
      q.lastSend = now;
      ++q.count;
      ++it;
    } else {
      slots_[d].lost = true;
      DropQueuedFor(d);
      report = true;
      break;
    }
  }
  if (active_) {
    for (int s = 0; s < kNetClientSlots; ++s) {
      if (!slots_[s].connected) continue;
      const uint32_t silence = now - lastHeard_[s];
      // Silence is judged in two steps: past five units a warning event, past ten the loss of the
      // client.
      if (silence > Units(5) && Warn(s)) RaiseEvent(0, s);
      if (silence > Units(10)) {
        slots_[s].lost = true;
        DropQueuedFor(s);
        Log("\nNet: Connection not checked by client %d", s);
        report = true;
      }
    }
  }
  if (waiting_) {
    if (playerCount_ == 1) {
      waiting_ = false;
      netState_ = NETSTATE_NOPLAYERS;
    } else if (now - formingStart_ > Units(10)) {
      waiting_ = false;
      // Goes on with those who came back. If two of three clients returned, the count becomes 3
      // and the barrier no longer waits for the third.
      SetPlayerCount(connectedCount_ + 1);
      if (connectedCount_ == 0) netState_ = NETSTATE_NOPLAYERS;
      else SendSessionInfo();
    }
  }
  // NETSTATE_NOPLAYERS is reported although no slot is lost, because OnTimeouts establishes the
  // session in that case.
  return report || netState_ == NETSTATE_NOPLAYERS;
}

// The lost client may have been the last one the barrier waited for, and no further message would
// then trigger the test in OnSyn or OnReady. It is repeated here.
void CNetIPServer::CountLostInBarrier() {
  if (!barrierActive_ || 1 + CountMarks() < playerCount_) return;
  if (netState_ == NETSTATE_WAITSYN && !session_.roomPhase) {
    waiting_ = false;
    SendSessionInfo();
  } else if (netState_ == NETSTATE_WAITREADY) {
    CompleteReady();
    // OnTimeouts returns 2 for the loss, so the code for the established session is handed over
    // separately.
    Defer(8, NetPollOut());
  }
}

int CNetIPServer::OnTimeouts(NetPollOut* out) {
  Log("\nNet: CheckTimeouts == true ; Netstate == %d", netState_);
  if (netState_ == NETSTATE_NOPLAYERS) {
    Log("\nNet: No other players connected to server\n");
    // Establish also changes netState_, which keeps the next check from coming here again.
    Establish();
    return 8;
  }
  int next = 0;
  for (int s = 0; s < kNetClientSlots; ++s) {
    if (!slots_[s].lost || !slots_[s].connected) continue;
    Log("\nNet: Connection lost with player ID == %d", s);
    // The address and whether there is a name are read before RemovePlayer changes the slot.
    const uint32_t ip = slots_[s].address.ip;
    const bool named = NameOf(s) != nullptr;
    RemovePlayer(s);
    SendDisconnectNotice(s, 0);
    if (named) out->lost[next] = s;
    ++next;
    if (session_.roomPhase) {
      ReportPlayerName(NameOf(s), s + 1, ip, true);
      Log("\nNet: Call CB_PlayerName:ID == %d , Remove == true", s + 1);
    }
    RaisePlayerState(s, 0);
    RaiseEvent(4, s);
  }
  // Runs after the loop, so the barrier is tested once with all lost clients already removed.
  CountLostInBarrier();
  return 2;
}
