/*
 * Pairs a waiting thread with a later answer through a map of ids under one mutex. create() adds
 * the entry, signal() or a disconnect marks it done, and wait() takes it out, so a job that nobody
 * waits for stays in the map.
 */
#include "platform/tessera/JobTable.h"

#include <chrono>

namespace Tessera {

uint32_t JobTable::create() {
  std::lock_guard<std::mutex> hold(mutex_);
  // When the counter wraps, 0 and ids still in the table are passed over, so a new job cannot
  // receive another's answer.
  uint32_t id = next_++;
  while (id == 0 || jobs_.count(id)) id = next_++;
  Job& job = jobs_[id];
  job.done = !connected_;
  return id;
}

void JobTable::signal(uint32_t id, bool value) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = jobs_.find(id);
    // The first result stands; a repeated signal changes nothing.
    if (it == jobs_.end() || it->second.done) return;
    it->second.done = true;
    it->second.value = value;
  }
  changed_.notify_all();
}

bool JobTable::wait(uint32_t id, int ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  auto done = [&] {
    auto it = jobs_.find(id);
    return it == jobs_.end() || it->second.done;
  };
  if (ms < 0)
    changed_.wait(hold, done);
  else
    changed_.wait_for(hold, std::chrono::milliseconds(ms), done);
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return false;
  const bool value = it->second.done && it->second.value;
  jobs_.erase(it);
  return value;
}

void JobTable::setConnected(bool connected) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    connected_ = connected;
    if (!connected)
      for (auto& [id, job] : jobs_) job.done = true;  // value stays false
  }
  changed_.notify_all();
}

}  // namespace Tessera
