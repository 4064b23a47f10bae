// The client's sockets, sends, receiving, delivery, discovery and leaving. Connection handling,
// the session barrier, the time-out check and the host change are in CNetIPClientSession.cpp.
#include "net/CNetIPClient.h"

#include <algorithm>
#include <cstring>

#include "platform/net/NetSecret.h"
#include "platform/net/NetStack.h"

CNetIPClient::CNetIPClient(NetSession& session) : CNetIPBase(session) {
  netState_ = NETSTATE_CONNECTING;
  for (int64_t& p : probeId_) p = -1;
}

// Shutdown leaves socketsStarted_ false, which keeps the base destructor from cleaning up a second
// time.
CNetIPClient::~CNetIPClient() { Shutdown(); }

// The server is the one peer whose round trip is measured here. Once Reset has cleared hasServer_,
// starting or completing a ping is refused.
bool CNetIPClient::PingAllowed(int slot, bool) const { return slot == kNetServerSlot && hasServer_; }

pnet::Address CNetIPClient::GameAddress() const {
  pnet::Address a;
  stack_.BoundAddress(gameSocket_, &a);
  return a;
}

// Called after the first send of Connect and again at the start of a Poll that reads the sockets.
// While the game socket has no bound address it returns quietly, so a later Poll tries again.
void CNetIPClient::OpenServerSocket() {
  if (serverSocket_ >= 0 || gameSocket_ < 0 || !hasServer_) return;
  pnet::Address bound;
  // Until the first send an unbound socket has no port to share.
  if (!stack_.BoundAddress(gameSocket_, &bound)) return;
  stack_.Share(gameSocket_);
  serverSocket_ = stack_.OpenConnected(gameSocket_, serverAddress_);
}

// The server socket goes first, even when no game socket is open. The drain loop ends only at
// kRecvNone, so an overlong datagram does not stop it. serverAddress_ and hasServer_ are left as
// they are.
void CNetIPClient::CloseGameSocket() {
  if (serverSocket_ >= 0) stack_.Close(serverSocket_);
  serverSocket_ = -1;
  if (gameSocket_ < 0) return;
  uint8_t buffer[kNetMaxDatagram];
  pnet::Address from;
  while (stack_.RecvFrom(gameSocket_, buffer, sizeof buffer, &from) != pnet::kRecvNone) {
  }
  stack_.Close(gameSocket_);
  gameSocket_ = -1;
}

// Starts an attempt from nothing: ids begin at 1 again and deliveredUpTo_ at 0, so the first
// message accepted for delivery is id 1. The result is 1 only when the request went out at once;
// if just that send failed, the request is still in the resend queue.
int CNetIPClient::Connect(uint32_t ip) {
  if (ownName_.empty()) SetPlayerName(hostName_.c_str());
  nextId_ = 1;
  deliveredUpTo_ = 0;
  nextRoomId_ = 1;
  connected_ = false;
  // Must happen before Enqueue below, or the new request would be thrown away with the leftovers
  // of the earlier attempt.
  resendQueue_.clear();
  receiveQueue_.clear();
  // Nothing a server told an earlier attempt counts for this one.
  ClearBarrier();
  sessionInfoCame_ = false;
  idTableAllocated_ = false;
  CloseScanSocket();
  CloseGameSocket();
  gameSocket_ = stack_.Open(0);
  if (gameSocket_ < 0) return 0;
  serverAddress_ = pnet::Address{ip, kNetGamePort};
  hasServer_ = true;
  connectId_ = 1;
  connectSends_.clear();
  connectSends_.push_back(ConnectSend{Now(), connectId_});
  NetConnectRecord request;
  request.a = join_[0];
  request.b = join_[1];
  request.c = join_[2];
  request.name = ownName_;
  uint8_t data[kNetConnectSize];
  WriteNetConnect(request, data);
  NetHeader h;
  h.kind = NETMSG_CONNECT;
  h.destination = kNetServerSlot;
  // The own id of the previous session, or -1 when there was none.
  h.sender = previousId_;
  h.id = connectId_;
  h.length = kNetConnectSize;
  Enqueue(&h, data, nullptr);
  const int sent = SendRaw(data, h, nullptr);
  // Comes after the send because the socket was opened without a port of its own; Poll repeats the
  // call if it is still too early.
  OpenServerSocket();
  return sent > 0 ? 1 : 0;
}

// Forgets the server and everything received from it, but leaves the game and scan sockets open
// and keeps ownName_. Afterwards SendRaw without an address returns -1 until the next Connect.
void CNetIPClient::Reset() {
  if (!connected_ && !hasServer_) return;
  hasServer_ = false;
  serverAddress_ = pnet::Address();
  if (serverSocket_ >= 0) stack_.Close(serverSocket_);
  serverSocket_ = -1;
  connected_ = false;
  receiveQueue_.clear();
  resendQueue_.clear();
  foundServers_.clear();
  foundCursor_ = 0;
  connectSends_.clear();
  nextId_ = 1;
  deliveredUpTo_ = 0;
  nextRoomId_ = 1;
  for (std::string& n : names_) n.clear();
}

void CNetIPClient::CloseScanSocket() {
  if (scanSocket_ >= 0) stack_.Close(scanSocket_);
  scanSocket_ = -1;
}

// May run twice, once by a call and once from the destructor: closed sockets are marked -1 and
// socketsStarted_ is cleared. The sockets are closed before the stack is cleaned up.
void CNetIPClient::Shutdown() {
  active_ = false;
  CloseScanSocket();
  CloseGameSocket();
  Reset();
  if (socketsStarted_) stack_.Cleanup();
  socketsStarted_ = false;
}

// Without an address the datagram goes to the server from the game socket. With one it leaves from
// a socket closed right after, so a reply to that source port would find nobody listening.
int CNetIPClient::SendRaw(const uint8_t* data, NetHeader header, const pnet::Address* address) {
  int n;
  if (address) {
    // A one-shot socket for a send to a peer.
    const int s = stack_.Open(address->ip == 0 ? kNetGamePort : 0);
    if (s < 0) return -1;
    n = SendOnSocket(s, data, header, *address);
    stack_.Close(s);
    return n;
  }
  if (!hasServer_ || gameSocket_ < 0) return -1;
  n = SendOnSocket(gameSocket_, data, header, serverAddress_);
  // Only a send that succeeded is timed, and room data is not timed at all. StartPing ignores the
  // call while an earlier measurement is pending.
  if (n > 0 && (header.kind == NETMSG_CONNECT || header.kind == NETMSG_DATA || header.kind == NETMSG_PING))
    StartPing(kNetServerSlot, int(header.id), int(header.kind));
  return n;
}

int CNetIPClient::SendHeader(const NetHeader& header) {
  NetHeader h = header;
  // SendOnSocket refuses a length without data, and a checksum left from another datagram would
  // not match an empty one.
  h.length = 0;
  h.checksum = 0;
  return SendRaw(nullptr, h, nullptr);
}

// An acknowledgement is not queued for resending. If it is lost, the other side sends its datagram
// again and is answered again.
void CNetIPClient::Acknowledge(const NetHeader& h, int sender) {
  SendHeader(AckOf(h, sender));
}

// The second check after Gate, which knows only kind and address: here the sender field must fit
// too. A peer stored in slot 2 cannot ping as slot 3 unless both slots hold the same IP.
bool CNetIPClient::Admit(const NetHeader& h, const pnet::Address& from) {
  if (FromServer(from)) {
    // An acknowledgement names what it answers: a broadcast's is from "everybody".
    if ((h.sender >= 0 && h.sender <= kNetServerSlot) || (h.kind == NETMSG_ACK && h.sender == kNetEveryone)) return true;
    Tell(from, "\nNet: Datagram from %s refused: sender %d", Describe(from).c_str(), int(h.sender));
    return false;
  }
  const bool peerSender = h.sender >= 0 && h.sender < kNetClientSlots && session_.peers[h.sender].ip == from.ip;
  switch (h.kind) {
    case NETMSG_PING:
    case NETMSG_ACK:
    case NETMSG_VOICE:
      if (peerSender) return true;
      break;
    case NETMSG_FORCECON:
      if (session_.PeerSlotOf(from.ip) >= 0) return true;
      break;
    case NETMSG_DUMMY:
      if (DummyAnswer(from)) return true;
      break;
    default:
      break;
  }
  Tell(from, "\nNet: Datagram of kind %u from %s refused: neither the server nor a peer of the session",
       unsigned(h.kind), Describe(from).c_str());
  return false;
}

CNetIPBase::GateResult CNetIPClient::Gate(const uint8_t* bytes, int n, const pnet::Address& from) {
  // The server by its whole address: another socket at its IP is not the server.
  if (FromServer(from)) return GateResult::In;
  switch (KindOf(bytes, n)) {
    case NETMSG_PING:
    case NETMSG_ACK:
    case NETMSG_VOICE:
    case NETMSG_FORCECON:
      // The peers of the session probe, answer and call from sockets of their own: known by
      // their IP, and only for these kinds.
      if (session_.PeerSlotOf(from.ip) >= 0) return GateResult::In;
      break;
    case NETMSG_DUMMY:
      if (DummyAnswer(from)) return GateResult::In;
      break;
    default:
      break;
  }
  return GateResult::Stranger;
}

// recvCursor_ moves on only when a socket is empty, so the server socket is drained before the
// game socket is read. Once passed, a socket is not looked at again until Poll sets the cursor
// back to 0; with both passed the result is -1.
int CNetIPClient::RecvRaw(uint8_t* buffer, pnet::Address* from) {
  // The server's own socket first: a flood of the game socket only delays its own reading.
  int n = -1;
  for (; recvCursor_ < 2; ++recvCursor_) {
    const int socket = recvCursor_ == 0 ? serverSocket_ : gameSocket_;
    if (socket < 0) continue;
    n = ReceiveOnSocket(socket, buffer, from, true);
    if (n != -1) break;
  }
  if (n < 0) return n;
  const NetHeader h = ReadNetHeader(buffer);
  if (!Admit(h, *from)) return -2;
  // Only the server's own datagrams tell that the server lives.
  if (FromServer(*from) && h.kind != NETMSG_VOICE) lastHeard_[kNetServerSlot] = Now();
  if (h.kind == NETMSG_DATA) LogTubeSegments(false, buffer + kNetHeaderSize, h.length, -1);
  return n;
}

void CNetIPClient::ReadScanSocket() {
  if (scanSocket_ < 0) return;
  uint8_t buffer[kNetMaxDatagram];
  pnet::Address from;
  for (;;) {
    // Not gated, because a server that answers a scan is not yet known by address; the checks
    // below take the gate's place.
    const int n = ReceiveOnSocket(scanSocket_, buffer, &from, false);
    if (n == -1) return;
    if (n < 0) continue;
    const NetHeader h = ReadNetHeader(buffer);
    // Anybody on the LAN can send to the discovery port: another session's datagram is only
    // counted, and the game socket is read as ever.
    if (h.tag != tag_) {
      strangers_.Refused(from.ip);
      continue;
    }
    if (h.kind != NETMSG_SCANREPLY) continue;
    const uint8_t* data = buffer + kNetHeaderSize;
    // Only an answer to this scan carries its value: anybody may send replies to the discovery
    // port unasked, from any address, with this session's tag and a server's name.
    if (!scanned_ || h.length < kNetConnectSize || std::memcmp(data + kNetEchoAt, scanValue_, kNetEchoSize) != 0) {
      strangers_.Refused(from.ip);
      continue;
    }
    const int clients = ReadNetDecimal(data, h.length);
    if (clients < 0) {
      Tell(from, "\nNet: NETMSG_SCANREPLY from %s refused: no client count", Describe(from).c_str());
      continue;
    }
    // A server answers a scan once: more replies from its address are a flood, told by count.
    const bool known = std::any_of(foundServers_.begin(), foundServers_.end(),
                                   [&from](const NetFoundServer& f) { return f.ip == from.ip; });
    if (known) {
      Tell(from, "\nNet: NETMSG_SCANREPLY from %s refused: that server answered this scan already",
           Describe(from).c_str());
      continue;
    }
    if (foundServers_.size() >= kMaxFoundServers) {
      Tell(from, "\nNet: NETMSG_SCANREPLY from %s refused: %zu servers found already", Describe(from).c_str(),
           foundServers_.size());
      continue;
    }
    NetFoundServer found{};
    // The length test above keeps h.length - 1 from going below zero. The copy brings no
    // terminator: the zeroed record supplies it, which needs a name shorter than the buffer.
    const std::string name = CleanNetName(data + 1, size_t(h.length - 1));
    std::memcpy(found.name, name.data(), name.size());
    found.ip = from.ip;
    found.clients = clients;
    foundServers_.push_back(found);
    Log("\nNet: Found server \"%s\" at %s with %d clients", found.name, pnet::IpText(found.ip).c_str(), clients);
  }
}

// Empties the list of the previous scan and sends one datagram, which is not resent if lost. A
// result of 1 means only that it was sent; servers appear later, as Poll reads the replies.
int CNetIPClient::ScanForServers() {
  foundServers_.clear();
  foundCursor_ = 0;
  if (scanSocket_ < 0) {
    scanSocket_ = stack_.Open(kNetDiscoveryPort);
    if (scanSocket_ < 0) return 0;
    if (!stack_.AllowBroadcast(scanSocket_)) {
      // Closed and marked -1, so that the next scan opens the socket afresh and asks for
      // broadcasting again.
      stack_.Close(scanSocket_);
      scanSocket_ = -1;
      return 0;
    }
  }
  pnet::Address target = stack_.ScanTarget();
  if (target.port == 0) target.port = kNetDiscoveryPort;
  // A value of this scan that its replies carry back; the scan is as long as a reply, so that a
  // server answers it with no more bytes than it brought.
  pnet::RandomBytes(scanValue_, sizeof scanValue_);
  scanned_ = true;
  uint8_t data[kNetConnectSize] = {};
  std::memcpy(data + kNetEchoAt, scanValue_, kNetEchoSize);
  NetHeader h;
  h.kind = NETMSG_SCAN;
  h.destination = 0;
  h.sender = -1;
  h.length = kNetConnectSize;
  Log("\nNet: Scan for servers at %s", Describe(target).c_str());
  return SendOnSocket(scanSocket_, data, h, target) > 0 ? 1 : 0;
}

// Null means no further server so far: a later Poll may add one, and the cursor stands ready for
// it. The pointer leads into the list, so use it before the next Poll or scan changes that list.
const NetFoundServer* CNetIPClient::NextFoundServer() {
  if (foundCursor_ >= foundServers_.size()) return nullptr;
  return &foundServers_[foundCursor_++];
}

int CNetIPClient::Poll(NetPollOut* out) {
  out->Clear();
  int deferred;
  // A deferred event uses up this call: nothing is read from the sockets until the next one.
  if (TakeDeferred(out, &deferred)) return deferred;
  stack_.Pump();
  strangers_.Report(Now(), session_);
  ReadScanSocket();
  int code = 0;
  uint8_t buffer[kNetMaxDatagram];
  pnet::Address from;
  OpenServerSocket();
  recvCursor_ = 0;
  // Stops at the first event, leaving the remaining datagrams in the sockets for the next Poll.
  // The socket is tested each time round because a handler may close it, as OnDummy does.
  while (code == 0 && gameSocket_ >= 0) {
    const int n = RecvRaw(buffer, &from);
    if (n == -1) break;
    if (n < 0) continue;
    const NetHeader h = ReadNetHeader(buffer);
    // Another session's datagram is skipped (only its refusal is read): it must not keep this
    // Poll from the server's datagrams behind it.
    if (h.tag != tag_ && h.kind != NETMSG_CONNREF) {
      Tell(from, "\nNet: Datagram of kind %u from %s refused: another session's tag %u", unsigned(h.kind),
           Describe(from).c_str(), unsigned(h.tag));
      continue;
    }
    bool endPoll = false;
    code = Handle(h, buffer, n, from, out, &endPoll);
    // Returns past FinishPoll, so no time-out check runs in this call.
    if (endPoll) return code;
  }
  return FinishPoll(code, out);
}

int CNetIPClient::OnTimeouts(NetPollOut* out) {
  Log("\nNet: CheckTimeouts == true ; Netstate == %d", netState_);
  // Tested before connected_, so a time-out during a takeover is reported as 9 and never as a lost
  // server. Of the rest, 6 means no connection had been made and 2 that an existing one was lost.
  if (netState_ == NETSTATE_TAKEOVER) return 9;
  if (!connected_) return 6;
  Log("\nNet: Connection lost!");
  takeoverAllowed_ = 1;
  out->slot = kNetServerSlot;
  CopyName(kNetServerSlot, out);
  RaisePlayerState(kNetServerSlot, 0);
  RaiseEvent(4, kNetServerSlot);
  return 2;
}

// Returns the event code for Poll, where 0 keeps the loop reading. Data yields 0 as well: it waits
// in the receive queue until TakeMessage fetches it.
int CNetIPClient::Handle(const NetHeader& h, const uint8_t* raw, int size, const pnet::Address& from,
                         NetPollOut* out, bool* endPoll) {
  const uint8_t* data = raw + kNetHeaderSize;
  switch (h.kind) {
    case NETMSG_CONNACK:
      return OnConnAck(h, data, out);
    case NETMSG_CONNREF:
      return OnConnRef(h, data, out);
    case NETMSG_DATA:
    case NETMSG_ROOMDATA:
      OnData(h, data);
      return 0;
    case NETMSG_ACK:
      OnAck(h);
      return 0;
    case NETMSG_DISCONNECT:
      return OnDisconnect(h, data, out);
    case NETMSG_SERVERLEFT:
      return OnServerLeft(h, out);
    case NETMSG_SESSIONINFO:
      OnSessionInfo(h, data);
      return 0;
    case NETMSG_READY: {
      const int code = OnReady(h);
      *endPoll = code == 8;
      return code;
    }
    case NETMSG_PING:
      OnPing(h, from);
      return 0;
    case NETMSG_FORCECON:
      OnForceConnect(h, data, from);
      return 0;
    case NETMSG_VOICE:
      // The callback gets the whole datagram, header included, unlike the handlers that take data.
      if (Callbacks().CB_VoiceData) Callbacks().CB_VoiceData(raw, size);
      return 0;
    case NETMSG_DUMMY:
      OnDummy(h, data);
      return 0;
    default:
      Tell(from, "\nNet: Datagram of kind %u from %s ignored", unsigned(h.kind), Describe(from).c_str());
      return 0;
  }
}

int CNetIPClient::QueueReceived(const NetHeader& header, const uint8_t* data) {
  return InsertReceived(header, data, false) > 0 ? 1 : 0;
}

// With deliveredUpTo_ at 5, id 5 is only acknowledged again, since the first acknowledgement may
// have been lost, while id 7 is filed and waits for 6.
void CNetIPClient::OnData(const NetHeader& h, const uint8_t* data) {
  const bool newer = h.id > deliveredUpTo_;
  const int filed = newer ? InsertReceived(h, data, false) : 0;
  if (filed < 0) return;  // no room: unacknowledged, so it comes again
  // Data is answered under the session id, room data under the own slot.
  Acknowledge(h, h.kind == NETMSG_DATA ? previousId_ : ownSlot_);
  if (filed == 0)
    Tell(serverAddress_,
         "\nNet: Datagram ID == %d from player %d received before: acknowledged, not delivered again", int(h.id),
         int(h.sender));
}

int CNetIPClient::TakeMessage(uint8_t* buffer, int capacity, int* sender) {
  if (!HasMessage()) return -1;
  ReceivedDatagram r = std::move(receiveQueue_.front());
  receiveQueue_.pop_front();
  // The message counts as delivered before the buffer is checked, so one that does not fit is lost
  // instead of blocking those behind it. -1 therefore means either none ready or one dropped, and
  // 0 is a valid empty message.
  deliveredUpTo_ = r.header.id;
  const int length = int(r.data.size());
  if (!buffer || length > capacity) {
    Log("\nNet: Message of %d bytes dropped: the buffer holds %d", length, capacity);
    return -1;
  }
  if (length) std::memcpy(buffer, r.data.data(), size_t(length));
  if (sender) *sender = r.header.sender;
  return length;
}

bool CNetIPClient::HasMessage() {
  while (!receiveQueue_.empty() && receiveQueue_.front().header.id <= deliveredUpTo_) receiveQueue_.pop_front();
  // Only the direct successor may be delivered: with deliveredUpTo_ at 4 and 6, 7 queued there is
  // no message until 5 arrives.
  return !receiveQueue_.empty() && receiveQueue_.front().header.id == deliveredUpTo_ + 1;
}

// A bad argument returns before an id is used up, because a gap would hold up a receiver that
// delivers strictly in sequence. Past that check, -1 means the first send failed but the data is
// queued, so calling again would send it twice.
int CNetIPClient::SendData(const uint8_t* data, int length, int destination) {
  if (!connected_ || length < 0 || length > kNetMaxData || (length && !data)) return -1;
  return SendReliable(NETMSG_DATA, destination, ownSlot_, nextId_++, data, length);
}

int CNetIPClient::SendRoomData(const uint8_t* data, int length, int destination) {
  if (!connected_ || length < 0 || length > kNetMaxData || (length && !data)) return -1;
  // Room data counts its own ids, apart from those of SendData.
  return SendReliable(NETMSG_ROOMDATA, destination, ownSlot_, nextRoomId_++, data, length);
}

// Only asks to leave: connected_ stays true and the sockets stay open, so polling can still bring
// the acknowledgement. The fixed id leaves the data numbering untouched.
void CNetIPClient::SendLeave() {
  if (!connected_) return;
  SendReliable(NETMSG_DISCONNECT, kNetServerSlot, ownSlot_, kNetFixedId);
  netState_ = NETSTATE_LEAVING;
}

int CNetIPClient::OnDisconnect(const NetHeader& h, const uint8_t* data, NetPollOut* out) {
  // Acknowledged before it is checked, so that a malformed notice is not sent again and again.
  Acknowledge(h, h.destination);
  if (h.length < 2) {
    Tell(serverAddress_, "\nNet: NETMSG_DISCONNECT refused: %d data bytes", int(h.length));
    return 0;
  }
  const int slot = data[0], flag = data[1];
  if (slot >= kNetClientSlots) {
    Tell(serverAddress_, "\nNet: NETMSG_DISCONNECT refused: no player slot %d", slot);
    return 0;
  }
  NetPeerEntry& peer = session_.peers[slot];
  // A resent notice finds the entry already cleared and ends here, so a player's leaving is not
  // reported twice.
  if (!peer.ip) return 0;
  // servCrOrder_ drops by one when somebody ahead in the order leaves: at 3, the loss of order 1
  // makes it 2, while the loss of order 4 changes nothing.
  if (peer.order >= 0 && peer.order < servCrOrder_) {
    --servCrOrder_;
    session_.creationOrder = servCrOrder_;
  }
  // Saved because the next line clears the entry and the name report still needs the address. The
  // name itself stays in names_, so CopyName and NameOf can still find it.
  const uint32_t ip = peer.ip;
  peer = NetPeerEntry();
  out->slot = slot;
  CopyName(slot, out);
  if (session_.roomPhase) {
    ReportPlayerName(NameOf(slot), slot + 1, ip, true);
    Log("\nNet: Call CB_PlayerName:ID == %d , Remove == true", slot + 1);
  } else {
    RaisePlayerState(slot, flag);
    RaiseEvent(5, slot);
  }
  Log("\nNet: Receive disconnect message from player %d", slot);
  return 1;
}

int CNetIPClient::OnServerLeft(const NetHeader& h, NetPollOut* out) {
  Acknowledge(h, h.destination);
  Log("\nNet: Server player left the game!");
  bool listed = false;
  for (int id : session_.netIds) listed |= id == kNetServerSlot;
  // If no entry of netIds holds the server's slot, the notice is acknowledged but causes no event
  // and allows no takeover.
  if (!listed) return 0;
  out->slot = kNetServerSlot;
  CopyName(kNetServerSlot, out);
  takeoverAllowed_ = 1;
  if (!session_.roomPhase) RaisePlayerState(kNetServerSlot, 1);
  RaiseEvent(5, kNetServerSlot);
  return 7;
}

// Slots outside the client range, the server's among them, are ignored. For the own slot the peer
// entry is cleared but the name stays.
void CNetIPClient::ClearPlayer(int slot) {
  if (slot < 0 || slot >= kNetClientSlots) return;
  session_.peers[slot] = NetPeerEntry();
  if (slot != ownSlot_) names_[slot].clear();
}

// Reuses an open game socket, else opens one on the game port itself, where Connect passes 0. The
// datagram is sent once and not queued; the answer is read by Poll.
int CNetIPClient::SendDummy(uint32_t ip) {
  if (gameSocket_ < 0) {
    gameSocket_ = stack_.Open(kNetGamePort);
    if (gameSocket_ < 0) {
      Log("\nOpenSocket fail in SendDummy() !\n");
      return 0;
    }
  }
  const uint8_t data[4] = {};
  NetHeader h;
  h.kind = NETMSG_DUMMY;
  h.destination = kNetServerSlot;
  h.sender = -1;
  h.length = 4;
  dummyTarget_ = ip;
  return SendOnSocket(gameSocket_, data, h, pnet::Address{ip, kNetGamePort}) > 0 ? 1 : 0;
}

void CNetIPClient::OnDummy(const NetHeader& h, const uint8_t* data) {
  // Cleared first, so any answer that gets here ends the exchange, even one too short to use.
  dummyTarget_ = 0;
  if (h.length < 4) return;
  const uint32_t address = GetNetIp(data);
  if (!Callbacks().CB_Dummy || !address) return;
  Log("\nNET: Call CB_Dummy");
  Callbacks().CB_Dummy(NetDummyRecord{pnet::NetToHost(address)});
  // Closed only after a usable address was handed on; this also ends the read loop of the Poll
  // that called.
  CloseGameSocket();
}
