/*
 * Keeps the state of one chat session and turns each call into a request that waits for its
 * answer. A call fills a ChatMessage and hands it to ask(), while onReceive() sorts what the
 * server sends: pushes about the room change the session's fields and signal an event, and other
 * messages are filed in pending_ under their job number for the waiting call. The session's fields
 * are guarded by the client's lock, which the calls take only after ask() has returned, since
 * onReceive() needs it too.
 */
#include "platform/hwgc/ChatClient.h"

#include <mutex>

#include "platform/tessera/Socket.h"

using hwgc::ChatMessage;

ChatClient::ChatClient() = default;

// finish() runs here, while the members and overrides of this class still exist; once the base
// destructor runs, a virtual call no longer reaches onReceive() or onDisconnect() of this class.
ChatClient::~ChatClient() { finish(); }

bool ChatClient::open(const char* host, int port) {
  close();
  return Tessera::Client::open(Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey)), host, port);
}

void ChatClient::close() {
  Tessera::Client::close();
  std::lock_guard<Tessera::Client> hold(*this);
  forgetSession();
}

void ChatClient::forgetSession() {
  loggedIn_ = false;
  key_.clear();
  name_.clear();
  room_ = 0;
  lines_.clear();
  // The count of added lines is never reset, so the mark moves up to it and the next getChat(true)
  // finds nothing fresh.
  linesTaken_ = linesAdded_;
  members_.clear();
  chatChanged_.signal();
  membersChanged_.signal();
}

void ChatClient::onDisconnect() {
  std::lock_guard<Tessera::Client> hold(*this);
  forgetSession();
}

bool ChatClient::isConnected() const { return isOpen(); }

bool ChatClient::isLoggedIn() const {
  std::lock_guard<Tessera::Client> hold(const_cast<ChatClient&>(*this));
  // The flag can outlast the socket until onDisconnect() has run, so both are checked.
  return loggedIn_ && isOpen();
}

Tessera::String ChatClient::userKey() const {
  std::lock_guard<Tessera::Client> hold(const_cast<ChatClient&>(*this));
  // The socket closes before the disconnect handler forgets the session: no key once closed.
  return isOpen() ? key_ : Tessera::String();
}

Tessera::String ChatClient::userName() const {
  std::lock_guard<Tessera::Client> hold(const_cast<ChatClient&>(*this));
  return name_;
}

bool ChatClient::ask(ChatMessage request, ChatMessage* answer) {
  return hwgc::Ask(*this, pending_, std::move(request), answer);
}

bool ChatClient::login(const char* userId, const char* password) {
  ChatMessage m;
  m.id = hwgc::kChatLogin;
  m.text = userId;
  m.password = password;
  return ask(std::move(m));
}

bool ChatClient::joinRoom(int room) {
  ChatMessage m;
  m.id = hwgc::kChatJoinRoom;
  m.room = room;
  return ask(std::move(m));
}

bool ChatClient::leaveRoom() {
  ChatMessage m;
  m.id = hwgc::kChatLeaveRoom;
  return ask(std::move(m));
}

int ChatClient::createRoom(int kind, const char* name) {
  ChatMessage m, answer;
  m.id = hwgc::kChatCreateRoom;
  m.number = static_cast<uint32_t>(kind);
  m.text = name;
  if (!ask(std::move(m), &answer) || answer.room <= 0) return 0;
  return answer.room;
}

bool ChatClient::getRooms() {
  ChatMessage m, answer;
  m.id = hwgc::kChatGetRooms;
  if (!ask(std::move(m), &answer)) return false;
  std::lock_guard<Tessera::Client> hold(*this);
  rooms_ = std::move(answer.rooms);
  return true;
}

bool ChatClient::sendChat(const char* text) {
  if (!text || !*text) return false;
  ChatMessage m;
  m.id = hwgc::kChatSay;
  m.text = text;
  return ask(std::move(m));
}

Tessera::String ChatClient::getChat(bool sinceLast) {
  std::lock_guard<Tessera::Client> hold(*this);
  chatChanged_.clear();
  size_t from = 0;
  if (sinceLast) {
    const uint64_t fresh = linesAdded_ - linesTaken_;
    // With 500 lines kept, 620 added and 617 taken, fresh is 3 and reading starts at 497. With 20
    // taken, fresh is 600, more than is kept, so reading starts at 0 and the 100 lines already
    // dropped are not returned.
    from = fresh < lines_.size() ? lines_.size() - size_t(fresh) : 0;
  }
  linesTaken_ = linesAdded_;
  std::string text;
  for (size_t i = from; i < lines_.size(); ++i) {
    text += lines_[i].str();
    text += '\n';
  }
  return Tessera::String(text);
}

void ChatClient::onReceive(uint8_t messageId, Tessera::InStream& in) {
  ChatMessage m;
  hwgc::ReadChatReply(messageId, in, &m);
  switch (messageId) {
    case hwgc::kChatEntered: {
      std::lock_guard<Tessera::Client> hold(*this);
      room_ = m.room;
      lines_.assign(m.lines.begin(), m.lines.end());
      linesAdded_ += lines_.size();
      // Puts the mark before the room's first line, so getChat(true) returns the whole opening
      // text.
      linesTaken_ = linesAdded_ - lines_.size();
      members_.clear();
      chatChanged_.signal();
      membersChanged_.signal();
      return;
    }
    case hwgc::kChatMembers: {
      std::lock_guard<Tessera::Client> hold(*this);
      if (m.room == 0 || m.room != room_) return;  // of a room already left
      members_ = std::move(m.members);
      membersChanged_.signal();
      return;
    }
    case hwgc::kChatLine: {
      std::lock_guard<Tessera::Client> hold(*this);
      // A line with room 0 is taken into whatever room is current.
      if (m.room != 0 && m.room != room_) return;
      lines_.push_back(std::move(m.text));
      if (lines_.size() > kMaxLines) lines_.pop_front();
      ++linesAdded_;
      chatChanged_.signal();
      return;
    }
    case hwgc::kChatLoginAnswer: {
      // A login starts a new session on the server, in no room.
      std::lock_guard<Tessera::Client> hold(*this);
      forgetSession();
      loggedIn_ = m.ok;
      if (m.ok) {
        key_ = m.key;
        name_ = m.name;
      }
      break;
    }
    default:
      break;
  }
  // Both are copied before m is moved from, and the answer is filed before the job is signalled,
  // so the waiting call finds it.
  const uint32_t job = m.job;
  const bool ok = m.ok;
  pending_.file(job, std::move(m));
  signalJob(job, ok);
}
