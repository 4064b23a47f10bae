#pragma once
// The lock of a Client or a Server: the thread that holds it may take it again, and it can tell
// whether the calling thread holds it.
#include <atomic>
#include <mutex>
#include <thread>

namespace Tessera {

class ObjectLock {
 public:
  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    ++depth_;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id());
    mutex_.unlock();
  }
  bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // under mutex_
};

}  // namespace Tessera
