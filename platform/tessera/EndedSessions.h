#pragma once
// The client's and the server's ended sessions: each keeps the network thread of a session it
// closed until that thread has run out, then joins it.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tessera {

// Takes the current session (if any) off and files it with the ended ones; the caller then tells
// its thread to stop.
template <class Session>
std::shared_ptr<Session> EndCurrent(std::mutex& mutex, std::shared_ptr<Session>& current,
                                    std::vector<std::shared_ptr<Session>>& ended) {
  std::lock_guard<std::mutex> hold(mutex);
  std::shared_ptr<Session> s = std::move(current);
  current.reset();
  if (s) ended.push_back(s);
  return s;
}

// Joins the threads of the sessions that are done (of all of them when `all`) and drops them from
// the list. A thread that gets here from one of its own callbacks is detached instead.
template <class Session>
void JoinEnded(std::mutex& mutex, std::vector<std::shared_ptr<Session>>& ended, bool all) {
  std::vector<std::shared_ptr<Session>> joinable;
  {
    std::lock_guard<std::mutex> hold(mutex);
    for (auto it = ended.begin(); it != ended.end();) {
      if (all || (*it)->done) {
        joinable.push_back(*it);
        it = ended.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : joinable) {
    if (!s->thread.joinable()) continue;
    if (s->thread.get_id() == std::this_thread::get_id())
      s->thread.detach();
    else
      s->thread.join();
  }
}

}  // namespace Tessera
