/*
 * Shared plumbing beneath both transport sides: it frames, checks, queues and times datagrams,
 * while the derived class supplies the gate, the address to send to and the meaning of a time-out.
 * A reliable send is stored in the resend queue first and then goes out through the side's
 * SendRaw. Incoming bytes pass ReceiveOnSocket, and InsertReceived files accepted data in id
 * order. The client's Poll starts with TakeDeferred and ends with FinishPoll, which keeps a
 * time-out event for the next call when another event is already being returned.
 */
#include "net/CNetIPBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/net/NetStack.h"
#include "services/CLogManager.h"

CNetIPBase::CNetIPBase(NetSession& session) : session_(session), stack_(session.stack) {
  session_.roomPhase = true;
  for (int& id : idTable_) id = -1;
  stack_.Startup();
  socketsStarted_ = true;
  hostName_ = pnet::HostName();
  localIp_ = stack_.LocalIp();
}

CNetIPBase::~CNetIPBase() {
  // The client's Shutdown cleans up and clears the flag before this destructor runs, so one
  // Startup is not answered by two Cleanups.
  if (socketsStarted_) stack_.Cleanup();
}

uint32_t CNetIPBase::Now() const { return stack_.Ticks(); }

void CNetIPBase::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  session_.LogV(format, args);
  va_end(args);
}

std::string CNetIPBase::Describe(const pnet::Address& from) {
  return pnet::IpText(from.ip) + ":" + std::to_string(from.port);
}

// Clamps to 1..8: 0 becomes 1 and 12 becomes 8.
void CNetIPBase::SetPlayerCount(int n) { playerCount_ = n < 1 ? 1 : n > 8 ? 8 : n; }

void CNetIPBase::SetPlayerName(const char* name) {
  ownName_ = name ? CleanNetName(reinterpret_cast<const uint8_t*>(name), std::strlen(name)) : std::string();
}

// The own slot is answered from ownName_, which may be an empty string but not null; another slot
// without a name gives null. The pointer leads into the stored string, so it is good only until
// that name changes.
const char* CNetIPBase::NameOf(int slot) const {
  if (slot < 0 || slot > 7) return nullptr;
  if (slot == ownSlot_) return ownName_.c_str();
  return names_[slot].empty() ? nullptr : names_[slot].c_str();
}

void CNetIPBase::ResetHeardTimes() {
  const uint32_t now = Now();
  for (uint32_t& t : lastHeard_) t = now;
}

bool CNetIPBase::HasPendingData() const {
  for (const QueuedDatagram& q : resendQueue_)
    if (q.header.kind == NETMSG_DATA) return true;
  return false;
}

bool CNetIPBase::HasQueuedFor(int destination) const {
  for (const QueuedDatagram& q : resendQueue_)
    if (q.header.destination == destination) return true;
  return false;
}

// The header is a copy, so the tag set here does not reach the caller. A checksum of 0 skips the
// comparison; any other value, such as the one Enqueue sets, must match the data or nothing is
// sent.
int CNetIPBase::SendOnSocket(int socket, const uint8_t* data, NetHeader h, const pnet::Address& to) {
  if (h.length > kNetMaxData || (h.length && !data)) return -1;
  h.tag = tag_;
  const uint16_t sum = NetChecksum(h.length ? data : nullptr, h.length);
  if (h.checksum != 0 && h.checksum != sum) {
    Log("\nNet: ERROR !!! Checksums do not match !!! (%s::SendRaw)", SideName());
    return -1;
  }
  uint8_t bytes[kNetMaxDatagram];
  WriteNetHeader(h, bytes);
  if (h.length) std::memcpy(bytes + kNetHeaderSize, data, h.length);
  const int n = stack_.SendTo(socket, bytes, kNetHeaderSize + h.length, to);
  return n < 0 ? -1 : n;
}

int CNetIPBase::SendRawTo(const uint8_t* data, NetHeader header, uint32_t ip) {
  const pnet::Address to{ip, kNetGamePort};
  return SendRaw(data, header, &to);
}

int CNetIPBase::ReceiveOnSocket(int socket, uint8_t* buffer, pnet::Address* from, bool gated) {
  if (socket < 0) return -1;
  const int n = stack_.RecvFrom(socket, buffer, kNetMaxDatagram, from);
  // -1 is kept for an empty socket and -2 for a refused datagram, because the client's read loops
  // stop at the first and go on after the second.
  if (n == pnet::kRecvNone) return -1;
  // Nothing of a stranger's datagram is read beyond its kind, and it is told only in the count.
  if (gated) {
    // The gate is asked before the oversize test, so that even an overlong datagram from a
    // stranger writes no line of its own.
    switch (Gate(buffer, n, *from)) {
      case GateResult::In:
        break;
      case GateResult::Stranger:
        strangers_.Refused(from->ip);
        return -2;
      case GateResult::Unanswered:
        strangers_.Unanswered(*from);
        return -2;
    }
  }
  // A participant's address may still send a flood of bad datagrams: their lines are few a second.
  if (n == pnet::kRecvOversized) {
    Tell(*from, "\nNet: Datagram from %s refused: longer than %d bytes", Describe(*from).c_str(), kNetMaxDatagram);
    return -2;
  }
  NetHeader h;
  switch (CheckNetDatagram(buffer, n, &h)) {
    case NetDatagramFault::None:
      return n;
    case NetDatagramFault::Oversized:
      Tell(*from, "\nNet: Datagram from %s refused: longer than %d bytes", Describe(*from).c_str(), kNetMaxDatagram);
      break;
    case NetDatagramFault::Short:
      Tell(*from, "\nNet: Datagram from %s refused: %d bytes, shorter than a header", Describe(*from).c_str(), n);
      break;
    case NetDatagramFault::TooLong:
      Tell(*from, "\nNet: Datagram from %s refused: data length %d above %d", Describe(*from).c_str(),
           int(h.length), kNetMaxData);
      break;
    case NetDatagramFault::LengthMismatch:
      Tell(*from, "\nNet: Datagram from %s refused: data length %d but %d bytes received", Describe(*from).c_str(),
           int(h.length), n - kNetHeaderSize);
      break;
    case NetDatagramFault::Checksum:
      Tell(*from, "\nNet: ERROR !!! Checksums do not match !!! (%s::RecvRaw)", SideName());
      break;
  }
  return -2;
}

void CNetIPBase::Tell(const pnet::Address& from, const char* format, ...) {
  if (!strangers_.MayTell(from, Now())) return;
  va_list args;
  va_start(args, format);
  session_.LogV(format, args);
  va_end(args);
}

// A cut datagram arrives with a negative n and so gives 0xFFFFFFFF as well, which lands in the
// default case of the client's Gate.
uint32_t CNetIPBase::KindOf(const uint8_t* bytes, int n) { return n >= 4 ? GetNetU32(bytes) : 0xFFFFFFFFu; }

// Tag and checksum are written back through h, so the SendRaw that follows carries the same
// checksum as the stored copy. The data is copied, and lastSend and count already stand for that
// first send, which the caller still has to make.
CNetIPBase::QueuedDatagram& CNetIPBase::Enqueue(NetHeader* h, const uint8_t* data, const pnet::Address* direct) {
  h->tag = tag_;
  h->checksum = NetChecksum(h->length ? data : nullptr, h->length);
  QueuedDatagram q;
  q.header = *h;
  if (h->length) q.data.assign(data, data + h->length);
  q.lastSend = Now();
  q.count = 1;
  if (direct) {
    q.direct = true;
    q.target = *direct;
  }
  resendQueue_.push_back(std::move(q));
  return resendQueue_.back();
}

bool CNetIPBase::RemoveQueued(uint32_t id, int destination, uint32_t kind) {
  for (auto it = resendQueue_.begin(); it != resendQueue_.end(); ++it) {
    // The id alone is not enough: a client numbers data and room data separately, both from 1, so
    // two queued datagrams can share id 1 and differ only in kind.
    if (it->header.id == id && it->header.destination == destination && it->header.kind == kind) {
      resendQueue_.erase(it);
      return true;
    }
  }
  return false;
}

// The datagram is queued before it is sent, so -1 still leaves it waiting for a resend. The length
// is narrowed to 16 bits here; callers check its range first, as the client's SendData does.
int CNetIPBase::SendReliable(uint32_t kind, int destination, int sender, uint32_t id, const uint8_t* data, int length,
                             const pnet::Address* direct) {
  NetHeader h;
  h.kind = kind;
  h.destination = destination;
  h.sender = sender;
  h.id = id;
  h.length = uint16_t(length);
  Enqueue(&h, data, direct);
  return SendRaw(data, h, direct);
}

void CNetIPBase::DropQueuedFor(int destination) {
  resendQueue_.remove_if([destination](const QueuedDatagram& q) { return q.header.destination == destination; });
}

// One pass finds a duplicate, the sender's count and the insert position. With 3, 5, 8 queued, id
// 6 goes before the 8; an equal id from another sender stays ahead of the new one. Without
// bySender the whole queue counts toward the limit.
int CNetIPBase::InsertReceived(const NetHeader& h, const uint8_t* data, bool bySender) {
  auto pos = receiveQueue_.end();
  size_t fromSender = 0;
  for (auto it = receiveQueue_.begin(); it != receiveQueue_.end(); ++it) {
    const bool same = !bySender || it->header.sender == h.sender;
    if (same && it->header.id == h.id) return 0;
    if (same) ++fromSender;
    if (pos == receiveQueue_.end() && it->header.id > h.id) pos = it;
  }
  // Tested after the loop, so a duplicate gives 0 even when the queue is full, and the client can
  // still acknowledge it.
  if (fromSender >= kReceiveQueueLimit) return -1;
  ReceivedDatagram r;
  r.header = h;
  if (h.length) r.data.assign(data, data + h.length);
  receiveQueue_.insert(pos, std::move(r));
  return 1;
}

void CNetIPBase::StartPing(int slot, int id, int kind) {
  if (!PingAllowed(slot, false)) {
    Log("\nNET: Error - trying to ping player with ID == %d", slot);
    return;
  }
  NetPingRecord& p = pings_[slot];
  // One measurement per slot at a time: a later send does not restart the clock, and UpdatePing
  // takes only the reply with the recorded id and kind.
  if (p.pending) return;
  p.id = id;
  p.kind = kind;
  p.sendTick = Now();
  p.pending = 1;
}

void CNetIPBase::UpdatePing(int slot, int id, int kind) {
  if (!PingAllowed(slot, true)) {
    Log("\nNET: Error - UpdatePing called for player %d", slot);
    return;
  }
  NetPingRecord& p = pings_[slot];
  if (!p.pending || p.id != id || p.kind != kind) return;
  // Unsigned subtraction survives a wrap of the ticks: sent at 0xFFFFFFF0 and answered at 0x10
  // gives 32 ms.
  p.lastRoundTrip = int32_t(Now() - p.sendTick);
  ++p.count;
  p.pending = 0;
}

void CNetIPBase::Defer(int code, const NetPollOut& out) {
  DeferredEvent e{code, out, out.name ? std::string(out.name) : std::string()};
  // The pointer may lead to a buffer that is gone by the next Poll, such as the local one in
  // FinishPoll, so only the copied text is kept.
  e.out.name = nullptr;
  deferred_.push_back(std::move(e));
}

NetHeader CNetIPBase::AckOf(const NetHeader& h, int sender) {
  NetHeader a;
  a.kind = NETMSG_ACK;
  a.destination = h.sender;
  a.sender = sender;
  a.id = h.id;
  return a;
}

int CNetIPBase::FinishPoll(int code, NetPollOut* out) {
  if (!CheckTimeouts()) return code;
  if (code == 0) return OnTimeouts(out);
  NetPollOut later;
  char name[kNetNameBuffer] = {};
  later.name = name;
  // Defer takes later by reference, so it sees what OnTimeouts wrote whichever argument is
  // evaluated first.
  Defer(OnTimeouts(&later), later);
  return code;
}

bool CNetIPBase::TakeDeferred(NetPollOut* out, int* code) {
  if (deferred_.empty()) return false;
  DeferredEvent e = std::move(deferred_.front());
  deferred_.pop_front();
  // The stored record holds a null name, so the caller's buffer pointer is saved across the
  // assignment and then filled from the copied text.
  char* buffer = out->name;
  *out = e.out;
  out->name = buffer;
  if (buffer) std::snprintf(buffer, kNetNameBuffer, "%s", e.name.c_str());
  *code = e.code;
  return true;
}

void CNetIPBase::ReportPlayerName(const char* name, int id, uint32_t ip, bool remove) {
  if (!Callbacks().CB_PlayerName) return;
  NetPlayerNameRecord r{};
  r.name = name ? name : "";
  r.id = id;
  std::snprintf(r.ip, sizeof r.ip, "%s", pnet::IpText(ip).c_str());
  r.remove = remove ? 1 : 0;
  Callbacks().CB_PlayerName(r);
}

void CNetIPBase::RaiseEvent(int code, int slot) {
  if (Callbacks().CB_Event) Callbacks().CB_Event(NetEventRecord{code, slot});
}

void CNetIPBase::RaisePlayerState(int slot, int flag) {
  if (Callbacks().CB_PlayerState) Callbacks().CB_PlayerState(NetPlayerStateRecord{uint8_t(slot), uint8_t(flag)});
}

void CNetIPBase::CopyName(int slot, NetPollOut* out) const {
  if (!out->name) return;
  const char* name = NameOf(slot);
  std::snprintf(out->name, kNetNameBuffer, "%s", name ? name : "");
}

bool CNetIPBase::Warn(int slot) {
  const uint32_t now = Now();
  // warned_ lets the first warning through whatever the tick is. With a unit of 1000 ms the next
  // one is refused at 20000 ms and allowed at 20001; a refused call does not move the time.
  if (warned_[slot] && now - lastWarning_[slot] <= Units(20)) return false;
  warned_[slot] = true;
  lastWarning_[slot] = now;
  return true;
}

int CNetIPBase::CountMarks() const {
  int n = 0;
  for (uint8_t m : barrierMarks_) n += m ? 1 : 0;
  return n;
}

void CNetIPBase::ClearBarrier() {
  std::memset(barrierMarks_, 0, sizeof barrierMarks_);
  barrierActive_ = false;
}

void CNetIPBase::AllocateIdTable() {
  for (int& id : idTable_) id = -1;
  idTableAllocated_ = true;
}

// idTable_ is indexed by the previous id and holds the new one. With netIds 7, 0, 1 and
// idTable_[7] = 0, idTable_[0] = 2, idTable_[1] = -1, player 1 is reported as gone and netIds
// becomes 0, 2, -1. Only a fresh table also sets gameIds.
void CNetIPBase::RewriteSessionTables(bool fresh) {
  int old[8];
  // The matching below needs the old ids after netIds is cleared; new values written in place
  // could be mistaken for old ones.
  std::memcpy(old, session_.netIds, sizeof old);
  // Participants of the previous session that found no slot in this one.
  for (int k = 0; k < 8; ++k) {
    const int j = old[k];
    if (j < 0 || j > 7 || idTable_[j] != -1) continue;
    RaisePlayerState(j, 0);
    RaiseEvent(4, j);
  }
  for (int& n : session_.netIds) n = -1;
  for (int j = 0; j < 8; ++j) {
    if (idTable_[j] == -1) continue;
    if (fresh) {
      session_.netIds[j] = session_.gameIds[j] = idTable_[j];
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      if (old[k] == j) {
        session_.netIds[k] = idTable_[j];
        break;
      }
    }
  }
}

void CNetIPBase::LogTubeSegments(bool sending, const uint8_t* data, int length, int destination) {
  if (length < 1 || data[0] != 29) return;
  const char* verb = sending ? "SendRaw" : "RecvRaw";
  if (sending)
    LogGeneral("\nNET: SendRaw: send message : CreateNewTube (data size == %d)  to player = %d", length, destination);
  else
    LogGeneral("\nNET: RecvRaw: receive message : CreateNewTube (data size == %d)", length);
  if (length < 10) return;
  const int count = GetNetU16(data + 8);
  LogGeneral("\nNET: %s: number of segments = %d", verb, count);
  // Only the segments the data holds.
  for (int i = 0; i < count && 12 + (i + 1) * 24 <= length; ++i) {
    const uint8_t* s = data + 12 + i * 24;
    LogGeneral("\nNET: %s: x = %d, y = %d, z = %d, entityID = %08x", verb, int(GetNetU32(s)), int(GetNetU32(s + 4)),
               int(GetNetU32(s + 8)), GetNetU32(s + 20));
  }
}
