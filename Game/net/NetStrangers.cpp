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
  if (used_ < kRequesters) {
    sources_[used_++] = Source{ip, 1};
    return;
  }
  ++others_;
}

NetStrangers::Requester& NetStrangers::RequesterOf(uint32_t ip, uint32_t now) {
  Requester* found = nullptr;
  for (int i = 0; i < requestersUsed_ && !found; ++i)
    if (requesters_[i].ip == ip) found = &requesters_[i];
  if (!found && requestersUsed_ < kRequesters) {
    found = &requesters_[requestersUsed_++];
    *found = Requester{ip, windowNumber_, 0, 0, 0, now};
  }
  if (!found) {
    // The source heard from longest ago makes room: a flood's sources ask all the time.
    found = &requesters_[0];
    for (int i = 1; i < kRequesters; ++i)
      if (now - requesters_[i].heard > now - found->heard) found = &requesters_[i];
    *found = Requester{ip, windowNumber_, 0, 0, 0, now};
  }
  if (found->window != windowNumber_) {
    found->previous = found->window + 1 == windowNumber_ ? found->requests : 0;
    found->requests = 0;
    found->answers = 0;
    found->window = windowNumber_;
  }
  found->heard = now;
  return *found;
}

bool NetStrangers::MayAnswer(const pnet::Address& from, uint32_t now) {
  if (!answered_ || now - answerWindow_ >= 1000) {
    // A quiet spell of a whole window leaves nothing of the window before it.
    windowNumber_ += answered_ && now - answerWindow_ < 2000 ? 1 : 2;
    answered_ = true;
    answerWindow_ = now;
    answerCount_ = 0;
  }
  Requester& r = RequesterOf(from.ip, now);
  ++r.requests;
  if (r.answers >= uint32_t(kAnswersPerSource)) return false;
  // A joiner asks once a time unit, and asks again when its answer was lost: it is answered from
  // the share that flooding sources cannot reach, however many they are.
  const bool flooding = r.requests > uint32_t(kAnswersPerSource) || r.previous > uint32_t(kAnswersPerSource);
  if (answerCount_ >= (flooding ? kAnswersPerSecond - kQuietAnswers : kAnswersPerSecond)) return false;
  ++r.answers;
  ++answerCount_;
  return true;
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
    since_ = now;
    return;
  }
  if (now - since_ < kReportMs) return;
  const unsigned ms = now - since_;
  // The busiest sources, then the few quiet ones (a joiner's requests beyond the budget, say) by
  // name; the rest together.
  int order[kRequesters];
  for (int i = 0; i < used_; ++i) order[i] = i;
  std::stable_sort(order, order + used_, [this](int a, int b) { return sources_[a].count > sources_[b].count; });
  uint32_t others = others_;
  int quiet = 0;
  for (int k = 0; k < used_; ++k) {
    const Source& source = sources_[order[k]];
    const bool named = k < kSources || (source.count <= uint32_t(kAnswersPerSource) && quiet++ < kQuietSources);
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
  used_ = 0;
  others_ = 0;
  participantsUsed_ = 0;
  otherParticipants_ = 0;
  pending_ = 0;
  since_ = now;
}
