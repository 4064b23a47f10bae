#include "net/NetStrangers.h"

#include "net/NetSession.h"
#include "platform/net/NetAddress.h"

void NetStrangers::Refused(uint32_t ip) {
  ++total_;
  ++pending_;
  for (int i = 0; i < used_; ++i) {
    if (sources_[i].ip != ip) continue;
    ++sources_[i].count;
    return;
  }
  if (used_ < kSources) {
    sources_[used_++] = Source{ip, 1};
    return;
  }
  ++others_;
}

bool NetStrangers::MayAnswer(uint32_t now) {
  if (!answered_ || now - answerWindow_ >= 1000) {
    answered_ = true;
    answerWindow_ = now;
    answers_ = 0;
  }
  if (answers_ >= kAnswersPerSecond) return false;
  ++answers_;
  return true;
}

void NetStrangers::Report(uint32_t now, NetSession& session) {
  // A report covers the time since the first refusal after a quiet spell, or since the last one.
  if (!pending_) {
    since_ = now;
    return;
  }
  if (now - since_ < kReportMs) return;
  const unsigned ms = now - since_;
  for (int i = 0; i < used_; ++i)
    session.Log("\nNet: %u datagrams from %s refused in %u ms: not a participant of this session",
                unsigned(sources_[i].count), pnet::IpText(sources_[i].ip).c_str(), ms);
  if (others_)
    session.Log("\nNet: %u datagrams from other addresses refused in %u ms: not participants of this session",
                unsigned(others_), ms);
  used_ = 0;
  others_ = 0;
  pending_ = 0;
  since_ = now;
}
