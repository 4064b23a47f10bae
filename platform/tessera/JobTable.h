#pragma once
// Jobs carry an answer from a network thread to a thread that waits for it: the waiter creates a
// job, sends its id, and waits; the reader of the answer signals the id with the result. An answer
// may come before the wait starts. While the connection is down, waits end at once with false.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace Tessera {

class JobTable {
 public:
  uint32_t create();
  // Unknown ids (never created, or already waited for) are ignored.
  void signal(uint32_t id, bool value);
  // The signalled value; false on time-out (ms < 0: no limit) or when the connection went down.
  // The job is gone afterwards.
  bool wait(uint32_t id, int ms);
  void setConnected(bool connected);

 private:
  struct Job {
    bool done = false, value = false;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<uint32_t, Job> jobs_;
  uint32_t next_ = 1;
  bool connected_ = false;
};

}  // namespace Tessera
