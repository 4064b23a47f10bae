/*
 * Guards one flag with a mutex and wakes every waiter when it is set.
 */
#include "platform/tessera/Event.h"

#include <chrono>

namespace Tessera {

void Event::signal() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void Event::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  set_ = false;
}

bool Event::signaled() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return set_;
}

bool Event::wait(int milliseconds) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (milliseconds < 0) {
    changed_.wait(hold, [&] { return set_; });
    return false;
  }
  // The predicate is also tested before sleeping, so an event signalled earlier counts, and 0
  // milliseconds just polls.
  return !changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return set_; });
}

}  // namespace Tessera
