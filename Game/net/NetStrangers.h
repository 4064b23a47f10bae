#pragma once
// Datagrams the transport refuses, and the requests it answers outside the session. A participant
// is known by its whole address (IP and port, as its slot and socket know it); a datagram from any
// other address is a stranger's, even from a participant's IP. The transport refuses strangers'
// datagrams before it reads more than their first word: each costs one receive, and the network log
// tells them by count and source at most once a second, so that a flood neither slows the game nor
// fills the disk. A participant's own address may still send bad datagrams (a fault, or a forger
// on the LAN who copies the whole address): their refusals are logged one line each only up to a
// few a second, and counted by address beyond that. The few kinds one may send without being a
// participant (a connection request, an address probe, a scan) are answered with no more bytes
// than they brought, and a request to join only with a value to send back from the address it
// names: the answers are counted, not budgeted, as nothing of them is kept.
#include <cstdint>

#include "platform/net/NetAddress.h"

class NetSession;

class NetStrangers {
 public:
  // Sources told apart in a report, the busiest first; the rest are counted together.
  static constexpr int kSources = 8;
  // Sources that sent few datagrams told apart besides those.
  static constexpr int kQuietSources = 8;
  // At most this many datagrams in a report make a source a quiet one.
  static constexpr uint32_t kQuietCount = 4;
  static constexpr uint32_t kReportMs = 1000;
  // Sources counted apart in a report; the rest are counted together.
  static constexpr int kCountedSources = 64;
  // Refusals of participants' datagrams written one line each in a second; the rest are counted.
  static constexpr int kLinesPerSecond = 8;

  // A stranger's datagram, refused unread.
  void Refused(uint32_t ip);
  // A request to join that has not shown its address, answered with the value to send back.
  void Asked() {
    ++asked_;
    ++pending_;
  }
  // A line about a datagram that got past the gate (a refusal of a participant's, a request from
  // outside): true while this second's lines are not used up (the caller writes its line), else
  // false: it is counted by address and told in the next report.
  bool MayTell(const pnet::Address& from, uint32_t now);
  // A participant's request too short to be answered: counted, told in the next report.
  void Unanswered(const pnet::Address& from);
  // Writes what was refused since the last report, when a report interval has passed.
  void Report(uint32_t now, NetSession& session);
  // Strangers' datagrams refused since the transport was made.
  uint64_t Total() const { return total_; }
  // Participants' datagrams refused without a line of their own since the transport was made.
  uint64_t Untold() const { return untold_; }

 private:
  struct Source {
    uint32_t ip;
    uint32_t count;
  };
  struct Participant {
    pnet::Address from;
    uint32_t count;
  };
  Source sources_[kCountedSources] = {};
  int used_ = 0;
  uint32_t others_ = 0;
  Participant participants_[kSources] = {};
  int participantsUsed_ = 0;
  uint32_t otherParticipants_ = 0;
  uint32_t pending_ = 0;
  uint64_t total_ = 0;
  uint64_t untold_ = 0;
  uint32_t since_ = 0;
  uint32_t asked_ = 0;
  uint32_t lineWindow_ = 0;
  int lines_ = 0;
  bool told_ = false;
  void CountParticipant(const pnet::Address& from);
};
