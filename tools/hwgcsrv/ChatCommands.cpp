/*
 * Parses a typed command line and carries it out on the shared state, queueing each resulting line
 * in the outbox. Run splits off the lower-cased command word and either handles it in place or
 * passes the rest to a helper, which takes a name from the front of it with TakeName. Text typed
 * by users goes through Escape before it becomes markup, while names from the seed are used as
 * they are. The bool that comes back up through Run tells whether the command was accepted.
 * Everything works on the caller's session and expects it to be logged in.
 */
#include "ChatCommands.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ChatRooms.h"
#include "ServerSeed.h"
#include "platform/hwgc/Protocol.h"

namespace chatcommands {
namespace {

using chatrooms::Coloured;
using chatrooms::Escape;
using chatrooms::Notice;
using Session = ChannelState::ChatSession;
using User = ChannelState::User;

struct Colour {
  const char* name;
  const char* value;  // "bbggrr"
};
// Names are in lower case because ColourValue lowers only what was typed. The values run blue,
// green, red: orange is 00a5ff, that is blue 00, green a5, red ff.
const Colour kColours[] = {
    {"blue", "ff0000"},     {"green", "00ff00"},    {"red", "0000ff"},      {"cyan", "ffff00"},
    {"gray", "808080"},     {"lightgray", "c0c0c0"}, {"magenta", "ff00ff"}, {"orange", "00a5ff"},
    {"pink", "cbc0ff"},     {"yellow", "00ffff"},   {"white", "ffffff"},    {"coral", "507fff"},
    {"gold", "00d7ff"},     {"tan", "8cb4d2"},      {"khaki", "8ce6f0"},    {"lavender", "fae6e6"},
    {"hotpink", "b469ff"},  {"plum", "dda0dd"},     {"aquamarine", "d4ff7f"}, {"skyblue", "ebce87"},
};

struct Emote {
  const char* command;
  const char* alone;  // %s: who
  const char* at;     // %s: who, then whom
};
// Both texts are printf formats for Format, which passes two strings: the first may use one %s,
// the second needs two, in the order who, whom. The command must be in lower case to match.
const Emote kEmotes[] = {
    {"clap", "%s claps.", "%s claps for %s."},       {"giggle", "%s giggles.", "%s giggles at %s."},
    {"hug", "%s hugs everybody.", "%s hugs %s."},    {"kiss", "%s blows a kiss.", "%s kisses %s."},
    {"laugh", "%s laughs.", "%s laughs at %s."},     {"nod", "%s nods.", "%s nods to %s."},
    {"slap", "%s slaps the air.", "%s slaps %s."},   {"smile", "%s smiles.", "%s smiles at %s."},
    {"wink", "%s winks.", "%s winks at %s."},        {"wave", "%s waves.", "%s waves to %s."},
};

const char* const kHelp[] = {
    "Commands:",
    "/me text - what you do",
    "/clap, /giggle, /hug, /kiss, /laugh, /nod, /slap, /smile, /wink, /wave ['name']",
    "/away - away, or back again",
    "/color name - the colour of your lines (/color alone lists them)",
    "/friend ['name'] - mark or unmark a friend; alone: your friends",
    "/ignore ['name'] - hide or show someone's lines; alone: whom you ignore",
    "/language english|german",
    "/whisper 'name' text - to that user alone",
    "/who 'name' - about a user",
    "Operators: /disconnect 'name', /mute 'name', /op 'name', /push 'name'",
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks only, at both ends; a string of nothing but blanks becomes empty.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Takes the name from the front of rest: 'name' or one word. False when there is none.
bool TakeName(std::string& rest, std::string* name) {
  // From "'big bob' hi there" the name is "big bob" and rest becomes "hi there"; from "bob hi
  // there" it is "bob". A name with a blank in it therefore needs the quotes.
  rest = Trim(rest);
  if (rest.empty()) return false;
  if (rest[0] == '\'') {
    const size_t end = rest.find('\'', 1);
    // An opening quote without a closing one counts as no name, and rest keeps its text.
    if (end == std::string::npos) return false;
    *name = Trim(rest.substr(1, end - 1));
    rest = Trim(rest.substr(end + 1));
  } else {
    const size_t end = rest.find(' ');
    *name = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : Trim(rest.substr(end));
  }
  // Empty quotes end up here with an empty name and are reported as no name, so "/friend ''" lists
  // the friends just as "/friend" does.
  return !name->empty();
}

// Searches all users of the seed, logged in or not, where findChatByName sees only those with a
// chat session. /friend, /ignore and /who need this to know users who are offline.
User* UserNamed(ChannelState& state, const std::string& name) {
  for (User& u : state.users)
    if (Lower(u.seed.name) == Lower(name)) return &u;
  return nullptr;
}

std::string Bold(const std::string& name) { return "<B>" + name + "</B>"; }

// The result is cut to kMaxLine - 1 characters. A format with a single %s leaves b unused, which
// printf allows.
std::string Format(const char* format, const std::string& a, const std::string& b = std::string()) {
  char out[hwgc::kMaxLine];
  std::snprintf(out, sizeof out, format, a.c_str(), b.c_str());
  return out;
}

// A line of the user's own in the room, refused while muted or outside a room.
bool ToRoom(ChannelState& state, Session& me, const std::string& markup, Outbox& box) {
  ChannelState::Room* room = state.room(me.room);
  // The room is tested before the mute, so a muted user outside a room is told about the room.
  // Both refusals go to the user alone and nothing is kept in a room's text.
  if (!room) {
    Notice(box, me.conn, "You are in no room.");
    return false;
  }
  if (me.muted) {
    Notice(box, me.conn, "You are muted.");
    return false;
  }
  chatrooms::Say(state, *room, markup, me.user, box);
  return true;
}

// The logged-in member named `name`, or a line saying there is none.
Session* Member(ChannelState& state, Session& me, const std::string& name, Outbox& box) {
  Session* s = state.findChatByName(name);
  if (!s) Notice(box, me.conn, "No user '" + Escape(name) + "' is logged in.");
  return s;
}

// The set is ordered by pointer, which means nothing to a reader, so the names are sorted before
// they are joined.
std::string NameList(const std::set<const User*>& users) {
  std::vector<std::string> names;
  for (const User* u : users) names.push_back(u->seed.name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// /friend and /ignore: toggles the user in the set, or lists the set.
bool ToggleListed(ChannelState& state, Session& me, std::string rest, std::set<const User*>& set, const char* listed,
                  const char* added, const char* removed, Outbox& box) {
  std::string name;
  // Without a name the command is a question, not an error: the list, or "nobody", is the answer
  // and the result is true.
  if (!TakeName(rest, &name)) {
    Notice(box, me.conn, std::string(listed) + (set.empty() ? std::string("nobody") : NameList(set)) + ".");
    return true;
  }
  const User* u = UserNamed(state, name);
  // The user need not be logged in to be marked. Marking oneself is refused, so a user's own lines
  // are never filtered out by their own ignore list.
  if (!u || u == me.user) {
    Notice(box, me.conn, "No other user is called '" + Escape(name) + "'.");
    return false;
  }
  // erase returns 1 when the user was in the set, which makes this the removing half of the
  // toggle; only a 0 leads to the insert.
  const bool had = set.erase(u) > 0;
  if (!had) set.insert(u);
  Notice(box, me.conn, Format(had ? removed : added, u->seed.name));
  // The friend mark is worked out for each receiver in PushMembers, so a changed friend set shows
  // in the member list only once the list is sent again.
  if (ChannelState::Room* room = state.room(me.room)) chatrooms::PushMembers(state, *room, box);
  return true;
}

bool Whisper(ChannelState& state, Session& me, std::string rest, Outbox& box) {
  std::string name;
  // TakeName leaves the text in rest, so "/whisper bob" fails here with a name but nothing to say.
  if (!TakeName(rest, &name) || rest.empty()) {
    Notice(box, me.conn, "Whisper what to whom? /whisper 'name' text");
    return false;
  }
  Session* to = Member(state, me, name, box);
  if (!to) return false;
  if (me.muted) {
    Notice(box, me.conn, "You are muted.");
    return false;
  }
  const std::string text = Escape(rest);
  // Someone who ignores the sender gets nothing; the sender is not told.
  if (!to->user->ignored.count(me.user))
    chatrooms::Tell(box, to->conn, Coloured(chatrooms::kWhisperColour, Bold(me.user->seed.name + " whispers:") + " " + text));
  // The sender's copy is sent whether or not the other one was, so an ignored sender sees no
  // difference.
  chatrooms::Tell(box, me.conn, Coloured(chatrooms::kWhisperColour, Bold("To " + to->user->seed.name + ":") + " " + text));
  return true;
}

bool Who(ChannelState& state, Session& me, std::string rest, Outbox& box) {
  std::string name;
  if (!TakeName(rest, &name)) {
    Notice(box, me.conn, "About whom? /who 'name'");
    return false;
  }
  // The sessions are searched first and the users only after a miss, to tell someone who is
  // offline from a name that does not exist. The offline case still returns true, as the question
  // was answered.
  Session* s = state.findChatByName(name);
  if (!s) {
    const User* u = UserNamed(state, name);
    Notice(box, me.conn, u ? u->seed.name + " is not logged in." : "There is no user '" + Escape(name) + "'.");
    return u != nullptr;
  }
  std::string about = s->user->seed.name + ":";
  // The flags come from the session, not the seed, so they show what /away and /op changed.
  // Someone who is staff and away in room Hall reads "bob: staff, away; in Hall; speaks english.";
  // without any trait it is "bob: in Hall; speaks english."
  const struct {
    bool on;
    const char* word;
  } traits[] = {{(s->flags & hwgc::kMemberRegistered) != 0, "registered"},
                {(s->flags & hwgc::kMemberStaff) != 0, "staff"},
                {(s->flags & hwgc::kMemberOperator) != 0, "operator"},
                {(s->flags & hwgc::kMemberAway) != 0, "away"},
                {s->muted, "muted"}};
  bool first = true;
  for (const auto& t : traits)
    if (t.on) {
      about += std::string(first ? " " : ", ") + t.word;
      first = false;
    }
  const ChannelState::Room* room = state.room(s->room);
  // The semicolon only divides the traits from the room, so it is left out when no trait was
  // written and first is still true.
  about += std::string(first ? "" : ";") + (room ? " in " + Escape(room->name) : " in no room") + "; speaks " + s->language + ".";
  Notice(box, me.conn, about);
  return true;
}

// Carries out the four operator commands after shared checks: the caller's operator flag, a name,
// a target with a chat session, and a target other than the caller. Run passes only disconnect,
// mute, op and push, which is why the last branch need not test the word; a fifth command would
// need a branch of its own before it.
bool Operator(ChannelState& state, Session& me, const std::string& command, std::string rest, Outbox& box) {
  if (!(me.flags & hwgc::kMemberOperator)) {
    Notice(box, me.conn, "Only operators may use /" + command + ".");
    return false;
  }
  std::string name;
  if (!TakeName(rest, &name)) {
    Notice(box, me.conn, "Whom? /" + command + " 'name'");
    return false;
  }
  Session* s = Member(state, me, name, box);
  if (!s) return false;
  // Disconnecting erases the target's session, and me is still used after that, both here and by
  // Run's callers.
  if (s == &me) {
    Notice(box, me.conn, "Not on yourself.");
    return false;
  }
  const std::string who = s->user->seed.name, by = me.user->seed.name;
  if (command == "disconnect") {
    Notice(box, s->conn, Format("%s disconnected you.", by));
    // Forget erases the session that s points to, so the connection number is copied first and s
    // is not touched afterwards. When the connection then closes, Forget finds no session and
    // returns at once.
    const uint32_t conn = s->conn;
    chatrooms::Forget(state, conn, box);
    box.drops.push_back(conn);
    Notice(box, me.conn, Format("%s is disconnected.", who));
  } else if (command == "mute") {
    // The mute belongs to the session and not to the user: the next login clears it.
    s->muted = !s->muted;
    Notice(box, s->conn, Format(s->muted ? "%s muted you." : "%s let you speak again.", by));
    Notice(box, me.conn, Format(s->muted ? "%s is muted." : "%s may speak again.", who));
  } else if (command == "op") {
    // Flips the bit in the session's flags only. The seed keeps its value, and a new login starts
    // from that again.
    s->flags ^= hwgc::kMemberOperator;
    const bool now = (s->flags & hwgc::kMemberOperator) != 0;
    Notice(box, s->conn, Format(now ? "%s made you an operator." : "%s took your operator rights.", by));
    Notice(box, me.conn, Format(now ? "%s is an operator now." : "%s is no operator now.", who));
    // The member list carries the flags, so the target's room needs a new one; that need not be
    // the operator's own room.
    if (ChannelState::Room* room = state.room(s->room)) chatrooms::PushMembers(state, *room, box);
  } else {  // push
    const int lobby = state.lobby();
    const ChannelState::Room* room = state.room(lobby);
    // Enter does not look at the member cap, so it is tested here. Someone already in the lobby is
    // refused too, as Enter would make them leave and come back. A lobby of 0 means that the seed
    // has no room.
    if (!room || s->room == lobby || room->members.size() >= hwgc::kMaxMembers) {
      Notice(box, me.conn, Format("%s cannot be pushed into the first room.", who));
      return false;
    }
    const std::string roomName = Escape(room->name);
    chatrooms::Enter(state, *s, lobby, box);
    Notice(box, s->conn, Format("%s pushed you into %s.", by, roomName));
    Notice(box, me.conn, Format("%s is pushed into %s.", who, roomName));
  }
  return true;
}

}  // namespace

const char* ColourValue(const std::string& name) {
  for (const Colour& c : kColours)
    if (Lower(name) == c.name) return c.value;
  return nullptr;
}

// The line begins with "/", which say has checked, so the command word starts at index 1: in "/Hug
// 'bob'" the blank is at 4, the command is "hug" and rest is "'bob'". A line without a blank is
// all command. Only the first word is lowered, since rest may hold text for others to read.
bool Run(ChannelState& state, Session& me, const std::string& line, Outbox& box) {
  const size_t blank = line.find(' ');
  const std::string command = Lower(line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1));
  std::string rest = blank == std::string::npos ? std::string() : Trim(line.substr(blank + 1));
  const std::string& me_name = me.user->seed.name;

  if (command == "?") {
    for (const char* text : kHelp) Notice(box, me.conn, Escape(text));
    return true;
  }
  if (command == "me") {
    if (rest.empty()) {
      Notice(box, me.conn, "Say what you do: /me text");
      return false;
    }
    // Only the typed part is escaped here; escaping the finished line would double the signs of
    // its own tags.
    return ToRoom(state, me, Coloured(chatrooms::kEmoteColour, "* " + Bold(me_name) + " " + Escape(rest)), box);
  }
  for (const Emote& e : kEmotes) {
    if (command != e.command) continue;
    std::string name;
    std::string text;
    // Text after the name is dropped: "/hug bob tightly" reads the same as "/hug bob". Without a
    // usable name the emote is sent in its form for the whole room.
    if (TakeName(rest, &name)) {
      // The target needs a chat session but may be in another room, or in none; the line still
      // goes to the sender's room.
      const Session* s = Member(state, me, name, box);
      if (!s) return false;
      text = Format(e.at, Bold(me_name), s->user->seed.name);
    } else {
      text = Format(e.alone, Bold(me_name));
    }
    return ToRoom(state, me, Coloured(chatrooms::kEmoteColour, "* " + text), box);
  }
  if (command == "away") {
    me.flags ^= hwgc::kMemberAway;
    const bool away = (me.flags & hwgc::kMemberAway) != 0;
    if (ChannelState::Room* room = state.room(me.room)) {
      // This does not go through ToRoom, so a muted user can still go away and come back. The line
      // is kept in the room's text, unlike those for entering and leaving.
      chatrooms::Say(state, *room, Coloured(chatrooms::kPassingColour, me_name + (away ? " is away." : " is back.")), me.user, box);
      chatrooms::PushMembers(state, *room, box);
    } else {
      Notice(box, me.conn, away ? "You are away." : "You are back.");
    }
    return true;
  }
  if (command == "color") {
    // An empty rest matches no colour, so "/color" alone takes the same way as an unknown name: it
    // gets the list, and the result is false.
    const char* value = ColourValue(rest);
    if (!value) {
      std::string names;
      for (const Colour& c : kColours) names += std::string(names.empty() ? "" : ", ") + c.name;
      Notice(box, me.conn, "Colours: " + names + ".");
      return false;
    }
    // Takes effect with the next line that say builds; lines already in the room's text keep their
    // colour, as they are stored as finished markup.
    me.colour = value;
    Notice(box, me.conn, "Your lines are " + Coloured(value, Lower(rest)) + " now.");
    return true;
  }
  if (command == "friend")
    return ToggleListed(state, me, rest, me.user->friends, "Your friends: ", "%s is your friend now.",
                        "%s is no longer your friend.", box);
  if (command == "ignore")
    return ToggleListed(state, me, rest, me.user->ignored, "You ignore: ", "You ignore %s now.",
                        "You no longer ignore %s.", box);
  if (command == "language") {
    const std::string language = Lower(rest);
    if (language != "english" && language != "german") {
      Notice(box, me.conn, "Languages: english, german.");
      return false;
    }
    // Kept for the session and shown by /who; a new login sets it back to english.
    me.language = language;
    Notice(box, me.conn, language == "german" ? "Sprache: Deutsch." : "Language: English.");
    return true;
  }
  if (command == "whisper") return Whisper(state, me, rest, box);
  if (command == "who") return Who(state, me, rest, box);
  if (command == "disconnect" || command == "mute" || command == "op" || command == "push")
    return Operator(state, me, command, rest, box);
  // The command word was typed by the user, so it is escaped like any other text.
  Notice(box, me.conn, "Unknown command /" + Escape(command) + "; /? lists the commands.");
  return false;
}

}  // namespace chatcommands
