/*
 * Turns the messages of the chat and meta services into payload bytes and back. The public
 * functions check that the id belongs to their service and direction, then pass a Reader or Writer
 * to ChatFields or MetaFields, which visits that id's fields in wire order. The reader or writer
 * does the actual transfer and enforces the caps. The Read functions then check that the stream is
 * used up, and set the message's id last. Each refusal made here is a FileError, and nothing is
 * kept between calls.
 */
#include "platform/hwgc/Protocol.h"

namespace hwgc {
namespace {

using Tessera::FileError;
using Tessera::InStream;
using Tessera::OutStream;
using Tessera::String;

// Each message's fields are listed once (ChatFields, MetaFields) and walked by a reader or a
// writer, so that both directions follow one description.
struct Reader {
  // The caller's own stream, not a copy: the walk moves it forward, and EndOfMessage afterwards
  // looks at what is left in it.
  InStream& in;
  void u32(uint32_t& v) { v = in.streamIn<uint32_t>(); }
  void i32(int32_t& v) { v = in.streamIn<int32_t>(); }
  void flag(bool& v) {
    const uint8_t b = in.streamIn<uint8_t>();
    // A byte such as 2 is refused instead of being taken as true, so each flag has one valid form
    // on the wire.
    if (b > 1) throw FileError("a flag other than 0 or 1");
    v = b == 1;
  }
  void text(String& s, uint32_t cap) { s = ReadText(in, cap); }
  template <class T, class F>
  void list(std::vector<T>& items, uint32_t cap, size_t minItemBytes, F item) {
    const uint32_t count = in.streamInCount(minItemBytes);
    // The count comes from the other end, so it must pass this check before resize allocates for
    // it: with a cap of 256, a count of 257 ends here.
    if (count > cap) throw FileError("a list longer than its cap");
    // Emptied first so that a reused message starts with default items, not those of an earlier
    // read.
    items.clear();
    items.resize(count);
    // The item function gets this same reader, so the fields inside an item pass the same caps and
    // flag checks.
    for (T& x : items) item(*this, x);
  }
};

// Mirrors Reader's method names and parameters, since the same field templates are compiled for
// both. A new kind of field needs a method in each.
struct Writer {
  OutStream& out;
  void u32(const uint32_t& v) { out.streamOut(v); }
  void i32(const int32_t& v) { out.streamOut(v); }
  void flag(const bool& v) { out.streamOut(uint8_t(v ? 1 : 0)); }
  void text(const String& s, uint32_t cap) { WriteText(out, s, cap); }
  // The unnamed parameter is the smallest item size, which matters just when reading.
  template <class T, class F>
  void list(const std::vector<T>& items, uint32_t cap, size_t, F item) {
    if (items.size() > cap) throw FileError("a list longer than its cap");
    // The cast loses nothing: the size has passed the check against a 32-bit cap.
    out.streamOut(static_cast<uint32_t>(items.size()));
    for (const T& x : items) item(*this, const_cast<T&>(x));  // a writer only reads
  }
};

// Smallest byte size of a list item, for the count check before anything is allocated.
constexpr size_t kRoomBytes = 8, kMemberBytes = 8, kLineBytes = 4, kGameBytes = 28;

// Shared by RegisterGame and the items of GameList, so a game has one layout. Three empty texts of
// 4 bytes each and four numbers of 4 bytes make 12 + 16 = 28, which is kGameBytes; a change of
// fields here must change that constant too.
template <class IO>
void GameFields(IO& io, MetaServer::Game& g) {
  io.text(g.name, kMaxName);
  io.text(g.description, kMaxDescription);
  io.text(g.address, kMaxAddress);
  io.i32(g.port);
  io.i32(g.lag);
  io.i32(g.maxPlayers);
  io.i32(g.players);
}

// Takes the id as a parameter because m.id is not yet set while reading. The order of calls in a
// case is the order on the wire, and members that the case does not name keep their values.
template <class IO>
void ChatFields(IO& io, uint8_t id, ChatMessage& m) {
  switch (id) {
    case kChatLogin:
      io.u32(m.job);
      io.text(m.text, kMaxName);
      io.text(m.password, kMaxPassword);
      return;
    case kChatJoinRoom:
      io.u32(m.job);
      io.i32(m.room);
      return;
    case kChatLeaveRoom:
    case kChatGetRooms:
      io.u32(m.job);
      return;
    case kChatCreateRoom:
      io.u32(m.job);
      io.u32(m.number);
      io.text(m.text, kMaxName);
      return;
    case kChatSay:
      io.u32(m.job);
      io.text(m.text, kMaxTyped);
      return;
    // The fields after ok are on the wire whatever ok says. A refusal with empty key and name is
    // still 4 + 1 + 4 + 4 + 4 = 17 bytes.
    case kChatLoginAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      io.text(m.key, kMaxKey);
      io.text(m.name, kMaxName);
      io.u32(m.number);
      return;
    case kChatJoinAnswer:
    case kChatLeaveAnswer:
    case kChatSayAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      return;
    case kChatCreateAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      io.i32(m.room);
      return;
    case kChatRoomList:
      io.u32(m.job);
      io.flag(m.ok);
      // The lambda takes auto& so that it serves Reader and Writer alike. A room with an empty
      // name is 4 bytes of id and 4 of length, hence kRoomBytes.
      io.list(m.rooms, kMaxRooms, kRoomBytes, [](auto& f, Room& r) {
        f.i32(r.id);
        f.text(r.name, kMaxName);
      });
      return;
    // A push has no job number, so m.job keeps its old value and says nothing about this message.
    case kChatEntered:
      io.i32(m.room);
      io.list(m.lines, kMaxHistory, kLineBytes, [](auto& f, String& line) { f.text(line, kMaxLine); });
      return;
    case kChatMembers:
      io.i32(m.room);
      io.list(m.members, kMaxMembers, kMemberBytes, [](auto& f, Member& member) {
        f.text(member.name, kMaxName);
        f.u32(member.flags);
      });
      return;
    case kChatLine:
      io.i32(m.room);
      io.text(m.text, kMaxLine);
      return;
    // The id checks of the public functions admit just the ids handled above; this catches an id
    // added to their ranges but not to the switch.
    default:
      throw FileError("an unknown chat message");
  }
}

template <class IO>
void MetaFields(IO& io, uint8_t id, MetaMessage& m) {
  switch (id) {
    case kMetaLogin:
      io.u32(m.job);
      io.text(m.text, kMaxKey);
      return;
    case kMetaGetGames:
    case kMetaRemoveGame:
    case kMetaGetAddress:
      io.u32(m.job);
      return;
    case kMetaRegisterGame:
      io.u32(m.job);
      GameFields(io, m.game);
      return;
    case kMetaGetUpdate:
      io.u32(m.job);
      io.i32(m.number);
      return;
    case kMetaSendMotd:
      io.u32(m.job);
      io.text(m.text, kMaxNews);
      return;
    case kMetaLoginAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      io.i32(m.number);
      io.text(m.name, kMaxName);
      io.u32(m.rights);
      io.text(m.text, kMaxNews);
      return;
    case kMetaGameList:
      io.u32(m.job);
      io.flag(m.ok);
      io.list(m.games, kMaxGames, kGameBytes, [](auto& f, MetaServer::Game& g) { GameFields(f, g); });
      return;
    case kMetaRegisterAnswer:
    case kMetaRemoveAnswer:
    case kMetaMotdAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      return;
    // All three texts are written even when there is no update; an empty one costs its 4 length
    // bytes.
    case kMetaUpdateAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      io.text(m.update.server, kMaxUpdateText);
      io.text(m.update.path, kMaxUpdateText);
      io.text(m.update.file, kMaxUpdateText);
      return;
    case kMetaAddressAnswer:
      io.u32(m.job);
      io.flag(m.ok);
      io.text(m.text, kMaxAddress);
      return;
    // A push, without a job number like those of the chat service.
    case kMetaNews:
      io.text(m.text, kMaxNews);
      return;
    default:
      throw FileError("an unknown meta message");
  }
}

// Must run after the field walk. Leftover bytes mean that the two ends disagree about the fields,
// so the values already read cannot be relied on.
void EndOfMessage(const InStream& in) {
  if (in.left() != 0) throw FileError("bytes after the end of the message");
}

}  // namespace

bool IsChatRequest(uint8_t id) { return id >= kChatLogin && id <= kChatSay; }
// Two ranges, because the ids between the last answer (0x55) and the first push (0x60) are not in
// use. Both ranges rely on consecutive ids.
bool IsChatReply(uint8_t id) {
  return (id >= kChatLoginAnswer && id <= kChatSayAnswer) || (id >= kChatEntered && id <= kChatLine);
}
bool IsMetaRequest(uint8_t id) { return id >= kMetaLogin && id <= kMetaGetAddress; }
// News stands apart from the answers: 0x77 lies between them and is refused.
bool IsMetaReply(uint8_t id) { return (id >= kMetaLoginAnswer && id <= kMetaAddressAnswer) || id == kMetaNews; }

// Names repeat across the services, for example "Login" for both 0x10 and 0x20, so a log that
// needs to tell them apart must show more than the name.
const char* MessageName(uint8_t id) {
  switch (id) {
    case kChatLogin: return "Login";
    case kChatJoinRoom: return "JoinRoom";
    case kChatLeaveRoom: return "LeaveRoom";
    case kChatCreateRoom: return "CreateRoom";
    case kChatGetRooms: return "GetRooms";
    case kChatSay: return "Chat";
    case kChatLoginAnswer: return "LoginAnswer";
    case kChatJoinAnswer: return "JoinAnswer";
    case kChatLeaveAnswer: return "LeaveAnswer";
    case kChatCreateAnswer: return "CreateAnswer";
    case kChatRoomList: return "RoomList";
    case kChatSayAnswer: return "ChatAnswer";
    case kChatEntered: return "Entered";
    case kChatMembers: return "Members";
    case kChatLine: return "Line";
    case kMetaLogin: return "Login";
    case kMetaGetGames: return "GetGames";
    case kMetaRegisterGame: return "RegisterGame";
    case kMetaRemoveGame: return "RemoveGame";
    case kMetaGetUpdate: return "GetUpdate";
    case kMetaSendMotd: return "SendMotd";
    case kMetaGetAddress: return "GetAddress";
    case kMetaLoginAnswer: return "LoginAnswer";
    case kMetaGameList: return "GameList";
    case kMetaRegisterAnswer: return "RegisterAnswer";
    case kMetaRemoveAnswer: return "RemoveAnswer";
    case kMetaUpdateAnswer: return "UpdateAnswer";
    case kMetaMotdAnswer: return "MotdAnswer";
    case kMetaAddressAnswer: return "AddressAnswer";
    case kMetaNews: return "News";
    default: return "?";
  }
}

String ReadText(InStream& in, uint32_t cap) {
  const uint32_t size = in.streamIn<uint32_t>();
  if (size > cap) throw FileError("a text longer than its cap");
  // Checked before the string is allocated, so a short message that claims a long text costs no
  // memory.
  if (size > in.left()) throw FileError("a text longer than the message");
  std::string bytes(size, '\0');
  in.streamInRaw(bytes.data(), size);
  return String(bytes);
}

void WriteText(OutStream& out, const String& text, uint32_t cap) {
  // The cap counts bytes, and a text of exactly cap bytes passes, as it does in ReadText.
  if (text.length() > cap) throw FileError("a text longer than its cap");
  out.streamOut(static_cast<uint32_t>(text.length()));
  out.streamOutRaw(text.c_str(), text.length());
}

// When a field is past its cap, the fields before it are already in out: a login with a 300-byte
// password leaves the job and user id there. Write into a separate buffer and send it after this
// returns, as Ask does.
void Write(OutStream& out, const ChatMessage& m) {
  if (!IsChatRequest(m.id) && !IsChatReply(m.id)) throw FileError("an unknown chat message");
  Writer w{out};
  // The cast is needed because the field templates take a mutable message for Reader's sake;
  // Writer's methods change nothing in it.
  ChatFields(w, m.id, const_cast<ChatMessage&>(m));
}

void Write(OutStream& out, const MetaMessage& m) {
  if (!IsMetaRequest(m.id) && !IsMetaReply(m.id)) throw FileError("an unknown meta message");
  Writer w{out};
  MetaFields(w, m.id, const_cast<MetaMessage&>(m));
}

// After a FileError the message may be partly overwritten, so its contents must not be used.
void ReadChatRequest(uint8_t id, InStream& in, ChatMessage* m) {
  if (!IsChatRequest(id)) throw FileError("not a chat request");
  Reader r{in};
  ChatFields(r, id, *m);
  EndOfMessage(in);
  // Set last, so that the message takes the new id just when it was read whole.
  m->id = id;
}

void ReadChatReply(uint8_t id, InStream& in, ChatMessage* m) {
  if (!IsChatReply(id)) throw FileError("not a chat answer or push");
  Reader r{in};
  ChatFields(r, id, *m);
  EndOfMessage(in);
  m->id = id;
}

void ReadMetaRequest(uint8_t id, InStream& in, MetaMessage* m) {
  if (!IsMetaRequest(id)) throw FileError("not a meta request");
  Reader r{in};
  MetaFields(r, id, *m);
  EndOfMessage(in);
  m->id = id;
}

void ReadMetaReply(uint8_t id, InStream& in, MetaMessage* m) {
  if (!IsMetaReply(id)) throw FileError("not a meta answer or push");
  Reader r{in};
  MetaFields(r, id, *m);
  EndOfMessage(in);
  m->id = id;
}

}  // namespace hwgc
