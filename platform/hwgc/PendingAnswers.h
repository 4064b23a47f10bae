#pragma once
// What a call of a channel client waits for beside its job's yes or no: the connection's thread
// files the answer under the job number, the calling thread takes it after its wait. An answer to
// a job that nobody waits for (any more) is dropped, so a late or unasked answer keeps nothing.
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/hwgc/Protocol.h"
#include "platform/tessera/Client.h"

namespace hwgc {

template <class Message>
class PendingAnswers {
 public:
  void expect(uint32_t job) {
    std::lock_guard<std::mutex> hold(mutex_);
    jobs_[job].reset();
  }
  // False when no one waits for the job.
  bool file(uint32_t job, Message&& answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = jobs_.find(job);
    if (it == jobs_.end()) return false;
    it->second = std::move(answer);
    return true;
  }
  // The answer filed for the job, if one came; the job is forgotten either way.
  std::optional<Message> take(uint32_t job) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = jobs_.find(job);
    if (it == jobs_.end()) return std::nullopt;
    std::optional<Message> answer = std::move(it->second);
    jobs_.erase(it);
    return answer;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::optional<Message>> jobs_;
};

// Sends the request under a new job and waits for its answer. True when the answer came in time and
// said yes; the answer, when one came, goes to *answer. A request past a cap is not sent (false).
template <class Message>
bool Ask(Tessera::Client& client, PendingAnswers<Message>& pending, Message request, Message* answer) {
  request.job = client.createJob();
  Tessera::OutStream body;
  try {
    Write(body, request);  // whole before anything is sent: a cut message would end the connection
  } catch (const Tessera::FileError&) {
    client.waitJob(request.job, 0);  // forgets the job
    return false;
  }
  pending.expect(request.job);
  Tessera::OutMessage out = client.send(request.id);
  out.streamOutRaw(body.bytes().data(), body.size());
  const bool sent = out.release();
  const bool yes = client.waitJob(request.job, sent ? kAnswerTimeoutMs : 0);
  std::optional<Message> got = pending.take(request.job);
  if (got && answer) *answer = std::move(*got);
  return sent && yes && got.has_value();
}

}  // namespace hwgc
