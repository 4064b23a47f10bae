/*
 * Moves sessions between rooms and turns lines and member lists into messages in the outbox. A
 * session's room number and the room's member list describe the same fact, and Enter and Forget,
 * both by way of Vacate, keep the two in step. Nothing is sent from here: the caller delivers the
 * box later.
 */
#include "ChatRooms.h"

#include "platform/hwgc/Protocol.h"

namespace chatrooms {

std::string Escape(const std::string& typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    if (c == '<')
      out += "<<";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      out += ' ';
    else
      out += c;
  }
  return out;
}

std::string Coloured(const char* colour, const std::string& markup) {
  return std::string("<COLOR;") + colour + ">" + markup + "</COLOR>";
}

void Tell(Outbox& box, uint32_t conn, const std::string& markup) {
  hwgc::ChatMessage m;
  m.id = hwgc::kChatLine;
  m.room = 0;
  m.text = markup;
  box.add(conn, m);
}

void Notice(Outbox& box, uint32_t conn, const std::string& markup) { Tell(box, conn, Coloured(kNoticeColour, markup)); }

void Say(ChannelState& state, ChannelState::Room& room, const std::string& markup, const ChannelState::User* from,
         Outbox& box, bool keep) {
  if (keep) {
    // Stored as finished markup, since Enter hands these lines to newcomers as they are. Past
    // kMaxHistory the oldest go first.
    room.lines.push_back(markup);
    while (room.lines.size() > hwgc::kMaxHistory) room.lines.pop_front();
  }
  hwgc::ChatMessage m;
  m.id = hwgc::kChatLine;
  m.room = room.id;
  m.text = markup;
  // The same bytes suit every member, so the line is encoded once. A null from, as for entering
  // and leaving, turns the ignore test off.
  const Outbox::Bytes bytes = Outbox::encode(m);
  for (uint32_t conn : room.members) {
    const ChannelState::ChatSession* s = state.chat(conn);
    if (!s || (from && s->user && s->user->ignored.count(from))) continue;
    box.put(conn, m.id, bytes);
  }
}

void PushMembers(ChannelState& state, ChannelState::Room& room, Outbox& box) {
  hwgc::ChatMessage list;
  list.id = hwgc::kChatMembers;
  list.room = room.id;
  std::vector<const ChannelState::User*> users;
  for (uint32_t conn : room.members) {
    const ChannelState::ChatSession* s = state.chat(conn);
    if (!s || !s->user) continue;
    list.members.push_back({s->user->seed.name, s->flags});
    // Filled in step with list.members, so that users[i] is the user behind members[i] when the
    // friends are marked below.
    users.push_back(s->user);
  }
  const Outbox::Bytes plain = Outbox::encode(list);
  for (uint32_t conn : room.members) {
    const ChannelState::ChatSession* s = state.chat(conn);
    if (!s || !s->user) continue;
    bool anyFriend = false;
    // The friend flag differs from member to member, so it is set on a copy; receivers with no
    // friend present share the plain encoding.
    hwgc::ChatMessage own = list;
    for (size_t i = 0; i < users.size(); ++i)
      if (s->user->friends.count(users[i])) {
        own.members[i].flags |= hwgc::kMemberFriend;
        anyFriend = true;
      }
    box.put(conn, list.id, anyFriend ? Outbox::encode(own) : plain);
  }
}

namespace {

void Vacate(ChannelState& state, ChannelState::ChatSession& session, Outbox& box) {
  ChannelState::Room* old = state.room(session.room);
  session.room = 0;
  if (!old) return;
  // The leaver is taken out first, so neither the farewell nor the new list reaches them. A made
  // room that is now empty is erased with its text, and old must not be used after that.
  std::erase(old->members, session.conn);
  if (old->members.empty() && !old->lasting) {
    state.rooms.erase(old->id);
    return;
  }
  const std::string name = session.user ? session.user->seed.name : std::string("?");
  Say(state, *old, Coloured(kPassingColour, name + " leaves the room."), nullptr, box, false);
  PushMembers(state, *old, box);
}

}  // namespace

void Enter(ChannelState& state, ChannelState::ChatSession& session, int roomId, Outbox& box) {
  // Leaving may erase a made room, so a session alone in one must not enter it again: the room
  // would be gone by the lookup below. Callers rule this out by comparing the room numbers first.
  Vacate(state, session, box);
  hwgc::ChatMessage entered;
  entered.id = hwgc::kChatEntered;
  ChannelState::Room* room = state.room(roomId);
  if (room) {
    const std::string name = session.user ? session.user->seed.name : std::string("?");
    // Said before the session joins the members, so the newcomer does not get the line about
    // themselves.
    Say(state, *room, Coloured(kPassingColour, name + " enters the room."), nullptr, box, false);
    session.room = roomId;
    room->members.push_back(session.conn);
    entered.room = roomId;
    entered.lines.assign(room->lines.begin(), room->lines.end());
  }
  box.add(session.conn, entered);
  if (room) PushMembers(state, *room, box);
}

void Forget(ChannelState& state, uint32_t conn, Outbox& box) {
  ChannelState::ChatSession* session = state.chat(conn);
  if (!session) return;
  // Read before the session is erased. The key can go only after that, because
  // dropKeyUnlessChatting looks for a remaining session of this user.
  ChannelState::User* user = session->user;
  Vacate(state, *session, box);
  state.chats.erase(conn);
  state.dropKeyUnlessChatting(user);
}

}  // namespace chatrooms
