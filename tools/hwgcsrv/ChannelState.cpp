/*
 * Builds the shared state from the seed and answers the lookups that both services make on it. The
 * pointers returned lead into the state's own containers, and nothing here locks, so they are good
 * only while the caller holds the mutex and the entry is still there. A miss gives null, or 0 from
 * the lobby search.
 */
#include "ChannelState.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ChannelState::ChannelState(const ServerSeed& seed) : news(seed.news), updates(seed.updates) {
  users.reserve(seed.users.size());
  for (const SeedUser& u : seed.users) users.push_back(User{u, {}, {}, {}});
  for (const SeedRoom& r : seed.rooms) {
    Room& room = rooms[r.id];
    room.id = r.id;
    room.name = r.name;
    room.lasting = true;
    // Made rooms are numbered on from here: seed ids 3 and 7 leave nextRoom at 8.
    nextRoom = std::max(nextRoom, r.id + 1);
  }
  for (const MetaServer::Game& g : seed.games) games.push_back(ListedGame{g, nullptr});
}

ChannelState::User* ChannelState::findLogin(const std::string& login) {
  for (User& u : users)
    if (u.seed.login == login) return &u;
  return nullptr;
}

ChannelState::ChatSession* ChannelState::findChatByName(const std::string& name) {
  for (auto& [conn, s] : chats)
    if (s.user && SameText(s.user->seed.name, name)) return &s;
  return nullptr;
}

ChannelState::ChatSession* ChannelState::chatOf(const User* user) {
  for (auto& [conn, s] : chats)
    if (user && s.user == user) return &s;
  return nullptr;
}

// Callers first unset the session's user or erase the session; otherwise chatOf still finds it and
// the key stays.
void ChannelState::dropKeyUnlessChatting(User* user) {
  if (user && !chatOf(user)) user->key.clear();
}

ChannelState::ChatSession* ChannelState::chat(uint32_t conn) {
  auto it = chats.find(conn);
  return it == chats.end() ? nullptr : &it->second;
}

ChannelState::MetaSession* ChannelState::meta(uint32_t conn) {
  auto it = metas.find(conn);
  return it == metas.end() ? nullptr : &it->second;
}

ChannelState::Room* ChannelState::room(int id) {
  auto it = rooms.find(id);
  return it == rooms.end() ? nullptr : &it->second;
}

// The map runs by ascending id, so this is the lasting room with the lowest id.
int ChannelState::lobby() const {
  for (const auto& [id, r] : rooms)
    if (r.lasting) return id;
  return 0;
}
