#pragma once
// An event that stays signalled until it is cleared. Note the sense of wait: false when the event
// came in time, true on time-out.
#include <condition_variable>
#include <mutex>

namespace Tessera {

class Event {
 public:
  void signal();
  void clear();
  bool signaled() const;
  // milliseconds < 0 waits without limit.
  bool wait(int milliseconds);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace Tessera
