#pragma once
// Waiting in a test for what another thread or process does (a wait bound, not a speed check).
#include <chrono>
#include <thread>

namespace testsupport {

// True once done() holds; false after ms milliseconds.
template <class F>
bool Eventually(F done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testsupport
