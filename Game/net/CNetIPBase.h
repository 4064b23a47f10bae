#pragma once
// The session transport over UDP, the part both sides share: the resend queue of acknowledged
// datagrams, the receive queue kept in id order, the session-forming tables, names, pings and the
// checks every received datagram passes before anything reads its data. One side runs the server
// (CNetIPServer), every other player a client (CNetIPClient); traffic is star-shaped through the
// server. The session driver owns one transport object at a time and polls it once per frame.
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "net/NetDatagram.h"
#include "net/NetSession.h"
#include "net/NetStrangers.h"
#include "platform/net/NetAddress.h"

namespace pnet {
class Stack;
}

struct NetPingRecord {
  int32_t id = -1;
  int32_t kind = 0;
  int32_t lastRoundTrip = 0;  // ms
  int32_t count = 0;
  uint32_t sendTick = 0;
  uint8_t pending = 0;
};

// A server found by a scan (client).
struct NetFoundServer {
  char name[kNetNameBuffer];
  uint32_t ip;  // network byte order
  int32_t clients;
};

// What Poll reports besides its code: out[0] the slot concerned, out[1] the caller's buffer that
// receives the name of a player that left, out[2..8] the lost slots (server, code 2).
struct NetPollOut {
  int32_t slot = -1;
  char* name = nullptr;  // kNetNameBuffer bytes, or null
  int32_t lost[7];
  NetPollOut() { Clear(); }
  void Clear() {
    slot = -1;
    for (int32_t& l : lost) l = -1;
  }
};

class CNetIPBase {
 public:
  explicit CNetIPBase(NetSession& session);
  virtual ~CNetIPBase();
  CNetIPBase(const CNetIPBase&) = delete;
  CNetIPBase& operator=(const CNetIPBase&) = delete;

  virtual int IsServer() const = 0;
  // Files a received data datagram in the receive queue: 0 for a duplicate, else 1.
  virtual int QueueReceived(const NetHeader& header, const uint8_t* data) = 0;
  // Sends header and data (null address: to the destination slot's stored address on the server,
  // to the server on a client). The bytes sent, or -1.
  virtual int SendRaw(const uint8_t* data, NetHeader header, const pnet::Address* address) = 0;
  // SendRaw to the game port of ip.
  int SendRawTo(const uint8_t* data, NetHeader header, uint32_t ip);
  // One datagram from the game socket into a kNetMaxDatagram buffer: its size, -1 when none is
  // waiting, -2 when one was refused (logged).
  virtual int RecvRaw(uint8_t* buffer, pnet::Address* from) = 0;
  // Handles everything that arrived, runs the time-out check, and returns one event code.
  virtual int Poll(NetPollOut* out) = 0;

  int GetNetState() const { return netState_; }
  void SetNetState(int state) { netState_ = state; }
  int GetPlayerCount() const { return playerCount_; }
  void SetPlayerCount(int n);
  int TimeUnit() const { return timeUnit_; }
  void SetTimeUnit(int ms) { timeUnit_ = ms > 0 ? ms : 1; }
  uint8_t SessionTag() const { return tag_; }
  void SetSessionTag(uint8_t tag) { tag_ = tag; }
  const char* PlayerName() const { return ownName_.c_str(); }
  void SetPlayerName(const char* name);
  // The name of a slot (7: the server's player); null when none is known.
  const char* NameOf(int slot) const;
  int OwnSlot() const { return ownSlot_; }
  // The own id of the previous session (-1 none): the server's before a host change, a client's
  // session id.
  int PreviousId() const { return previousId_; }
  void SetPreviousId(int id) { previousId_ = id; }
  bool IsActive() const { return active_; }
  // Every last-heard tick to now (after a long load, so that no peer times out).
  void ResetHeardTimes();
  const NetPingRecord& Ping(int slot) const { return pings_[slot & 7]; }
  // Whether the resend queue still holds a NETMSG_DATA.
  bool HasPendingData() const;
  // Whether the resend queue still holds a datagram to that destination.
  bool HasQueuedFor(int destination) const;
  size_t ResendQueueSize() const { return resendQueue_.size(); }
  size_t ReceiveQueueSize() const { return receiveQueue_.size(); }
  NetSession& Session() { return session_; }
  // Datagrams from outside the session refused so far.
  uint64_t StrangersRefused() const { return strangers_.Total(); }
  // Refusals of datagrams from participants' addresses counted without a line of their own.
  uint64_t RefusalsUntold() const { return strangers_.Untold(); }

 protected:
  struct QueuedDatagram {
    NetHeader header;
    std::vector<uint8_t> data;
    uint32_t lastSend = 0;
    int count = 1;
    // Probes and FORCECON go to a peer's address, not to a slot of this session.
    bool direct = false;
    pnet::Address target;
  };
  struct ReceivedDatagram {
    NetHeader header;
    std::vector<uint8_t> data;
  };
  // A sender with this many datagrams waiting gets no more queued (nor acknowledged), so that no
  // peer can fill the memory; it resends once the queue has moved on.
  static constexpr size_t kReceiveQueueLimit = 2048;

  uint32_t Now() const;
  uint32_t Units(int n) const { return uint32_t(timeUnit_) * uint32_t(n); }
  // True when at least `span` lies between then and now (ticks wrap; compared unsigned).
  bool Elapsed(uint32_t then, uint32_t span) const { return Now() - then >= span; }
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  NetCallbacks& Callbacks() { return session_.callbacks; }
  const char* SideName() const { return IsServer() ? "CNetIPServer" : "CNetIPClient"; }

  // Writes the header (with the own tag) and data into one datagram and sends it on a socket.
  int SendOnSocket(int socket, const uint8_t* data, NetHeader h, const pnet::Address& to);
  // Receives and checks one datagram (size, length, checksum): its size, -1 none, -2 refused.
  // Gated: a datagram that Gate does not let in is refused first and only counted.
  int ReceiveOnSocket(int socket, uint8_t* buffer, pnet::Address* from, bool gated);
  // What becomes of a datagram before anything but its kind is read: let in; refused as a
  // stranger's (not from a participant's whole address, or a request too short to answer);
  // or, from a participant's address, a request too short to answer.
  enum class GateResult { In, Stranger, Unanswered };
  // The gate for a datagram of n received bytes (n < 0: cut).
  virtual GateResult Gate(const uint8_t* bytes, int n, const pnet::Address& from) = 0;
  // The line of a datagram that anybody may send, as it got past the gate (a refused one from a
  // participant's address, or a request that any address may make): written while this second's
  // few lines are not used up, else counted by address and told in the once-a-second report.
  void Tell(const pnet::Address& from, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The kind word of received bytes; none that exists when there are fewer than four.
  static uint32_t KindOf(const uint8_t* bytes, int n);
  // Appends an acknowledged datagram to the resend queue; sets its checksum.
  QueuedDatagram& Enqueue(NetHeader* h, const uint8_t* data, const pnet::Address* direct);
  // A datagram kept for resending until it is acknowledged, and sent now (to the direct address,
  // else as SendRaw sends): the bytes sent, or -1.
  int SendReliable(uint32_t kind, int destination, int sender, uint32_t id, const uint8_t* data = nullptr,
                   int length = 0, const pnet::Address* direct = nullptr);
  bool RemoveQueued(uint32_t id, int destination, uint32_t kind);
  void DropQueuedFor(int destination);
  // Files a datagram in id order: 1; 0 when one with the same id (and, with bySender, the same
  // sender) is queued; -1 when the sender's share of the queue is full.
  int InsertReceived(const NetHeader& h, const uint8_t* data, bool bySender);

  void StartPing(int slot, int id, int kind);
  void UpdatePing(int slot, int id, int kind);
  virtual bool PingAllowed(int slot, bool completing) const = 0;

  // An event that could not be reported by the Poll that found it comes first at the next one.
  void Defer(int code, const NetPollOut& out);
  bool TakeDeferred(NetPollOut* out, int* code);
  // True when a slot timed out or a resend gave up; OnTimeouts says what that means.
  virtual bool CheckTimeouts() = 0;
  virtual int OnTimeouts(NetPollOut* out) = 0;
  // The end of a Poll whose datagrams reported code: the time-out check's event is the result
  // when they reported nothing, else it follows at the next Poll.
  int FinishPoll(int code, NetPollOut* out);
  // The acknowledgement of a datagram, sent in the sender's name (a slot, or kNetEveryone for a
  // broadcast).
  static NetHeader AckOf(const NetHeader& h, int sender);

  void ReportPlayerName(const char* name, int id, uint32_t ip, bool remove);
  void RaiseEvent(int code, int slot);
  void RaisePlayerState(int slot, int flag);
  void CopyName(int slot, NetPollOut* out) const;
  bool Warn(int slot);  // true when the last connection warning of the slot lies 20 units back

  int CountMarks() const;
  void ClearBarrier();
  void AllocateIdTable();
  // Reports the previous participants that found no new slot, then rewrites the session tables
  // from the id table (fresh: the tables were empty).
  void RewriteSessionTables(bool fresh);
  void LogTubeSegments(bool sending, const uint8_t* data, int length, int destination);
  // The datagram's fields for the log lines of refusals.
  static std::string Describe(const pnet::Address& from);

  NetSession& session_;
  pnet::Stack& stack_;
  std::list<QueuedDatagram> resendQueue_;
  std::list<ReceivedDatagram> receiveQueue_;
  int idTable_[8];
  bool idTableAllocated_ = false;
  uint8_t barrierMarks_[8] = {};
  bool barrierActive_ = false;
  int playerCount_ = 8;
  bool active_ = false;
  int netState_ = 0;
  int previousId_ = -1;
  int ownSlot_ = -1;
  int timeUnit_ = 1000;
  std::string ownName_;
  std::string names_[8];
  uint8_t tag_ = 0;
  NetPingRecord pings_[8];
  uint32_t lastHeard_[8] = {};
  uint32_t lastWarning_[8] = {};
  bool warned_[8] = {};
  bool socketsStarted_ = false;
  std::string hostName_;
  uint32_t localIp_ = 0;
  struct DeferredEvent {
    int code;
    NetPollOut out;
    std::string name;
  };
  std::deque<DeferredEvent> deferred_;
  NetStrangers strangers_;
};
