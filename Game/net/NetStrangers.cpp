/*
 * Tallies refused datagrams between two reports, strangers by IP and participants by whole
 * address, in small fixed tables with one shared counter for what no longer fits. A flood from
 * many sources therefore costs bounded memory and search time. Each event raises pending_, and
 * Report, which has to be called regularly, turns the tables into log lines and empties them.
 */
#include "net/NetStrangers.h"

#include <algorithm>

#include "net/NetDatagram.h"
#include "net/NetSession.h"

void NetStrangers::Refused(uint32_t ip) {
  ++total_;
  ++pending_;
  for (int i = 0; i < used_; ++i) {
    if (sources_[i].ip != ip) continue;
    ++sources_[i].count;
    return;
  }
  if (used_ < kCountedSources) {
    sources_[used_++] = Source{ip, 1};
    return;
  }
  ++others_;
}

void NetStrangers::CountParticipant(const pnet::Address& from) {
  ++untold_;
  ++pending_;
  for (int i = 0; i < participantsUsed_; ++i) {
    if (!(participants_[i].from == from)) continue;
    ++participants_[i].count;
    return;
  }
  if (participantsUsed_ < kSources) {
    participants_[participantsUsed_++] = Participant{from, 1};
    return;
  }
  ++otherParticipants_;
}

bool NetStrangers::MayTell(const pnet::Address& from, uint32_t now) {
  // told_ makes the first call open a window whatever the clock reads. The unsigned difference
  // stays right when now wraps past zero.
  if (!told_ || now - lineWindow_ >= 1000) {
    told_ = true;
    lineWindow_ = now;
    lines_ = 0;
  }
  if (lines_ < kLinesPerSecond) {
    ++lines_;
    return true;
  }
  CountParticipant(from);
  return false;
}

void NetStrangers::Unanswered(const pnet::Address& from) { CountParticipant(from); }

void NetStrangers::Report(uint32_t now, NetSession& session) {
  // A report covers the time since the first refusal after a quiet spell, or since the last one.
  if (!pending_) {
    // While nothing is pending the start follows the clock, so a quiet spell does not stretch the
    // next report's time.
    since_ = now;
    return;
  }
  if (now - since_ < kReportMs) return;
  const unsigned ms = now - since_;
  // The busiest sources, then the few quiet ones by name; the rest together.
  int order[kCountedSources];
  for (int i = 0; i < used_; ++i) order[i] = i;
  // Sources with equal counts stay in the order they first arrived.
  std::stable_sort(order, order + used_, [this](int a, int b) { return sources_[a].count > sources_[b].count; });
  uint32_t others = others_;
  int quiet = 0;
  for (int k = 0; k < used_; ++k) {
    const Source& source = sources_[order[k]];
    // quiet++ runs only from rank 8 on, for counts of at most 4. With 20 sources, 12 of them above
    // 4, ranks 0-7 are named, 8-11 go into others and 12-19 are named as quiet.
    const bool named = k < kSources || (source.count <= kQuietCount && quiet++ < kQuietSources);
    if (!named) {
      others += source.count;
      continue;
    }
    session.Log("\nNet: %u datagrams from %s refused in %u ms: not a participant of this session",
                unsigned(source.count), pnet::IpText(source.ip).c_str(), ms);
  }
  if (others)
    session.Log("\nNet: %u datagrams from other addresses refused in %u ms: not participants of this session",
                unsigned(others), ms);
  for (int i = 0; i < participantsUsed_; ++i) {
    const pnet::Address& a = participants_[i].from;
    session.Log("\nNet: %u more datagrams from %s:%u refused in %u ms: not logged one by one",
                unsigned(participants_[i].count), pnet::IpText(a.ip).c_str(), unsigned(a.port), ms);
  }
  if (otherParticipants_)
    session.Log("\nNet: %u more datagrams from other participants' addresses refused in %u ms: not logged one by one",
                unsigned(otherParticipants_), ms);
  if (asked_) session.Log("\nNet: %u requests to join asked to show their address in %u ms", unsigned(asked_), ms);
  // total_ and untold_ are not reset: they run on across reports.
  used_ = 0;
  others_ = 0;
  participantsUsed_ = 0;
  otherParticipants_ = 0;
  asked_ = 0;
  pending_ = 0;
  since_ = now;
}
