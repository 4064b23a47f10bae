/*
 * Serves its connections with a poll loop, run by one thread for each started session. start()
 * publishes a Session and starts run(), which accepts, reads, flushes and closes; the public
 * methods look up links in the current session's list and poke the wake pipe when the loop has
 * something to do. Locks are taken in the order stateMutex_, then the session's mutex, and the
 * loop holds neither while it calls back. stop() only flags and wakes the loop, which then closes
 * what is left; finish() also waits for its thread.
 */
#include "platform/tessera/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/tessera/EndedSessions.h"
#include "platform/tessera/Link.h"
#include "platform/tessera/Socket.h"

namespace Tessera {

namespace {

// The pipe that wakes the network thread; the links poke it too, to have their queues drained.
struct WakePipe {
  int fds[2] = {-1, -1};
  // The pipe does not block, so a poke into a full one is lost, which does no harm: the bytes
  // already there wake poll().
  void poke() {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(fds[1], &c, 1);
  }
  ~WakePipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

struct Server::Session {
  int listenFd = -1, port = 0, maximum = 0;
  uint32_t nextId = 1;  // the network thread's
  std::shared_ptr<WakePipe> wake = std::make_shared<WakePipe>();
  std::atomic<bool> stopping{false};
  std::atomic<bool> done{false};
  std::thread thread;
  std::mutex mutex;  // guards links and dropped
  std::vector<std::shared_ptr<Link>> links;
  std::vector<std::shared_ptr<Link>> dropped;  // removed by removeClient, not yet reported

  void poke() { wake->poke(); }
  ~Session() {
    if (listenFd >= 0) ::close(listenFd);
  }
};

Server::Server() = default;

Server::~Server() { finish(); }

void Server::onReceive(uint32_t, uint8_t, InStream&) {}

bool Server::start(Socket* socket, int port, int maximumConnections) {
  std::unique_ptr<Socket> owned(socket);
  // A running session is ended first, even if the listen below then fails.
  stop();
  joinEnded(false);
  finishing_ = false;
  if (!owned || !owned->listen(port, 64)) return false;
  auto session = std::make_shared<Session>();
  session->port = owned->localPort();
  session->listenFd = owned->release();
  session->maximum = maximumConnections;
  if (::pipe2(session->wake->fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  {
    std::lock_guard<std::mutex> hold(stateMutex_);
    // Published before the thread starts, so a callback that calls send() at once finds its
    // session. The thread's lambda holds its own pointer, which keeps the session alive after
    // stop() has let go of it.
    current_ = session;
  }
  session->thread = std::thread([this, session] { run(session); });
  return true;
}

void Server::stop() {
  const std::shared_ptr<Session> s = EndCurrent(stateMutex_, current_, ended_);
  if (s) {
    // The flag goes first, so the loop sees it when the poke wakes it.
    s->stopping = true;
    s->poke();
  }
}

bool Server::isRunning() const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  return current_ != nullptr;
}

int Server::port() const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  return current_ ? current_->port : -1;
}

int Server::clientCount() const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  if (!current_) return 0;
  std::lock_guard<std::mutex> links(current_->mutex);
  return static_cast<int>(current_->links.size());
}

uint32_t Server::client(int index) const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  if (!current_) return 0;
  std::lock_guard<std::mutex> links(current_->mutex);
  return index >= 0 && index < static_cast<int>(current_->links.size()) ? current_->links[size_t(index)]->id() : 0;
}

// The pointer returned keeps the link alive once both locks are released, even if the connection
// ends meanwhile.
std::shared_ptr<Link> Server::find(uint32_t id) const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  if (!current_) return nullptr;
  std::lock_guard<std::mutex> links(current_->mutex);
  for (const auto& link : current_->links)
    if (link->id() == id) return link;
  return nullptr;
}

// Shuts the link and moves it to dropped, but leaves its descriptor open: the network thread may
// be polling it, and a closed number could be given to a new connection. That thread closes it and
// calls onDisconnect.
void Server::removeClient(uint32_t id) {
  std::lock_guard<std::mutex> hold(stateMutex_);
  if (!current_) return;
  Session& s = *current_;
  std::lock_guard<std::mutex> links(s.mutex);
  auto it = std::find_if(s.links.begin(), s.links.end(), [&](const auto& l) { return l->id() == id; });
  if (it == s.links.end()) return;
  (*it)->shutDown();
  s.dropped.push_back(*it);
  s.links.erase(it);
  s.poke();
}

size_t Server::pendingBytes(uint32_t id) const {
  std::shared_ptr<Link> link = find(id);
  return link ? link->queuedBytes() : 0;
}

std::string Server::clientAddress(uint32_t id) const {
  std::shared_ptr<Link> link = find(id);
  return link ? link->peer() : std::string();
}

int Server::clientPort(uint32_t id) const {
  std::shared_ptr<Link> link = find(id);
  return link ? link->peerPort() : -1;
}

OutMessage Server::send(uint32_t id, uint8_t messageId) { return OutMessage(find(id), messageId); }

void Server::run(const std::shared_ptr<Session>& session) {
  Session& s = *session;
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Link>> polled;
  uint8_t buf[65536];
  auto nextTick = Link::Clock::now();
  // Ends a connection found dead by this thread; false when the server is stopping.
  auto lose = [&](const std::shared_ptr<Link>& link) {
    {
      std::lock_guard<std::mutex> hold(s.mutex);
      auto it = std::find(s.links.begin(), s.links.end(), link);
      if (it == s.links.end()) return !s.stopping;  // removed meanwhile: reported as dropped
      // Off the list before the callback, so inside onDisconnect the id is already unknown and
      // clientCount() is lower.
      s.links.erase(it);
    }
    link->closeDescriptor();
    if (s.stopping) return false;
    if (!finishing_) onDisconnect(link->id());
    return !s.stopping;
  };
  while (!s.stopping) {
    if (const int tick = tickMs_.load(); tick > 0 && Link::Clock::now() >= nextTick) {
      // Counted from now, so late ticks do not pile up: at 100 ms, a round that ends 350 ms after
      // the last tick runs one tick, not three.
      nextTick = Link::Clock::now() + std::chrono::milliseconds(tick);
      if (!finishing_) onTick();
      if (s.stopping) break;
    }
    fds.assign({{s.wake->fds[0], POLLIN, 0}, {s.listenFd, POLLIN, 0}});
    {
      std::lock_guard<std::mutex> hold(s.mutex);
      // The copy fixes the positions for this round: polled[i] belongs to fds[i + 2], after the
      // pipe and the listener. A link accepted below waits for the next round.
      polled = s.links;
    }
    // A connection with a queue waits for room in its socket as well, until its time-out. One whose
    // queue is long is not read meanwhile: a peer that asks faster than it reads waits for its own
    // answers, as it would with a blocking send, and only what others cause can fill its queue.
    const auto timeout = std::chrono::milliseconds(sendTimeoutMs_.load());
    auto now = Link::Clock::now();
    auto wakeAt = tickMs_.load() > 0 ? nextTick : Link::Clock::time_point::max();
    for (const auto& link : polled) {
      Link::Clock::time_point deadline;
      short events = POLLIN;
      if (link->sendDeadline(timeout, &deadline)) {
        wakeAt = std::min(wakeAt, deadline);
        // The quarter is 1 MiB of the 4 MiB a queue may hold.
        events = link->queuedBytes() < kMaxQueuedBytes / 4 ? POLLIN | POLLOUT : POLLOUT;
      }
      fds.push_back({link->fd(), events, 0});
    }
    int waitMs = -1;
    // Rounding up keeps the loop from spinning just before a deadline: 0.4 ms left waits 1 ms, not
    // 0. A deadline already past gives 0, and a wait cut to a minute is simply worked out again.
    if (wakeAt != Link::Clock::time_point::max())
      waitMs = int(std::clamp<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count(), 0, 60000));
    // After a signal the revents are still the zeros set above, so the round goes on with just the
    // dropped links, shut links and deadlines.
    if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) break;
    if (s.stopping) break;
    if (fds[0].revents) {
      // Emptied before the dropped list is taken: a poke that comes later stays in the pipe and
      // wakes the next poll.
      while (::read(s.wake->fds[0], buf, sizeof buf) > 0) {
      }
    }
    std::vector<std::shared_ptr<Link>> dropped;
    {
      std::lock_guard<std::mutex> hold(s.mutex);
      // Taken out under the mutex and reported without it, since onDisconnect may call
      // removeClient(), which locks it.
      dropped.swap(s.dropped);
    }
    for (const auto& link : dropped) {
      link->closeDescriptor();
      if (s.stopping) break;
      if (!finishing_) onDisconnect(link->id());
    }
    if (s.stopping) break;
    if (fds[1].revents & POLLIN) {
      // One accept a round is enough: while more connections wait, the listener stays readable and
      // the next poll() returns at once.
      const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        bool full;
        {
          std::lock_guard<std::mutex> hold(s.mutex);
          // Only this thread adds links, so the count cannot grow between this test and the push
          // below.
          full = static_cast<int>(s.links.size()) >= s.maximum;
        }
        if (full) {
          // Read before the close, as it needs the open descriptor.
          const std::string address = Socket::peerAddress(fd);
          ::close(fd);
          if (!finishing_) onReject(address);
        } else {
          Socket::tune(fd);
          // Weak, so a link that outlives the session, held by an unsent OutMessage, does not keep
          // the pipe open and its poke does nothing.
          std::weak_ptr<WakePipe> wake = s.wake;
          auto link = std::make_shared<Link>(fd, s.nextId++, [wake] {
            if (auto pipe = wake.lock()) pipe->poke();
          }, kMaxQueuedBytes);
          // 0 is what client() returns for no connection, so the id after 4294967295 is 1.
          if (s.nextId == 0) s.nextId = 1;
          {
            std::lock_guard<std::mutex> hold(s.mutex);
            // Listed before onConnect, so that callback can already send to the new id.
            s.links.push_back(link);
          }
          if (!finishing_) onConnect(link->id());
        }
        if (s.stopping) break;
      }
    }
    // Taken again because poll() may have slept and callbacks may have run since the last reading.
    now = Link::Clock::now();
    for (size_t i = 0; i < polled.size() && !s.stopping; ++i) {
      const std::shared_ptr<Link>& link = polled[i];
      const short events = fds[i + 2].revents;
      if (link->isShut()) {
        // Shut by a send that failed or overflowed its queue, or removed: lose() tells which.
        if (!lose(link)) break;
        continue;
      }
      Link::Clock::time_point deadline;
      if (events & POLLOUT) {
        const Link::Flush flushed = link->flush();
        if (flushed == Link::Flush::Failed) {
          if (!lose(link)) break;
          continue;
        }
        if (flushed == Link::Flush::Empty && !finishing_) onDrained(link->id());
        if (s.stopping) break;
      } else if (link->sendDeadline(timeout, &deadline) && now >= deadline) {
        // The peer took nothing for the time-out (it may still be sending).
        link->shutDown();
        if (!lose(link)) break;
        continue;
      }
      // A hang-up or an error passes this test too, and the recv() below then shows how the
      // connection ended.
      if (!(events & ~POLLOUT)) continue;
      const ssize_t n = ::recv(link->fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // 0 is the peer's orderly close and a negative count a real error; both end the connection.
      bool alive = n > 0;
      if (alive)
        alive = link->reader().feed(buf, static_cast<size_t>(n), [&](uint8_t id, const uint8_t* p, size_t size) {
          if (s.stopping) return false;
          InStream in(p, size);
          try {
            onReceive(link->id(), id, in);
          } catch (const FileError&) {
            return false;
          }
          // onReceive may have stopped the server or removed this very connection, so both are
          // tested again.
          return !s.stopping.load() && !link->isShut();
        });
      if (!alive && !lose(link)) break;
    }
  }
  // Stopped: every connection closes without callbacks.
  std::vector<std::shared_ptr<Link>> rest;
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    rest.swap(s.links);
    rest.insert(rest.end(), s.dropped.begin(), s.dropped.end());
    s.dropped.clear();
  }
  for (const auto& link : rest) link->closeDescriptor();
  // Set once the descriptors are closed, so whoever sees it true has little more than the thread's
  // return to wait for.
  s.done = true;
}

void Server::joinEnded(bool all) { JoinEnded(stateMutex_, ended_, all); }

// The join waits out a callback still running, which is why a derived destructor must call this
// while its own members exist.
void Server::finish() {
  finishing_ = true;
  stop();
  joinEnded(true);
}

}  // namespace Tessera
