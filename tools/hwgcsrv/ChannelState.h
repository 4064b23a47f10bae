#pragma once
// Everything the two services of the local channel server share: the users with their user keys,
// friends and ignore lists, the chat sessions and rooms, the meta sessions, the news and the game
// list. Each service holds `mutex` while it handles one message (and sends only after).
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ServerSeed.h"
#include "platform/hwgc/MetaServer.h"

class ChannelState {
 public:
  // At most this many connections per service.
  static constexpr int kMaxConnections = 256;

  struct User {
    SeedUser seed;
    std::string key;  // of the last chat login, while it lasts; the meta login takes it
    std::set<const User*> friends, ignored;
  };

  struct ChatSession {
    uint32_t conn = 0;
    std::string peer;
    User* user = nullptr;  // none until the login
    uint32_t flags = 0;    // member flags but friend
    int room = 0;
    bool muted = false;
    std::string colour;  // "bbggrr" of the user's lines; empty: plain
    std::string language = "english";
  };

  struct Room {
    int id = 0;
    std::string name;
    bool lasting = false;  // from the seed; made rooms go when their last member leaves
    std::deque<std::string> lines;
    std::vector<uint32_t> members;  // chat connections, in the order they came
  };

  struct MetaSession {
    uint32_t conn = 0;
    std::string peer;
    User* user = nullptr;
  };

  struct ListedGame {
    MetaServer::Game game;
    const User* owner = nullptr;  // none: listed by the seed
  };

  explicit ChannelState(const ServerSeed& seed);
  ChannelState(const ChannelState&) = delete;
  ChannelState& operator=(const ChannelState&) = delete;

  std::mutex mutex;

  User* findLogin(const std::string& login);
  // By the name shown, without regard to case; only users with a chat session.
  ChatSession* findChatByName(const std::string& name);
  ChatSession* chatOf(const User* user);
  // The user key is the meta service's only credential: it lasts while its user has a chat
  // session, and goes (no meta login takes it) when the last one ends.
  void dropKeyUnlessChatting(User* user);
  ChatSession* chat(uint32_t conn);
  MetaSession* meta(uint32_t conn);
  Room* room(int id);
  // The room that /push sends users to: the seed's first.
  int lobby() const;

  std::vector<User> users;  // fixed after construction, so pointers to them last
  std::map<uint32_t, ChatSession> chats;
  std::map<int, Room> rooms;
  int nextRoom = 1;
  std::map<uint32_t, MetaSession> metas;
  std::string news;
  std::vector<ListedGame> games;
  std::map<int, MetaServer::Update> updates;
};
