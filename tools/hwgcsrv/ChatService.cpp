/*
 * Answers the chat's requests: onReceive reads a message, finds the connection's session under the
 * state's lock, lets handle change the state and fill the answer, and sends once the lock is
 * released. Lines for other users gather in an outbox on the way, which goes out together with the
 * answer. Until a login has given the session a user, no other request reaches handle.
 */
#include "ChatService.h"

#include <climits>

#include "ChatCommands.h"
#include "ChatRooms.h"
#include "Passwords.h"

using hwgc::ChatMessage;
using ChatSession = ChannelState::ChatSession;

void ChatService::onConnect(uint32_t conn) {
  openSession(context_.state.chats, conn);
}

void ChatService::onDisconnect(uint32_t conn) {
  // The box lives outside the locked block, so that the farewell and member lists are delivered
  // after the mutex is free.
  Outbox box;
  {
    std::lock_guard<std::mutex> hold(context_.state.mutex);
    chatrooms::Forget(context_.state, conn, box);
  }
  context_.log.line("chat %u disconnected", conn);
  deliver(box);
}

void ChatService::onReceive(uint32_t conn, uint8_t messageId, Tessera::InStream& in) {
  ChatMessage m;
  readRequest(hwgc::ReadChatRequest, conn, messageId, in, &m);
  Outbox box;
  ChatMessage answer;
  answer.id = static_cast<uint8_t>(m.id + hwgc::kChatAnswerOffset);
  answer.job = m.job;
  std::string about;
  {
    std::lock_guard<std::mutex> hold(context_.state.mutex);
    ChatSession* s = context_.state.chat(conn);
    if (!s) return;  // dropped meanwhile
    // Because of this test the cases in handle other than the login, and the commands behind them,
    // can use s.user without a null check.
    if (m.id == hwgc::kChatLogin || s->user) answer.ok = handle(*s, m, answer, box);
    switch (m.id) {
      case hwgc::kChatLogin: about = " " + RequestLog::clean(m.text.str()); break;
      case hwgc::kChatJoinRoom: about = " " + std::to_string(m.room); break;
      case hwgc::kChatCreateRoom: about = " '" + RequestLog::clean(m.text.str()) + "'"; break;
      // What users say stays out of the log: a command is noted up to its first blank, so
      // "/whisper bob hi" gives "/whisper", and a plain line only by its length.
      case hwgc::kChatSay:
        about = m.text.str().starts_with("/") ? " " + RequestLog::clean(m.text.str().substr(0, m.text.str().find(' ')))
                                              : " " + std::to_string(m.text.length()) + " bytes";
        break;
      default: break;
    }
    // The session is still there after handle, as a login or an operator command forgets only
    // other sessions than the one being served.
    if (m.id != hwgc::kChatLogin && !s->user) about += " (not logged in)";
  }
  sendAnswer(conn, m.id, about, answer, box);
}

bool ChatService::handle(ChatSession& s, const ChatMessage& m, ChatMessage& answer, Outbox& box) {
  ChannelState& state = context_.state;
  switch (m.id) {
    case hwgc::kChatLogin:
      return login(s, m, answer, box);
    case hwgc::kChatJoinRoom: {
      ChannelState::Room* room = state.room(m.room);
      if (!room) return false;
      // Entering again would first vacate the room, and a made room with this one member would be
      // erased by that.
      if (s.room == m.room) return true;
      if (room->members.size() >= hwgc::kMaxMembers) {
        chatrooms::Notice(box, s.conn, "That room is full.");
        return false;
      }
      chatrooms::Enter(state, s, m.room, box);
      return true;
    }
    case hwgc::kChatLeaveRoom:
      chatrooms::Enter(state, s, 0, box);
      return true;
    case hwgc::kChatCreateRoom: {
      if (m.number != 0 || !IsTitle(m.text.str())) return false;
      // Ids are not used again, so nextRoom only grows; stopping at INT_MAX keeps the increment
      // below from overflowing.
      if (state.rooms.size() >= hwgc::kMaxRooms || state.nextRoom == INT_MAX) {
        chatrooms::Notice(box, s.conn, "No more rooms can be made now.");
        return false;
      }
      const int id = state.nextRoom++;
      ChannelState::Room& room = state.rooms[id];
      room.id = id;
      room.name = m.text.str();
      // The room is empty until here and not lasting. Enter makes its creator the first member,
      // and it goes when the last one leaves.
      chatrooms::Enter(state, s, id, box);
      answer.room = id;
      return true;
    }
    case hwgc::kChatGetRooms:
      for (const auto& [id, room] : state.rooms) answer.rooms.push_back({id, room.name});
      return true;
    case hwgc::kChatSay:
      return say(s, m.text.str(), box);
    default:
      return false;
  }
}

bool ChatService::login(ChatSession& s, const ChatMessage& m, ChatMessage& answer, Outbox& box) {
  ChannelState& state = context_.state;
  if (s.user) {  // a new login ends the session's old one
    chatrooms::Enter(state, s, 0, box);
    ChannelState::User* was = s.user;
    // Must come before the key is dropped: while s.user is set, chatOf finds this very session and
    // the key would stay.
    s.user = nullptr;
    state.dropKeyUnlessChatting(was);
  }
  ChannelState::User* user = state.findLogin(m.text.str());
  // An unknown login and a wrong password give the same answer.
  if (!user || !passwords::Verify(user->seed.passwordHash, m.password.str())) return false;
  // A user has one chat session at a time, and the newer login wins. This has to happen before the
  // new key is made, since Forget clears the user's key while s.user is still unset.
  if (ChatSession* old = state.chatOf(user); old && old != &s) {
    const uint32_t conn = old->conn;
    chatrooms::Notice(box, conn, "You logged in from another place.");
    chatrooms::Forget(state, conn, box);
    box.drops.push_back(conn);
  }
  s.user = user;
  // Starts again from the seed, so operator rights, away and mute from an earlier session do not
  // carry over.
  s.flags = user->seed.flags;
  s.muted = false;
  s.colour.clear();
  s.language = "english";
  user->key = passwords::NewKey();
  answer.key = user->key;
  answer.name = user->seed.name;
  answer.number = s.flags;
  return true;
}

bool ChatService::say(ChatSession& s, const std::string& line, Outbox& box) {
  if (line.empty()) return false;
  // Commands come before the room and mute tests, so that someone muted or in no room can still
  // use them; those that speak in a room test both themselves.
  if (line[0] == '/') return chatcommands::Run(context_.state, s, line, box);
  ChannelState::Room* room = context_.state.room(s.room);
  if (!room) {
    chatrooms::Notice(box, s.conn, "You are in no room.");
    return false;
  }
  if (s.muted) {
    chatrooms::Notice(box, s.conn, "You are muted.");
    return false;
  }
  const std::string text = chatrooms::Escape(line);
  // The chosen colour covers the text but not the name. The text was escaped before this, so the
  // tags added here are the only ones in the line.
  const std::string markup =
      "<B>" + s.user->seed.name + ":</B> " + (s.colour.empty() ? text : chatrooms::Coloured(s.colour.c_str(), text));
  chatrooms::Say(context_.state, *room, markup, s.user, box);
  return true;
}
