/*
 * Runs a receive thread for each connection and hands its messages to onReceive. A Session, shared
 * by the client and that thread, carries the link and the flags that tell how far its end has
 * come. open first closes the previous session and joins those that are done. close moves the
 * current session to ended_ and shuts its link, upon which the thread leaves run by itself and is
 * joined later.
 */
#include "platform/tessera/Client.h"

#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "platform/tessera/EndedSessions.h"
#include "platform/tessera/Link.h"
#include "platform/tessera/Socket.h"

namespace Tessera {

struct Client::Session {
  std::shared_ptr<Link> link;
  std::atomic<bool> closing{false};
  std::atomic<bool> done{false};
  std::thread thread;
};

Client::Client() = default;

Client::~Client() { finish(); }

void Client::onReceive(uint8_t, InStream&) {}

bool Client::open(Socket* socket, const char* host, int port) {
  std::unique_ptr<Socket> owned(socket);
  close();
  joinEnded(false);
  finishing_ = false;
  if (!owned || !owned->connect(host, port)) return false;
  auto session = std::make_shared<Session>();
  session->link = std::make_shared<Link>(owned->release(), 1);
  {
    std::lock_guard<std::mutex> hold(stateMutex_);
    current_ = session;
  }
  jobs_.setConnected(true);
  // Runs before the thread starts, so onReceive cannot come ahead of onConnect.
  onConnect();
  session->thread = std::thread([this, session] { run(session); });
  return true;
}

void Client::close() {
  const std::shared_ptr<Session> s = EndCurrent(stateMutex_, current_, ended_);
  if (s) {
    s->closing = true;
    s->link->shutDown();
  }
  jobs_.setConnected(false);
}

bool Client::isOpen() const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  return current_ && !current_->link->isShut();
}

std::string Client::localAddress() const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  return current_ ? Socket::localAddress(current_->link->fd()) : std::string();
}

int Client::localPort() const {
  std::lock_guard<std::mutex> hold(stateMutex_);
  return current_ ? Socket::localPortOf(current_->link->fd()) : -1;
}

OutMessage Client::send(uint8_t messageId) {
  std::lock_guard<std::mutex> hold(stateMutex_);
  return OutMessage(current_ ? current_->link : nullptr, messageId);
}

void Client::run(const std::shared_ptr<Session>& session) {
  Link& link = *session->link;
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::recv(link.fd(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const bool going = link.reader().feed(buf, static_cast<size_t>(n), [&](uint8_t id, const uint8_t* p, size_t size) {
      if (session->closing) return false;
      InStream in(p, size);
      try {
        onReceive(id, in);
      } catch (const FileError&) {
        return false;  // a damaged message: this connection ends
      }
      return !session->closing.load();
    });
    if (!going) break;
  }
  // After close() (also from the destructor) the object is not touched again.
  const bool unasked = !session->closing.exchange(true);
  link.closeDescriptor();
  if (unasked) {
    {
      std::lock_guard<std::mutex> hold(stateMutex_);
      // close may have filed this session already, and open may have put a new one in its place;
      // only a session that is still current is moved.
      if (current_ == session) {
        current_.reset();
        ended_.push_back(session);
      }
    }
    jobs_.setConnected(false);
    if (!finishing_) onDisconnect();
  }
  // Set last, so that joinEnded(false) picks only threads with nothing left to do and open hardly
  // waits for them.
  session->done = true;
}

void Client::joinEnded(bool all) { JoinEnded(stateMutex_, ended_, all); }

void Client::finish() {
  // Set before close, so that a thread which notices the end by itself from here on does not call
  // onDisconnect.
  finishing_ = true;
  close();
  joinEnded(true);
}

}  // namespace Tessera
