/*
 * Decides for each outgoing datagram whether it is dropped, doubled, held back or reordered; the
 * caller carries the Decision out. Parse turns a text into rules, and Outgoing runs a datagram
 * through them in order, advancing their counters and, for chances, the random state. The outcome
 * therefore depends on the order of calls as well as on the seed. DropIncoming reads those
 * counters and changes nothing.
 */
#include "platform/net/FaultShim.h"

#include <cstdlib>
#include <cstring>

#include "platform/net/NetAddress.h"

namespace pnet {

namespace {

bool ReadInt(const std::string& text, long min, long max, long* out) {
  // Ten characters are enough for 4294967295, the largest kind; strtol would read an empty text as
  // 0.
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || v < min || v > max) return false;
  *out = v;
  return true;
}

std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (std::strchr(separators, c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool ParseRule(const std::string& text, FaultRule* rule, uint32_t* seed, bool* isSeed) {
  std::vector<std::string> words = Split(text, " ,\t");
  if (words.empty()) return false;
  *isSeed = false;
  if (words.size() == 1 && words[0].rfind("seed=", 0) == 0) {
    long v;
    if (!ReadInt(words[0].substr(5), 0, 0x7FFFFFFF, &v)) return false;
    *seed = uint32_t(v);
    *isSeed = true;
    return true;
  }
  const std::string& action = words[0];
  if (action == "drop") rule->action = FaultRule::Drop;
  else if (action == "dup") rule->action = FaultRule::Duplicate;
  else if (action == "delay") rule->action = FaultRule::Delay;
  else if (action == "reorder") rule->action = FaultRule::Reorder;
  else if (action == "cut") rule->action = FaultRule::Cut;
  else return false;
  for (size_t i = 1; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos) return false;
    const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
    long v = 0;
    if (key == "to") {
      if (!ParseIp(value.c_str(), &rule->to)) return false;
      continue;
    }
    // A known key with a value out of range falls through to the final else and fails the rule.
    // every starts at 1 because Outgoing divides by it.
    if (key == "kind" && ReadInt(value, 0, 0xFFFFFFFFL, &v)) rule->kind = v;
    else if (key == "skip" && ReadInt(value, 0, 1000000000, &v)) rule->skip = int(v);
    else if (key == "every" && ReadInt(value, 1, 1000000000, &v)) rule->every = int(v);
    else if (key == "limit" && ReadInt(value, 0, 1000000000, &v)) rule->limit = int(v);
    else if (key == "p" && ReadInt(value, 0, 100, &v)) rule->percent = int(v);
    else if (key == "ms" && ReadInt(value, 0, 600000, &v)) rule->ms = int(v);
    else return false;
  }
  return true;
}

uint32_t KindOf(const uint8_t* data, int length) {
  if (length < 4) return 0xFFFFFFFFu;
  return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

}  // namespace

bool FaultShim::Parse(const std::string& text, std::string* error) {
  // Split leaves out empty parts, so ";;" is accepted, but a part of blanks alone has no action
  // word and fails.
  for (const std::string& part : Split(text, ";")) {
    FaultRule rule;
    uint32_t seed = 0;
    bool isSeed = false;
    if (!ParseRule(part, &rule, &seed, &isSeed)) {
      if (error) *error = part;
      return false;
    }
    if (isSeed) random_ = seed;
    else rules_.push_back(rule);
  }
  return true;
}

uint32_t FaultShim::Next() {
  // The classic linear congruential generator: the same faults on every machine for one seed.
  random_ = random_ * 214013u + 2531011u;
  return (random_ >> 16) & 0x7FFF;
}

FaultShim::Decision FaultShim::Outgoing(const uint8_t* data, int length, uint32_t toIp) {
  Decision d;
  if (cut_) {
    d.copies = 0;
    return d;
  }
  const uint32_t kind = KindOf(data, length);
  for (FaultRule& r : rules_) {
    if (r.kind >= 0 && uint32_t(r.kind) != kind && r.action != FaultRule::Cut) continue;
    if (r.to && r.to != toIp) continue;
    // Counted before skip, every, limit and chance are applied. With skip=2 and every=3 the
    // ordinals 3, 6 and 9 are eligible: (6 - 2 - 1) % 3 is 0.
    const int ordinal = ++r.matched;
    if (ordinal <= r.skip || (ordinal - r.skip - 1) % r.every != 0) continue;
    if (r.limit >= 0 && r.applied >= r.limit) continue;
    // A number is drawn only when the chance is below 100, so certain rules leave the sequence
    // alone. From seed 1 the first draw is 41: p=41 lets the datagram through, p=42 acts.
    if (r.percent < 100 && int(Next() % 100) >= r.percent) continue;
    ++r.applied;
    switch (r.action) {
      case FaultRule::Drop:
      case FaultRule::Cut:
        d.copies = 0;
        // Later rules do not count a dropped datagram. The other actions go on and combine; of
        // several delays the last one holds.
        return d;
      case FaultRule::Duplicate:
        d.copies = 2;
        break;
      case FaultRule::Delay:
        d.delayMs = uint32_t(r.ms);
        break;
      case FaultRule::Reorder:
        d.reorder = true;
        break;
    }
  }
  return d;
}

bool FaultShim::DropIncoming(uint32_t fromIp) const {
  if (cut_) return true;
  // A cut rule blocks arrivals only once it has acted on an outgoing datagram: with skip=5 they
  // are still read until the sixth matching one goes out.
  for (const FaultRule& r : rules_)
    if (r.action == FaultRule::Cut && (r.to == 0 || r.to == fromIp) && r.applied > 0) return true;
  return false;
}

}  // namespace pnet
