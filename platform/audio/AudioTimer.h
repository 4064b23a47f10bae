#pragma once
// A periodic callback on a thread of its own, standing in for the sound library's timers.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace paudio {

class AudioTimer {
 public:
  using Callback = void (*)(uint32_t user);
  AudioTimer(Callback callback, uint32_t user) : callback_(callback), user_(user) {}
  ~AudioTimer() { Stop(); }
  AudioTimer(const AudioTimer&) = delete;
  AudioTimer& operator=(const AudioTimer&) = delete;

  void SetPeriod(int64_t microseconds);
  // Calls the callback every period from its thread until Stop (a second Start does nothing).
  void Start();
  // Returns once the callback has run for the last time.
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  Callback callback_;
  uint32_t user_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t periodUs_ = 100000;
  bool run_ = false;
  std::thread thread_;
};

}  // namespace paudio
