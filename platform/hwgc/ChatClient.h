#pragma once
// The channel's chat connection: login, rooms, the chat text and the member list of the current
// room (protocol in Protocol.h).
//
// The calls block the calling thread until the server answers, hwgc::kAnswerTimeoutMs at most; no
// answer, a refusal or a lost connection is false. The chat text and the member list arrive on the
// connection's own thread, which sets chatChanged() and membersChanged(). Read members() under
// lock(), and never hold the lock while making a call.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/hwgc/PendingAnswers.h"
#include "platform/hwgc/Protocol.h"
#include "platform/tessera/Client.h"
#include "platform/tessera/Event.h"
#include "platform/tessera/String.h"

class ChatClient : public Tessera::Client {
 public:
  using Member = hwgc::Member;
  using Room = hwgc::Room;
  // Lines of chat text kept; the oldest go first.
  static constexpr size_t kMaxLines = 500;

  ChatClient();
  ~ChatClient() override;

  bool open(const char* host, int port);
  void close();

  // Afterwards isLoggedIn() tells the outcome.
  bool login(const char* userId, const char* password);
  // The current room's text and members are in place when these return.
  bool joinRoom(int room);
  bool leaveRoom();
  // kind 0: an open room. The id of the new room, which the caller is then in; 0 when refused.
  int createRoom(int kind, const char* name);
  // Then rooms() holds the rooms' names and ids.
  bool getRooms();
  const std::vector<Room>& rooms() const { return rooms_; }
  // One line; a line beginning with "/" is a command for the server. Its own pushes (the line in
  // the room's text, a command's answer) are in place when it returns.
  bool sendChat(const char* text);
  // The chat text of the current room in the rich-text markup, each line ended by LF; with
  // sinceLast only the lines that came after the previous call. Clears chatChanged().
  Tessera::String getChat(bool sinceLast);

  bool isConnected() const;
  bool isLoggedIn() const;
  // The user key hands the chat login on to the meta login and to the web pages.
  Tessera::String userKey() const;
  Tessera::String userName() const;
  Tessera::Event& chatChanged() { return chatChanged_; }
  Tessera::Event& membersChanged() { return membersChanged_; }
  // Name and flag word (hwgc::kMember...) of each member of the current room. Under lock().
  const std::vector<Member>& members() const { return members_; }

  // The reader of everything the server sends (FileError when damaged: the connection ends).
  // Public so that a harness can feed it without a socket.
  void onReceive(uint8_t messageId, Tessera::InStream& in) override;

 protected:
  void onDisconnect() override;

 private:
  void forgetSession();  // under the lock
  bool ask(hwgc::ChatMessage request, hwgc::ChatMessage* answer = nullptr);

  hwgc::PendingAnswers<hwgc::ChatMessage> pending_;
  // Below: under the client's lock.
  bool loggedIn_ = false;
  Tessera::String key_, name_;
  int room_ = 0;
  std::deque<Tessera::String> lines_;
  uint64_t linesAdded_ = 0, linesTaken_ = 0;  // for getChat(true)
  std::vector<Member> members_;
  std::vector<Room> rooms_;
  Tessera::Event chatChanged_, membersChanged_;
};
