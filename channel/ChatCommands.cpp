/*
 * Maps menu ids to chat lines through one table, which both the enabling of a command and the
 * building of its line consult, so the two agree on which commands need a member. Whisper is
 * handled outside the table because it only prepares text for the input line. The member list's
 * icon also serves as its sort rank, and the news submission reads a file and hands it to the meta
 * client.
 */
#include "channel/ChatCommands.h"

#include <algorithm>
#include <cstdio>

#include "channel/Resource.h"
#include "platform/hwgc/MetaClient.h"
#include "platform/tessera/FileDisk.h"

namespace channel {

// Built on the first call and constant afterwards, so the row pointers that FindChatCommand
// returns stay valid while the program runs normally.
const std::vector<ChatCommand>& ChatCommands() {
  static const std::vector<ChatCommand> table = {
      {ID_CHAT_CLAP, "/clap '%s'", "/clap"},
      {ID_CHAT_GIGGLE, "/giggle '%s'", "/giggle"},
      {ID_CHAT_HUG, "/hug '%s'", "/hug"},
      {ID_CHAT_KISS, "/kiss '%s'", "/kiss"},
      {ID_CHAT_LAUGH, "/laugh '%s'", "/laugh"},
      {ID_CHAT_NOD, "/nod '%s'", "/nod"},
      {ID_CHAT_SLAP, "/slap '%s'", "/slap"},
      {ID_CHAT_SMILE, "/smile '%s'", "/smile"},
      {ID_CHAT_WINK, "/wink '%s'", "/wink"},
      {ID_CHAT_WAVE, "/wave '%s'", "/wave"},
      {ID_CHAT_AWAY, nullptr, "/away"},
      {ID_COLOR_BLUE, nullptr, "/color blue"},
      {ID_COLOR_GREEN, nullptr, "/color green"},
      {ID_COLOR_RED, nullptr, "/color red"},
      {ID_COLOR_CYAN, nullptr, "/color cyan"},
      {ID_COLOR_GRAY, nullptr, "/color gray"},
      {ID_COLOR_LIGHTGRAY, nullptr, "/color lightgray"},
      {ID_COLOR_MAGENTA, nullptr, "/color magenta"},
      {ID_COLOR_ORANGE, nullptr, "/color orange"},
      {ID_COLOR_PINK, nullptr, "/color pink"},
      {ID_COLOR_YELLOW, nullptr, "/color yellow"},
      {ID_COLOR_WHITE, nullptr, "/color white"},
      {ID_COLOR_CORAL, nullptr, "/color coral"},
      {ID_COLOR_GOLD, nullptr, "/color gold"},
      {ID_COLOR_TAN, nullptr, "/color tan"},
      {ID_COLOR_KHAKI, nullptr, "/color khaki"},
      {ID_COLOR_LAVENDER, nullptr, "/color lavender"},
      {ID_COLOR_HOTPINK, nullptr, "/color hotpink"},
      {ID_COLOR_PLUM, nullptr, "/color plum"},
      {ID_COLOR_AQUAMARINE, nullptr, "/color aquamarine"},
      {ID_COLOR_SKYBLUE, nullptr, "/color skyblue"},
      {ID_CHAT_FRIEND, "/friend '%s'", "/friend"},
      {ID_CHAT_IGNORE, "/ignore '%s'", "/ignore"},
      {ID_LANGUAGE_ENGLISH, nullptr, "/language english"},
      {ID_LANGUAGE_GERMAN, nullptr, "/language german"},
      {ID_CHAT_WHO, "/who '%s'", nullptr},
      {ID_CHAT_DISCONNECT, "/disconnect '%s'", nullptr},
      {ID_CHAT_MUTE, "/mute '%s'", nullptr},
      {ID_CHAT_OP, "/op '%s'", nullptr},
      {ID_CHAT_PUSH, "/push '%s'", nullptr},
  };
  return table;
}

// Null for an id without a row, ID_CHAT_WHISPER among them; callers must test for it.
const ChatCommand* FindChatCommand(int id) {
  for (const ChatCommand& c : ChatCommands())
    if (c.id == id) return &c;
  return nullptr;
}

bool ChatCommandEnabled(int id, bool memberSelected) {
  if (id == ID_CHAT_WHISPER) return memberSelected;
  const ChatCommand* c = FindChatCommand(id);
  return c && (c->alone || memberSelected);
}

namespace {
std::string WithName(const char* format, const std::string& member) {
  std::string out;
  // The name is inserted by hand instead of by printf, so a '%' in it stays plain text. "/hug
  // '%s'" with Bob gives "/hug 'Bob'". Reading p[1] is within bounds because p[0] isn't the
  // terminator.
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += member;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}
}  // namespace

bool ChatLineFor(int id, const std::string& member, std::string* line) {
  const ChatCommand* c = FindChatCommand(id);
  if (!c) return false;
  // The member form wins when both exist. A command without one ignores the selection: "/away" is
  // sent as it is even with a member chosen. When the result is false, *line is left untouched.
  if (!member.empty() && c->withMember) {
    *line = WithName(c->withMember, member);
    return true;
  }
  if (!c->alone) return false;
  *line = c->alone;
  return true;
}

std::string WhisperLine(const std::string& member) { return WithName("/whisper '%s' ", member); }

int MemberImage(uint32_t flags) {
  // The order of the tests is the precedence when several bits are set: 0x28 gives 4 (operator),
  // and 0x0A gives 0 (staff).
  if (flags & 0x20) return 4;
  if (flags & 0x08) return 0;
  if (flags & 0x04) return 1;
  if (flags & 0x02) return 2;
  return 3;
}

bool MemberAway(uint32_t flags) { return (flags & 0x10) != 0; }

void SortMembers(std::vector<ListedMember>* members) {
  // Ascending image numbers put staff (0) first and operators (4) last, behind everyone else (3).
  // Members equal in image and name keep their incoming order.
  std::stable_sort(members->begin(), members->end(), [](const ListedMember& a, const ListedMember& b) {
    const int ia = MemberImage(a.flags), ib = MemberImage(b.flags);
    return ia != ib ? ia < ib : a.name < b.name;
  });
}

NewsOutcome SubmitNews(MetaClient& meta, const std::string& path) {
  NewsOutcome out;
  const Tessera::String text = Tessera::FileDisk::loadTextFile(path.c_str());
  if (text.empty()) {
    out.message = "Failed to load file from disk!";
    return out;
  }
  // The text is passed on as a C string, so it ends at the first zero byte.
  meta.sendMOTD(text.c_str());
  out.sent = true;
  out.message = "News submitted!";
  return out;
}

}  // namespace channel
