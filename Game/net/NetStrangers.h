#pragma once
// Datagrams the transport refuses, and the answers it gives outside the session. A participant is
// known by its whole address (IP and port, as its slot and socket know it); a datagram from any
// other address is a stranger's, even from a participant's IP. The transport refuses strangers'
// datagrams before it reads more than their first word: each costs one receive, and the network log
// tells them by count and source at most once a second, so that a flood neither slows the game nor
// fills the disk. A participant's own address may still send bad datagrams (a fault, or a forger
// on the LAN who copies the whole address): their refusals are logged one line each only up to a
// few a second, and counted by address beyond that. The few kinds one may send without being a
// participant (a connection request, an address probe, a scan) get answers within a budget a second
// for all together and a smaller one for each source, so that one source cannot spend the others';
// and as source addresses are free to forge, a share of the budget is kept for the sources that ask
// at a joiner's pace, which no number of flooding sources can spend.
#include <cstdint>

#include "platform/net/NetAddress.h"

class NetSession;

class NetStrangers {
 public:
  // Sources told apart in a report, the busiest first; the rest are counted together.
  static constexpr int kSources = 8;
  // Sources that sent few datagrams (a joiner's refused requests, say) told apart besides those.
  static constexpr int kQuietSources = 8;
  static constexpr uint32_t kReportMs = 1000;
  // Answers outside the session a second, all sources together: a room's joiners ask once a
  // second each.
  static constexpr int kAnswersPerSecond = 32;
  // Of those, the answers that only sources asking at a joiner's pace may have.
  static constexpr int kQuietAnswers = 16;
  // Answers a second to one source IP (whatever its ports): a joiner's request and resends, a scan
  // and an address probe fit. A source that asks more often than this in a second floods, and
  // counts as flooding for the second after it too.
  static constexpr int kAnswersPerSource = 4;
  // Sources whose requests are counted apart (the least recently heard makes room).
  static constexpr int kRequesters = 64;
  // Refusals of participants' datagrams written one line each in a second; the rest are counted.
  static constexpr int kLinesPerSecond = 8;

  // A stranger's datagram, refused unread.
  void Refused(uint32_t ip);
  // Whether a request (a connection request, an address probe or a scan) from this address may be
  // answered now: false once the source's answers of this second are spent, or this second's
  // budget (for a flooding source: the part of it not kept for the others).
  bool MayAnswer(const pnet::Address& from, uint32_t now);
  // A refusal of a datagram from a participant's address: true while this second's lines are not
  // used up (the caller writes its line), else false: it is counted and told in the next report.
  bool MayTell(const pnet::Address& from, uint32_t now);
  // A participant's request beyond the answers allowed: counted, told in the next report.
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
  struct Requester {
    uint32_t ip;
    uint32_t window;    // the answer window its counts belong to
    uint32_t requests;  // in that window
    uint32_t previous;  // in the window before it
    uint32_t answers;   // in that window
    uint32_t heard;     // tick of its last request
  };
  Requester& RequesterOf(uint32_t ip, uint32_t now);
  Source sources_[kRequesters] = {};
  int used_ = 0;
  uint32_t others_ = 0;
  Participant participants_[kSources] = {};
  int participantsUsed_ = 0;
  uint32_t otherParticipants_ = 0;
  uint32_t pending_ = 0;
  uint64_t total_ = 0;
  uint64_t untold_ = 0;
  uint32_t since_ = 0;
  uint32_t answerWindow_ = 0;
  uint32_t windowNumber_ = 0;
  int answerCount_ = 0;
  bool answered_ = false;
  Requester requesters_[kRequesters] = {};
  int requestersUsed_ = 0;
  uint32_t lineWindow_ = 0;
  int lines_ = 0;
  bool told_ = false;
  void CountParticipant(const pnet::Address& from);
};
