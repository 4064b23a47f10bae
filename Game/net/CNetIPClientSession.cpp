// The client's part of session forming: the answer to its connection request, the barrier,
// establishing, acknowledgements, the time-out check with the server ping, and the host change
// (probes, waiting for the new server, FORCECON).
#include <algorithm>

#include "net/CNetIPClient.h"
#include "platform/net/NetStack.h"

int CNetIPClient::OnConnAck(const NetHeader& h, const uint8_t* data, NetPollOut* out) {
  if (connected_) return 0;
  const auto sent = std::find_if(connectSends_.begin(), connectSends_.end(),
                                 [&h](const ConnectSend& c) { return c.id == h.id; });
  if (sent == connectSends_.end()) {
    Tell(serverAddress_, "\nNet: NETMSG_CONNACK with ID == %d answers no connection request; ignored", int(h.id));
    return 0;
  }
  const int count = h.length >= 8 ? ReadNetDecimal(data, 4) : -1;
  if (h.destination < 0 || h.destination >= kNetClientSlots || count < 1 || count > 8) {
    Tell(serverAddress_, "\nNet: NETMSG_CONNACK refused: slot %d, player count %d", int(h.destination), count);
    return 0;
  }
  const int slot = h.destination;
  SendReliable(NETMSG_SYN, kNetServerSlot, slot, nextId_++);
  Log("\nNet: Receive NETMSG_CONNACK from server");
  const NetPingRecord& ping = pings_[kNetServerSlot];
  if (ping.pending && ping.kind == 0 && ping.id >= 0 && ping.id <= 9) UpdatePing(kNetServerSlot, ping.id, 0);
  // SESSIONINFO may have come first (this CONNACK was late or lost once): what it told stays.
  if (!idTableAllocated_) AllocateIdTable();
  resendQueue_.remove_if([](const QueuedDatagram& q) { return q.header.kind == NETMSG_CONNECT; });
  ownSlot_ = slot;
  if (!sessionInfoCame_) playerCount_ = count;
  const uint32_t now = Now();
  const uint32_t serverTick = GetNetU32(data + 4);
  clockOffset_ = int32_t((now - sent->tick) / 2 + (serverTick - now));
  connectSends_.clear();
  connected_ = true;
  active_ = true;
  barrierMarks_[slot] = 0;  // never a participant of its own
  barrierActive_ = true;
  ReportPlayerName(ownName_.c_str(), slot + 1, localIp_, false);
  Log("\nNet: Call CB_PlayerName: Name == %s, IP == %s, ID == %d", ownName_.c_str(), pnet::IpText(localIp_).c_str(),
      slot + 1);
  out->slot = slot;
  SendReadyWhenComplete();
  return 5;
}

int CNetIPClient::OnConnRef(const NetHeader& h, const uint8_t* data, NetPollOut* out) {
  if (connectSends_.empty()) return 0;
  const uint32_t reason = h.length >= 4 ? GetNetU32(data) : kNetRefused;
  if (reason == kNetShowAddress) {
    ShowAddress(h, data);
    return 0;
  }
  Log("\nNet: Receive NETMSG_CONNREF from server");
  resendQueue_.remove_if([](const QueuedDatagram& q) { return q.header.kind == NETMSG_CONNECT; });
  connectSends_.clear();
  if (h.tag != tag_) out->slot = int32_t(0xABCABCFFu);
  else if (reason == kNetRefusedByJoinCheck) out->slot = int32_t(0xABCABCFEu);
  else out->slot = 0;
  return 3;
}

void CNetIPClient::ShowAddress(const NetHeader& h, const uint8_t* data) {
  auto q = std::find_if(resendQueue_.begin(), resendQueue_.end(),
                        [](const QueuedDatagram& d) { return d.header.kind == NETMSG_CONNECT; });
  if (h.length < kNetShowAddressSize || q == resendQueue_.end() || q->data.size() < size_t(kNetConnectSize)) {
    Tell(serverAddress_, "\nNet: NETMSG_CONNREF asking for the address refused: %d data bytes", int(h.length));
    return;
  }
  uint8_t* echo = q->data.data() + kNetEchoAt;
  // The same value again (the answer to a resend that crossed the request with it) changes nothing.
  if (std::memcmp(echo, data + 4, kNetEchoSize) == 0) return;
  Tell(serverAddress_, "\nNet: The server asks for the request again from this address with its value");
  std::memcpy(echo, data + 4, kNetEchoSize);
  q->header.checksum = NetChecksum(q->data.data(), int(q->data.size()));
  // The answer to the server's question, not a try of its own: the ten tries go on as they were.
  // Questions without end (forged from the server's address) only change what the next try sends.
  if (connectSends_.size() >= size_t(2 * kNetMaxSends)) return;
  q->header.id = ++connectId_;
  connectSends_.push_back(ConnectSend{Now(), connectId_});
  SendRaw(q->data.data(), q->header, nullptr);
}

void CNetIPClient::OnAck(const NetHeader& h) {
  const int s = h.sender;
  if (netState_ == NETSTATE_PROBING) {
    if (s >= 0 && s < kNetClientSlots && probeId_[s] == int64_t(h.id)) {
      // A peer ahead of this client in the takeover order lives.
      noBetterCandidateAnswered_ = 0;
      RemoveQueued(h.id, s, NETMSG_PING);
      probeId_[s] = -1;
    }
    return;
  }
  if (h.id == 1 && RemoveQueued(1, s, NETMSG_SYN)) return;
  if (h.id == 2 && RemoveQueued(2, s, NETMSG_READY)) return;
  if (h.id == kNetFixedId && RemoveQueued(kNetFixedId, s, NETMSG_DISCONNECT)) return;
  if (RemoveQueued(h.id, s, NETMSG_DATA)) {
    UpdatePing(kNetServerSlot, int(h.id), NETMSG_DATA);
    return;
  }
  RemoveQueued(h.id, s, NETMSG_ROOMDATA);
}

void CNetIPClient::OnSessionInfo(const NetHeader& h, const uint8_t* data) {
  Acknowledge(h, h.destination);
  NetSessionInfoRecord r;
  if (!ReadNetSessionInfo(data, h.length, &r) || r.slot == ownSlot_ || int(r.slot) == h.destination) {
    Tell(serverAddress_, "\nNet: NETMSG_SESSIONINFO refused: participant slot %d, previous id %d, name length %d",
         h.length >= 4 ? int(data[3]) : -1, h.length >= 4 ? int(data[2]) : -1,
         h.length >= 2 ? int(GetNetU16(data)) : -1);
    return;
  }
  if (netState_ != NETSTATE_CONNECTING) return;
  Log("\nNet: Receive NETMSG_SESSIONINFO from server");
  // The server holds this client's slot and forms the session with it: only the CONNACK is
  // missing, so the request's ten tries start again from this answer.
  if (!connected_)
    for (QueuedDatagram& q : resendQueue_)
      if (q.header.kind == NETMSG_CONNECT) q.count = 1;
  names_[r.slot] = r.name;
  playerCount_ = r.playerCount;
  servCrOrder_ = int(r.receiverOrder);
  session_.creationOrder = servCrOrder_;
  if (r.slot != kNetServerSlot) session_.peers[r.slot] = NetPeerEntry{r.ip, int32_t(r.order)};
  if (!idTableAllocated_) AllocateIdTable();
  idTable_[r.previousId == 0xFF ? r.slot : r.previousId] = r.slot;
  // Marked also before the CONNACK: the server sent this once, and acknowledged it is not sent again.
  barrierMarks_[r.slot] = 1;
  sessionInfoCame_ = true;
  SendReadyWhenComplete();
}

void CNetIPClient::SendReadyWhenComplete() {
  // READY speaks for the slot, which only the CONNACK gives.
  if (!connected_ || netState_ != NETSTATE_CONNECTING || 1 + CountMarks() < playerCount_) return;
  SendReliable(NETMSG_READY, kNetServerSlot, ownSlot_, nextId_++);
  netState_ = NETSTATE_WAITREADY;
  session_.roomPhase = false;
  ClearBarrier();
  sessionInfoCame_ = false;
}

int CNetIPClient::OnReady(const NetHeader& h) {
  Acknowledge(h, h.destination);
  if (netState_ != NETSTATE_WAITREADY) return 0;
  Log("\nNet: Receive NETMSG_READY from server");
  Establish();
  return 8;
}

void CNetIPClient::Establish() {
  if (!idTableAllocated_) AllocateIdTable();
  idTable_[previousId_ >= 0 && previousId_ <= 7 ? previousId_ : ownSlot_] = ownSlot_;
  RewriteSessionTables(previousId_ == -1);
  previousId_ = ownSlot_;
  idTableAllocated_ = false;
  // The peer table keeps the other clients of this session only.
  for (int i = 0; i < kNetClientSlots; ++i) {
    bool held = false;
    for (int id : session_.netIds) held |= id == i;
    if (!held || i == ownSlot_) session_.peers[i] = NetPeerEntry();
  }
  deliveredUpTo_ = uint32_t(playerCount_);
  netState_ = NETSTATE_CONNESTABLISHED;
}

void CNetIPClient::SendPing() {
  const uint32_t id = nextPingId_++;
  SendReliable(NETMSG_PING, kNetServerSlot, ownSlot_, id);
  pingAwaiting_ = id;
}

void CNetIPClient::OnPing(const NetHeader& h, const pnet::Address& from) {
  if (FromServer(from) && h.sender == kNetServerSlot) {
    if (pingAwaiting_ >= 0 && int64_t(h.id) == pingAwaiting_) {
      pingAwaiting_ = -1;
      RemoveQueued(h.id, kNetServerSlot, NETMSG_PING);
      UpdatePing(kNetServerSlot, int(h.id), NETMSG_PING);
    }
    return;
  }
  if (h.sender < 0 || h.sender >= kNetClientSlots || !session_.peers[h.sender].ip ||
      session_.peers[h.sender].ip != from.ip)
    return;
  // A peer probing after a lost server: this client lives.
  SendRawTo(nullptr, AckOf(h, h.destination), session_.peers[h.sender].ip);
}

void CNetIPClient::OnForceConnect(const NetHeader& h, const uint8_t* data, const pnet::Address& from) {
  const uint32_t ip = h.length >= 4 ? GetNetIp(data) : 0;
  if (ip != from.ip) {
    Tell(from, "\nNet: NETMSG_FORCECON from %s refused: it names %s", Describe(from).c_str(),
         pnet::IpText(ip).c_str());
    return;
  }
  SendRawTo(nullptr, AckOf(h, h.destination), ip);
  if (!takeoverAllowed_) return;
  Log("\nNet: Receive NETMSG_FORCECON ");
  RaiseEvent(2, session_.PeerSlotOf(ip));
  CloseGameSocket();
  Connect(ip);
  Log("\nNet: Trying to connect to %s", pnet::IpText(ip).c_str());
  netState_ = NETSTATE_CONNECTING;
  takeoverAllowed_ = 0;
  for (int64_t& p : probeId_) p = -1;
}

void CNetIPClient::OnServerDown() {
  CloseGameSocket();
  gameSocket_ = stack_.Open(kNetGamePort);
  if (gameSocket_ < 0) {
    Log("\nOpenSocket fail in OnServerDown() !\n");
    return;
  }
  // A rebuilt client follows the new server's call.
  takeoverAllowed_ = 1;
  noBetterCandidateAnswered_ = 1;
  // The orders of the previous session: the new server had 1.
  const int own = session_.creationOrder;
  for (int i = 0; i < kNetClientSlots; ++i) {
    const NetPeerEntry& peer = session_.peers[i];
    if (!peer.ip || peer.order < 0 || own < 0 || peer.order >= own) continue;
    NetHeader h;
    h.kind = NETMSG_PING;
    h.destination = i;
    h.sender = previousId_;
    h.id = nextId_++;
    const pnet::Address target{peer.ip, kNetGamePort};
    Enqueue(&h, nullptr, &target);
    SendRaw(nullptr, h, &target);
    probeId_[i] = h.id;
    Log("\nNet: Probe player %d at %s (creation order %d)", i, pnet::IpText(peer.ip).c_str(), int(peer.order));
  }
}

void CNetIPClient::Resend(QueuedDatagram* q, uint32_t now) {
  if (netState_ == NETSTATE_PROBING || q->direct) {
    SendRaw(q->data.data(), q->header, &q->target);
  } else {
    if (q->header.kind == NETMSG_CONNECT) {
      q->header.id = ++connectId_;
      connectSends_.push_back(ConnectSend{now, connectId_});
    }
    Log("\nNet: Resend datagram ID == %d type == %d to player %d, (%d) at %d", int(q->header.id),
        int(q->header.kind), int(q->header.destination), q->count, int(now));
    if (Callbacks().CB_Resend) Callbacks().CB_Resend(nullptr);
    SendRaw(q->data.data(), q->header, nullptr);
  }
  q->lastSend = now;
  ++q->count;
  if (q->count == 5 && !q->direct && Warn(kNetServerSlot)) RaiseEvent(0, -1);
}

bool CNetIPClient::GiveUp(const QueuedDatagram& q) {
  if (netState_ == NETSTATE_PROBING) {
    resendQueue_.clear();
    for (int64_t& p : probeId_) p = -1;
    if (noBetterCandidateAnswered_) {
      netState_ = NETSTATE_TAKEOVER;
      return true;
    }
    netState_ = NETSTATE_WAITNEWSERVER;
    waitStart_ = Now();
    return false;
  }
  Log("\nNet: Unacknowledged datagram ID = %d type = %d to player %d", int(q.header.id), int(q.header.kind),
      int(q.header.destination));
  resendQueue_.clear();
  return true;
}

bool CNetIPClient::CheckTimeouts() {
  const uint32_t now = Now();
  if (netState_ == NETSTATE_WAITNEWSERVER && now - waitStart_ >= Units(10)) {
    netState_ = NETSTATE_TAKEOVER;
    return true;
  }
  for (auto it = resendQueue_.begin(); it != resendQueue_.end(); ++it) {
    QueuedDatagram& q = *it;
    if (now - q.lastSend < Units(1)) continue;
    if (q.count >= kNetMaxSends) {
      const bool heard = connected_ && netState_ != NETSTATE_PROBING && now - lastHeard_[kNetServerSlot] < Units(5);
      if (!heard) return GiveUp(q);
      q.count = kNetMaxSends - 1;
    }
    Resend(&q, now);
  }
  // A silent server is asked whether it lives; its echo answers (a fixed second, not the unit).
  if (connected_ && active_ && pingAwaiting_ < 0 && netState_ != NETSTATE_LEAVING &&
      now - lastHeard_[kNetServerSlot] > 1000)
    SendPing();
  return false;
}
