// The session driver's frame: the transport's events as game events, the host change when the
// server is lost, the voice queues and the linger loop of a session being left.
#include <algorithm>
#include <cstring>

#include "net/CNetDriver.h"

namespace {

// Turns the transport's poll results into game events and keeps the session going around them.
// Update delivers at most one event per call, first from the queue that PollQueued fills, and the
// converter for the side rewrites slots as game ids and updates the session tables. On a client,
// losing an established server leads to HostChange, which builds a new server or a probing client.
// Voice packets take their own path through per-sender queues sorted by id, and LeaveSession
// followed by LingerLoop winds the transport down.
void CopyName(char* to, const std::string& from) {
  if (!to) return;
  const size_t n = std::min(from.size(), size_t(kNetNameBuffer - 1));
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

}  // namespace

void CNetDriver::PollQueued() {
  CNetIPBase* t = Transport();
  if (!t) return;
  char name[kNetNameBuffer] = {};
  PendingEvent p;
  p.out.name = name;
  p.code = t->Poll(&p.out);
  if (p.code == 0) return;
  p.name = name;
  // The pointer leads to a local buffer, so the text is kept as a string and the pointer dropped
  // before the event is queued. The code stays raw until Update converts it, so the tables and the
  // transport object are not changed by the driver in mid-search.
  p.out.name = nullptr;
  pending_.push_back(p);
}

int CNetDriver::Update(NetPollOut* out) {
  const uint32_t now = Now();
  sentStack_.Expire(now);
  recvStack_.Expire(now);
  int code;
  if (!pending_.empty()) {
    // What a poll from inside a search met comes first.
    char* buffer = out->name;
    PendingEvent p = pending_.front();
    pending_.pop_front();
    *out = p.out;
    // The queued event holds a null name pointer, so the caller's own buffer is put back before
    // the name is copied into it.
    out->name = buffer;
    CopyName(buffer, p.name);
    code = p.code;
  } else {
    if (isServer_ && !server_) {
      Log("\nNDRV: Crash !!! pServer not created but called !!!");
      return 0;
    }
    if (!isServer_ && !client_) {
      Log("\nNDRV: Crash !!! pClient not created but called !!!");
      return 0;
    }
    code = Transport()->Poll(out);
  }
  if (code == 0) return 0;
  return isServer_ ? ConvertServerEvent(code, out) : ConvertClientEvent(code, out);
}

// Frees only the net slot; gameIds[i] is left, so the caller can still tell which player was lost.
int CNetDriver::ReleaseIndexOfSlot(int slot) {
  if (slot < 0) return -1;
  for (int i = 0; i < kGameIds; ++i)
    if (session_.netIds[i] == slot) {
      session_.netIds[i] = -1;
      return i;
    }
  return -1;
}

int CNetDriver::ConvertServerEvent(int code, NetPollOut* out) {
  const int slot = out->slot;
  // Translated before the cases run, because they free the slot and a table lookup would then
  // fail. They work on the raw slot saved above.
  if (code != NDRV_REFUSED) out->slot = SlotToGame(slot);
  switch (code) {
    case NDRV_PLAYER_LEFT:
      return ReleaseIndexOfSlot(slot) < 0 ? NDRV_NONE : NDRV_PLAYER_LEFT;
    case NDRV_CONNECTION_LOST: {
      if (!established_) return NDRV_LOST_UNESTABLISHED;
      for (int& id : lostPlayers_) id = -1;
      int n = 0;
      for (int k = 0; k < MAXPLAYERS; ++k) {
        const int s = out->lost[k];
        if (s < 0) continue;  // a lost slot without a name leaves a gap
        const int i = ReleaseIndexOfSlot(s);
        // One slot that no index holds must not hide the players lost after it.
        if (i < 0) {
          Log("\nNDRV: Update: lost player %d is not in the session tables", s);
          continue;
        }
        // Packed without gaps: lost slots 3, -1, 5 that stand for game ids 4 and 6 give 4, 6 and
        // then -1.
        lostPlayers_[n++] = session_.gameIds[i];
      }
      for (int k = 0; k < MAXPLAYERS; ++k) out->lost[k] = lostPlayers_[k];
      return NDRV_CONNECTION_LOST;
    }
    case NDRV_ESTABLISHED:
      if (shiftGameIds_) ShiftGameIds();
      established_ = true;
      print();
      return NDRV_ESTABLISHED;
    default:
      return code;
  }
}

int CNetDriver::ConvertClientEvent(int code, NetPollOut* out) {
  const int slot = out->slot;
  if (code != NDRV_REFUSED) out->slot = SlotToGame(slot);
  switch (code) {
    case NDRV_PLAYER_LEFT:
      return ReleaseIndexOfSlot(slot) < 0 ? NDRV_NONE : NDRV_PLAYER_LEFT;
    case NDRV_CONNECTED:
      // The raw slot gives this client its own remainder in steps of 8. A counter already running
      // goes on, as after a host change.
      if (safeId_ == -1) safeId_ = slot;
      Log("\nSafeID = %d", safeId_);
      isConnected_ = true;
      return NDRV_CONNECTED;
    case NDRV_ESTABLISHED:
      if (serverGameId_ != -1) previousServerGameId_ = serverGameId_;
      serverGameId_ = GameIdOfNet(kNetServerSlot);
      if (shiftGameIds_) ShiftGameIds();
      established_ = true;
      print();
      return NDRV_ESTABLISHED;
    case 9:  // take over: no better candidate answered
      client_->SetServCrOrder(1);
      [[fallthrough]];
    case NDRV_SERVER_LEFT:
      if (client_->GetNetState() != NETSTATE_CONNESTABLISHED && client_->GetNetState() != NETSTATE_TAKEOVER)
        return NDRV_SERVER_LEFT;
      return HostChange(code);
    case NDRV_CONNECTION_LOST:
      return HostChange(code);
    default:
      return code;
  }
}

// Replaces the transport after the server is lost: the client with order 1 becomes the server, the
// others go on as probing clients. The rings and the SafeID counter are kept, so a repeat from
// before the change is still recognized while its entry lasts.
int CNetDriver::HostChange(int code) {
  if (code != 9)
    for (int& id : session_.netIds)
      if (id == kNetServerSlot) {
        id = -1;
        break;
      }
  if (session_.roomPhase) return NDRV_SERVER_LEFT;
  if (!established_) return NDRV_LOST_UNESTABLISHED;
  // These are read first because DestroyTransport frees the client they come from.
  const std::string name = client_->PlayerName();
  const uint8_t tag = client_->SessionTag();
  const int order = client_->ServCrOrder();
  const int sessionId = client_->PreviousId();
  const int count = client_->GetPlayerCount();
  Log("\nNDRV: pCLient->ServCrOrder == %d", order);
  DestroyTransport();
  if (order == 1) {
    if (session_.callbacks.CB_Event) session_.callbacks.CB_Event(NetEventRecord{1, -1});
    server_ = std::make_unique<CNetIPServer>(session_);
    ApplySettings(server_.get());
    server_->SetPlayerName(name.c_str());
    server_->SetSessionTag(tag);
    isListening_ = server_->Listen() != 0;
    Log("\nNDRV: New server listening!\n");
    server_->SetPlayerCount(count - 1);
    server_->SetPreviousId(sessionId);
    server_->SendForceConnect();
    server_->WaitForReconnects();
    // From here Update converts events as a server. The own player keeps its entry in the tables,
    // so its game id becomes the server's.
    isServer_ = 1;
    previousServerGameId_ = serverGameId_;
    serverGameId_ = GameIdOfNet(sessionId);
    session_.roomPhase = false;
    return NDRV_NEW_SERVER;
  }
  client_ = std::make_unique<CNetIPClient>(session_);
  client_->SetNetState(NETSTATE_PROBING);
  client_->SetPreviousId(sessionId);
  client_->SetTimeUnit(timeUnit_);
  client_->SetJoinCredentials(join_[0], join_[1], join_[2]);
  Log("\nNDRV: Create new client !");
  client_->OnServerDown();
  // The remaining clients move up one place: order 2 becomes 1, so that client takes over if the
  // next server is lost too.
  client_->SetServCrOrder(order - 1);
  client_->SetPlayerCount(count - 1);
  client_->SetPlayerName(name.c_str());
  client_->SetSessionTag(tag);
  session_.roomPhase = false;
  return NDRV_CONNECTION_LOST;
}

int CNetDriver::SendVoiceData(const uint8_t* data, int gameId, int length) {
  if (!data || length < 0 || length > kMaxVoiceFrame) return -1;
  const int slot = NetIdOfGame(gameId);
  if (slot < 0 || slot >= kGameIds) return -1;
  NetHeader h;
  h.kind = NETMSG_VOICE;
  h.destination = slot;
  // Ids count up from 0 separately for each destination slot; the receiving queue sorts by them.
  h.id = voiceSendId_[slot]++;
  h.length = uint16_t(length);
  h.checksum = 0;
  if (server_) {
    h.sender = kNetServerSlot;
    return server_->SendRaw(data, h, nullptr);
  }
  if (client_) {
    // Every client's voice goes to the server, which mixes it for the listeners.
    h.sender = client_->PreviousId();
    return client_->SendRaw(data, h, nullptr);
  }
  return -1;
}

void CNetDriver::ReceiveVoiceData(const uint8_t* datagram, int size) {
  Log("\nNDRV: Time = %d", int(Now()));
  if (!datagram || size < kNetHeaderSize) return;
  const NetHeader h = ReadNetHeader(datagram);
  // The sender indexes the queues and the length sets how much is copied, so both are checked
  // first, the length also against the bytes that really came.
  if (h.sender < 0 || h.sender >= kGameIds || h.length > kMaxVoiceFrame || kNetHeaderSize + int(h.length) > size) {
    Log("\nNDRV: voice packet refused: sender %d, length %d, datagram %d bytes", int(h.sender), int(h.length), size);
    return;
  }
  const int s = h.sender;
  std::lock_guard<std::mutex> lock(voiceMutex_);
  // Once packet 12 has been taken, ids up to 12 are too late and are dropped. -1 means none was
  // taken yet; the 64-bit type keeps it apart from every 32-bit id.
  if (voicePlayedUpTo_[s] != -1 && int64_t(h.id) <= voicePlayedUpTo_[s]) {
    Log("\nNDRV: Recv voice chat msg and remove it (ID == %d)", int(h.id));
    return;
  }
  std::deque<VoicePacket>& q = voiceQueue_[s];
  // Finds the first id not below the new one, so 6 goes between 5 and 7 and the front keeps the
  // lowest id.
  auto at = std::lower_bound(q.begin(), q.end(), h.id, [](const VoicePacket& p, uint32_t id) { return p.id < id; });
  if (at != q.end() && at->id == h.id) return;
  if (q.size() >= kVoiceQueueLimit) {
    Log("\nNDRV: voice queue of player %d is full; packet %d dropped", s, int(h.id));
    return;
  }
  VoicePacket p;
  p.id = h.id;
  p.data.assign(datagram + kNetHeaderSize, datagram + kNetHeaderSize + h.length);
  q.insert(at, std::move(p));
  Log("\nNDRV: Recv voice chat msg : id == %d, from == %d,data size == %d", int(h.id), s, int(h.length));
}

bool CNetDriver::VoiceFrontSize(int slot, size_t* size) const {
  if (slot < 0 || slot >= kGameIds || voiceQueue_[slot].empty()) return false;
  if (size) *size = voiceQueue_[slot].front().data.size();
  return true;
}

size_t CNetDriver::VoiceQueued(int slot) const {
  return slot >= 0 && slot < kGameIds ? voiceQueue_[slot].size() : 0;
}

// Does not wait for gaps: with 5 and 7 queued, 7 follows 5, and a 6 arriving after that is
// refused.
bool CNetDriver::TakeVoicePacket(int slot, VoicePacket* out) {
  if (slot < 0 || slot >= kGameIds || voiceQueue_[slot].empty()) return false;
  *out = std::move(voiceQueue_[slot].front());
  voiceQueue_[slot].pop_front();
  voicePlayedUpTo_[slot] = out->id;
  return true;
}

void CNetDriver::LeaveSession() {
  if (server_ && isListening_) {
    server_->SendServerLeft();
    leaving_ = true;
  } else if (client_ && isConnected_) {
    client_->SendLeave();
    leaving_ = true;
  }
}

void CNetDriver::LingerLoop() {
  const uint32_t now = Now();
  if (lingerStart_ < 0) {
    lingerStart_ = now;
    Log("\nNDRV: Start linger loop (time == %d)", int(now));
  }
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps. With the
  // default unit of 1000 the loop lasts 10000 ticks.
  if (now - uint32_t(lingerStart_) < uint32_t(timeUnit_) * 10u) {
    // Acknowledgements still go out and the leave notice is still resent.
    if (CNetIPBase* t = Transport()) {
      char name[kNetNameBuffer];
      NetPollOut o;
      o.name = name;
      t->Poll(&o);
      // Set after each poll, so a different state left by the poll does not last. The event the
      // poll returned is ignored.
      t->SetNetState(NETSTATE_LEAVING);
    }
    return;
  }
  // Also clears leaving_, which ends the loop for a caller that tests IsLeaving.
  DestroyTransport();
  Log("\nNDRV: Shut down (time == %d)!", int(now));
}
