#pragma once
// What the session transport and the session driver share for the whole program run, outliving
// every transport object of a host change: the peer table, the session tables, the room-phase
// flag, the callback table, the network stack and where the network log lines go. The game has
// one (theNetSession); a test makes one per simulated peer, so several peers live in one process.
#include <cstdarg>
#include <cstdint>
#include <functional>

#include "net/NetDatagram.h"

namespace pnet {
class Stack;
}

// Records the transport passes to its callbacks.
struct NetPlayerNameRecord {
  const char* name;
  int32_t id;     // slot + 1; 0 the server's own player
  char ip[16];    // "%d.%d.%d.%d"
  uint8_t remove;
};
struct NetEventRecord {
  int32_t code;  // 0 connection problem, 2 forced reconnection, 3 connected, 4 lost, 5 disconnected
  int32_t slot;
};
struct NetPlayerStateRecord {
  uint8_t slot;
  uint8_t flag;
};
struct NetResendRecord {
  int32_t id;
};
struct NetDummyRecord {
  uint32_t address;  // host byte order
};

// Every entry is optional; an empty one is skipped.
struct NetCallbacks {
  std::function<void(const NetPlayerNameRecord&)> CB_PlayerName;
  std::function<void(const NetEventRecord&)> CB_Event;
  std::function<void(const NetPlayerStateRecord&)> CB_PlayerState;
  std::function<void(const uint8_t* datagram, int size)> CB_VoiceData;
  std::function<void(const NetResendRecord*)> CB_Resend;  // the client passes null
  std::function<void(const NetDummyRecord&)> CB_Dummy;
  std::function<int(uint32_t a, uint32_t b, uint32_t c, const char* name)> CB_JoinCheck;  // nonzero accepts
};

// A peer of the session: its address and creation order, by its slot.
struct NetPeerEntry {
  uint32_t ip = 0;  // network byte order; 0 none
  int32_t order = -1;
};

class NetSession {
 public:
  explicit NetSession(pnet::Stack& stack);
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  pnet::Stack& stack;
  NetPeerEntry peers[kNetClientSlots];
  // The session tables: net ids by index and game ids by index, -1 unused.
  int netIds[8];
  int gameIds[8];
  // Set by every construction of a transport object; see CNetIPBase.
  bool roomPhase = true;
  // This program's creation order in the session it was last part of (-1 none): what a client
  // rebuilt after a lost server compares the peers' orders with.
  int creationOrder = -1;
  NetCallbacks callbacks;
  // Where the transport's lines go; unset: the network log channel.
  std::function<void(const char*)> log;

  void ResetIdTable();
  void ClearPeers();
  // The slot whose peer-table address is ip; -1 none.
  int PeerSlotOf(uint32_t ip) const;
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args);
};

// The game's session state, on the default network stack.
NetSession& theNetSession();
