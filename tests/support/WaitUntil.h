#pragma once
// Waiting in a test for what another thread, process, window or peer does. The bound is far above
// the normal time: a loaded machine only makes the test slower, and the bound only ends a test
// that would never pass.
#include <chrono>
#include <thread>

namespace testsupport {

// The bound of a wait: a minute, where the normal time is milliseconds to a few seconds.
constexpr int kWaitMs = 60000;

// True once done() holds, tried every pollMs of real time; false when it still does not hold at
// the bound (it gets a last look then). A condition that reads a whole file polls less often.
template <class F>
bool WaitUntil(F done, int timeoutMs = kWaitMs, int pollMs = 2) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return done();
}

}  // namespace testsupport
