#include "platform/audio/AudioTimer.h"

#include <chrono>

namespace paudio {

void AudioTimer::SetPeriod(int64_t microseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  periodUs_ = microseconds > 1000 ? microseconds : 1000;
}

void AudioTimer::Start() {
  if (thread_.joinable() || !callback_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = true;
  }
  thread_ = std::thread([this] {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    Clock::time_point next = Clock::now() + std::chrono::microseconds(periodUs_);
    while (run_) {
      if (wake_.wait_until(lock, next, [this] { return !run_; })) break;
      lock.unlock();
      callback_(user_);
      lock.lock();
      // A late tick does not bring a burst of catch-up calls.
      next += std::chrono::microseconds(periodUs_);
      if (next < Clock::now()) next = Clock::now() + std::chrono::microseconds(periodUs_);
    }
  });
}

void AudioTimer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = false;
    wake_.notify_one();
  }
  // From its own callback the thread cannot be waited for: it ends after this call returns.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

}  // namespace paudio
