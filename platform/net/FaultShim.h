#pragma once
// Seeded faults on the outgoing datagrams of one network stack, for tests: drop, duplicate, delay
// or reorder datagrams chosen by kind (their first 32-bit word), destination address and count,
// or cut the stack off completely. A game process reads its rules from KORVANE_NET_FAULTS.
//
// Rules are separated by ';', each an action and key=value settings separated by spaces or commas:
//   seed=N                   the random seed of the chances (default 1)
//   drop|dup|delay|reorder|cut
//     kind=N                 only datagrams of that kind (default: any)
//     to=a.b.c.d             only datagrams to that address (cut: also those from it)
//     skip=N                 let the first N matching datagrams through
//     every=N                then act on every Nth one (default 1)
//     limit=N                act at most N times
//     p=N                    chance in percent of acting on an eligible datagram (default 100)
//     ms=N                   delay: how long the datagram is held back (default 100)
// A reordered datagram is held until the next datagram to the same address has gone out (or 50 ms).
// Example: "seed=7;drop kind=3 p=20;dup kind=3 p=10;reorder kind=3 every=5"
#include <cstdint>
#include <string>
#include <vector>

namespace pnet {

struct FaultRule {
  enum Action { Drop, Duplicate, Delay, Reorder, Cut };
  Action action = Drop;
  int64_t kind = -1;  // -1: any
  uint32_t to = 0;    // network byte order; 0: any
  int skip = 0;
  int every = 1;
  int limit = -1;  // -1: no limit
  int percent = 100;
  int ms = 100;
  // Counters.
  int matched = 0;
  int applied = 0;
};

class FaultShim {
 public:
  // Adds the rules of a text; false when a rule cannot be read (the rules before it are kept and
  // *error names the bad one).
  bool Parse(const std::string& text, std::string* error);
  void Add(const FaultRule& rule) { rules_.push_back(rule); }
  void Clear() { rules_.clear(); }
  void SetSeed(uint32_t seed) { random_ = seed; }
  // Cuts the stack off: nothing goes out and nothing that arrives is read.
  void CutOff(bool on) { cut_ = on; }
  bool IsCut() const { return cut_; }
  bool Empty() const { return rules_.empty() && !cut_; }

  struct Decision {
    int copies = 1;       // 0: dropped
    uint32_t delayMs = 0;  // held back this long
    bool reorder = false;  // held until the next datagram to the same address
  };
  Decision Outgoing(const uint8_t* data, int length, uint32_t toIp);
  // True when a datagram from that address is to be dropped on arrival.
  bool DropIncoming(uint32_t fromIp) const;

 private:
  uint32_t Next();
  std::vector<FaultRule> rules_;
  uint32_t random_ = 1;
  bool cut_ = false;
};

}  // namespace pnet
