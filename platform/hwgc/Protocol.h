#pragma once
// The wire protocol of the channel services, the chat service and the meta service. Both ends are
// ours (ChatClient and MetaClient here, the local server hwgcsrv), written from the tables below.
// Nothing is encrypted: a chat login's password crosses the wire in clear, which is why hwgcsrv
// listens on 127.0.0.1 unless told otherwise.
//
// Framing is the class library's: a u32 length, the message id (u8), the payload. Numbers are
// little-endian i32 or u32, "ok" one byte (0 or 1); a text is a u32 length and that many bytes (no
// terminating zero), capped as named; a list is a u32 count and its items. A message holds exactly
// its fields: a reader refuses a text or count past its cap, an unknown id, a short message and
// bytes left over, and the connection that sent it is closed.
//
// Every request begins with a job number that its one answer repeats; the client's call waits for
// that answer for kAnswerTimeoutMs. Pushes come unasked, and a server sends a request's pushes
// before its answer, so a call returns with what it changed already in place. Message ids are
// unique across both services.
//
// Chat service (default port 8000)
//   id    dir  message        payload
//   0x10  C>S  Login          job, user id (kMaxName), password (kMaxPassword)
//   0x11  C>S  JoinRoom       job, room (i32)
//   0x12  C>S  LeaveRoom      job
//   0x13  C>S  CreateRoom     job, kind (u32, 0: an open room), name (kMaxName)
//   0x14  C>S  GetRooms       job
//   0x15  C>S  Chat           job, line (kMaxTyped); a line beginning with "/" is a command
//   0x50  S>C  LoginAnswer    job, ok, user key (kMaxKey), user name (kMaxName), member flags (u32)
//   0x51  S>C  JoinAnswer     job, ok
//   0x52  S>C  LeaveAnswer    job, ok
//   0x53  S>C  CreateAnswer   job, ok, room (i32): the new room, which the caller is now in
//   0x54  S>C  RoomList       job, ok, count (kMaxRooms) x { room (i32), name (kMaxName) }
//   0x55  S>C  ChatAnswer     job, ok
//   0x60  S>C  Entered        room (i32, 0: none), count (kMaxHistory) x line (kMaxLine): the user
//                             is now in that room, with the room's last lines; no members until
//                             the next Members
//   0x61  S>C  Members        room (i32), count (kMaxMembers) x { name (kMaxName), flags (u32) }
//   0x62  S>C  Line           room (i32; 0: for this user alone, wherever), line (kMaxLine)
//
// Meta service (default port 8002)
//   0x20  C>S  Login          job, user key (kMaxKey) as the chat login handed it out
//   0x21  C>S  GetGames       job
//   0x22  C>S  RegisterGame   job, game (an empty address: the one the server sees)
//   0x23  C>S  RemoveGame     job
//   0x24  C>S  GetUpdate      job, installed version (i32)
//   0x25  C>S  SendMotd       job, news text (kMaxNews)
//   0x26  C>S  GetAddress     job
//   0x70  S>C  LoginAnswer    job, ok, user id (i32), user name (kMaxName), rights (u32), news (kMaxNews)
//   0x71  S>C  GameList       job, ok, count (kMaxGames) x game
//   0x72  S>C  RegisterAnswer job, ok
//   0x73  S>C  RemoveAnswer   job, ok
//   0x74  S>C  UpdateAnswer   job, ok, server, path, file name (kMaxUpdateText each)
//   0x75  S>C  MotdAnswer     job, ok
//   0x76  S>C  AddressAnswer  job, ok, address (kMaxAddress): the caller's, as the server sees it
//   0x78  S>C  News           news (kMaxNews): the news text changed
//   game: name (kMaxName), description (kMaxDescription), address (kMaxAddress), then port, lag,
//         maximum players, players (i32 each)
//
// Chat lines are in the channel client's rich-text markup: "<B>" and "</B>" bold, "<COLOR;bbggrr>"
// and "</COLOR>" colour, "<<" one "<". The server doubles every "<" that a user typed.
#include <cstdint>
#include <vector>

#include "platform/hwgc/MetaServer.h"
#include "platform/tessera/InStream.h"
#include "platform/tessera/OutStream.h"
#include "platform/tessera/String.h"

namespace hwgc {

// Chat service.
constexpr uint8_t kChatLogin = 0x10, kChatJoinRoom = 0x11, kChatLeaveRoom = 0x12, kChatCreateRoom = 0x13,
                  kChatGetRooms = 0x14, kChatSay = 0x15;
constexpr uint8_t kChatLoginAnswer = 0x50, kChatJoinAnswer = 0x51, kChatLeaveAnswer = 0x52, kChatCreateAnswer = 0x53,
                  kChatRoomList = 0x54, kChatSayAnswer = 0x55;
constexpr uint8_t kChatEntered = 0x60, kChatMembers = 0x61, kChatLine = 0x62;
// An answer's id is its request's plus this.
constexpr uint8_t kChatAnswerOffset = 0x40;

// Meta service.
constexpr uint8_t kMetaLogin = 0x20, kMetaGetGames = 0x21, kMetaRegisterGame = 0x22, kMetaRemoveGame = 0x23,
                  kMetaGetUpdate = 0x24, kMetaSendMotd = 0x25, kMetaGetAddress = 0x26;
constexpr uint8_t kMetaLoginAnswer = 0x70, kMetaGameList = 0x71, kMetaRegisterAnswer = 0x72, kMetaRemoveAnswer = 0x73,
                  kMetaUpdateAnswer = 0x74, kMetaMotdAnswer = 0x75, kMetaAddressAnswer = 0x76;
constexpr uint8_t kMetaNews = 0x78;
constexpr uint8_t kMetaAnswerOffset = 0x50;

// Caps, in bytes or items.
constexpr uint32_t kMaxName = 64;          // user ids, user names, room and game names
constexpr uint32_t kMaxPassword = 256;
constexpr uint32_t kMaxKey = 64;           // the user key
constexpr uint32_t kMaxTyped = 512;        // a typed chat line
constexpr uint32_t kMaxLine = 4096;        // a line of chat text in markup
constexpr uint32_t kMaxHistory = 100;      // lines a room keeps
constexpr uint32_t kMaxMembers = 512;
constexpr uint32_t kMaxRooms = 256;
constexpr uint32_t kMaxGames = 256;
constexpr uint32_t kMaxDescription = 1024;
constexpr uint32_t kMaxAddress = 255;
constexpr uint32_t kMaxNews = 16384;
constexpr uint32_t kMaxUpdateText = 1024;

// How long a client's call waits for its answer.
constexpr int kAnswerTimeoutMs = 5000;

// Member flags of the chat's member list (the client shows them as icons).
constexpr uint32_t kMemberRegistered = 0x02;
constexpr uint32_t kMemberFriend = 0x04;  // a friend of the user who receives the list
constexpr uint32_t kMemberStaff = 0x08;
constexpr uint32_t kMemberAway = 0x10;
constexpr uint32_t kMemberOperator = 0x20;

// Rights of a meta login.
constexpr uint32_t kRightNews = 0x01;       // may publish the news text
constexpr uint32_t kRightsGameList = 0x70;  // any of them: may use the game list

struct Member {
  Tessera::String name;
  uint32_t flags = 0;
};

struct Room {
  int32_t id = 0;
  Tessera::String name;
};

// One chat-service message of either direction: the fields that its id uses (table above).
struct ChatMessage {
  uint8_t id = 0;
  uint32_t job = 0;
  bool ok = false;
  int32_t room = 0;
  uint32_t number = 0;             // CreateRoom: kind; LoginAnswer: member flags
  Tessera::String text;            // Login: user id; CreateRoom: name; Chat, Line: the line
  Tessera::String password;        // Login
  Tessera::String key, name;       // LoginAnswer
  std::vector<Room> rooms;         // RoomList
  std::vector<Member> members;     // Members
  std::vector<Tessera::String> lines;  // Entered
};

// One meta-service message of either direction.
struct MetaMessage {
  uint8_t id = 0;
  uint32_t job = 0;
  bool ok = false;
  int32_t number = 0;              // GetUpdate: version; LoginAnswer: user id
  uint32_t rights = 0;             // LoginAnswer
  Tessera::String text;            // Login: key; SendMotd, LoginAnswer, News: news; AddressAnswer: address
  Tessera::String name;            // LoginAnswer
  MetaServer::Game game;           // RegisterGame
  std::vector<MetaServer::Game> games;  // GameList
  MetaServer::Update update;       // UpdateAnswer
};

bool IsChatRequest(uint8_t id);
bool IsChatReply(uint8_t id);  // answers and pushes
bool IsMetaRequest(uint8_t id);
bool IsMetaReply(uint8_t id);
// The message's name in the table, for logs; "?" when unknown.
const char* MessageName(uint8_t id);

// Write the payload of message m.id; FileError when a field is past its cap or the id is unknown
// (nothing is sent then).
void Write(Tessera::OutStream& out, const ChatMessage& m);
void Write(Tessera::OutStream& out, const MetaMessage& m);

// Read a whole message of that id into m (whose other fields stay as they were). FileError when it
// is of the other direction, unknown, damaged, past a cap, or followed by more bytes.
void ReadChatRequest(uint8_t id, Tessera::InStream& in, ChatMessage* m);
void ReadChatReply(uint8_t id, Tessera::InStream& in, ChatMessage* m);
void ReadMetaRequest(uint8_t id, Tessera::InStream& in, MetaMessage* m);
void ReadMetaReply(uint8_t id, Tessera::InStream& in, MetaMessage* m);

// A text of at most cap bytes; FileError past it, before anything is allocated.
Tessera::String ReadText(Tessera::InStream& in, uint32_t cap);
void WriteText(Tessera::OutStream& out, const Tessera::String& text, uint32_t cap);

}  // namespace hwgc
