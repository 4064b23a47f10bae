#pragma once
// The HTML window's pages and pictures over http, through libcurl on threads of their own: a fetch
// has one deadline for the whole of it (bytes that trickle in do not extend it) and a bound on its
// size, and the window polls for the result, so that its event loop never runs inside a load and a
// load never waits inside the event loop.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace channel {

using PageClock = std::chrono::steady_clock;

struct FetchedPage {
  enum class Result { Ok, NotHttp, Failed, TimedOut, TooLarge, Cancelled };
  Result result = Result::Failed;
  std::string type;  // the Content-Type, of its parameters only a plain character set
  std::string body;
  std::string error;
};

// A Content-Type as a page keeps it: the media type, and for a text "; charset=" with the server's
// character set where it names a plain one; every other parameter goes.
std::string PageTypeOf(const std::string& contentType);

// Whether the bytes are well-formed UTF-8. The window reads a page that its type or its <meta>
// calls UTF-8 as such and shows nothing of it where a byte does not fit; many servers name UTF-8
// for pages in another set.
bool ReadsAsUtf8(const std::string& bytes);

// Fetches one http address whole before the deadline, at most maxBytes of it. A reply of 400 or above
// fails. cancel ends it early (it is looked at several times a second).
FetchedPage FetchPage(const std::string& address, PageClock::time_point deadline, size_t maxBytes, const std::atomic<bool>& cancel);

// Fetches addresses on threads of its own, atOnce of them at a time (each thread takes the next
// address once it is done with one, so that one that trickles holds up no other), all before one
// deadline. Destroying the object cancels the fetch; the threads end by themselves soon after and
// touch nothing of the caller's.
class PageLoad {
 public:
  static constexpr size_t kMaxBytes = 8u << 20;  // far above any page or picture of the channel

  PageLoad(std::vector<std::string> addresses, PageClock::time_point deadline, int atOnce = 1);
  ~PageLoad();
  PageLoad(const PageLoad&) = delete;
  PageLoad& operator=(const PageLoad&) = delete;

  bool done() const;
  // Once done: one result per address, in their order.
  std::vector<FetchedPage> take();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace channel
