#pragma once
// Datagrams from addresses outside the session. The transport refuses them before it reads more
// than their first word: each costs one receive, and the network log tells them by count and
// source at most once a second, so that a flood neither slows the game nor fills the disk. The
// few kinds a stranger may send (a connection request, an address probe, a scan) get answers
// within a budget per second; beyond it they are counted like the rest.
#include <cstdint>

class NetSession;

class NetStrangers {
 public:
  // Sources told apart in a report; the rest are counted together.
  static constexpr int kSources = 8;
  static constexpr uint32_t kReportMs = 1000;
  // Answers to strangers a second: a room's joiners ask once a second each.
  static constexpr int kAnswersPerSecond = 32;

  void Refused(uint32_t ip);
  // Whether a stranger's request may be answered now; false once this second's budget is spent.
  bool MayAnswer(uint32_t now);
  // Writes what was refused since the last report, when a report interval has passed.
  void Report(uint32_t now, NetSession& session);
  // Everything refused since the transport was made.
  uint64_t Total() const { return total_; }

 private:
  struct Source {
    uint32_t ip;
    uint32_t count;
  };
  Source sources_[kSources] = {};
  int used_ = 0;
  uint32_t others_ = 0;
  uint32_t pending_ = 0;
  uint64_t total_ = 0;
  uint32_t since_ = 0;
  uint32_t answerWindow_ = 0;
  int answers_ = 0;
  bool answered_ = false;
};
