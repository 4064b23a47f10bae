/*
 * Reads the server's starting data from a profile file and checks it on the way. The load walks
 * the sections once, takes the kind from the first word of the section name and, for users, rooms
 * and updates, the key from the rest of it. Sets local to the call catch ids and names given
 * twice. The first broken rule ends the load with a message naming the section; entries read
 * before it stay in the object, so a caller may use the contents only after a true result.
 */
#include "ServerSeed.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/hwgc/Protocol.h"
#include "platform/ini/Profile.h"

namespace {

// The member flags a seed may give; friend and away belong to a session.
constexpr uint32_t kSeedFlags = hwgc::kMemberRegistered | hwgc::kMemberStaff | hwgc::kMemberOperator;

// Base 0 lets strtol take decimal, 0x-hexadecimal and, after a leading 0, octal: "010" gives 8.
// Leftover text, a value too big for long or one outside min..max gives false and leaves *out as
// it was. Callers that pass UINT32_MAX as max need a long of 64 bits.
bool ParseNumber(const std::string& text, long min, long max, long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash before another character, or at the very end, stays as it is. Both characters of
    // an escape are taken at once, so two backslashes followed by "n" become one backslash and
    // "n", not a line break.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool NotOnlyBlanks(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }

}  // namespace

bool IsUserName(const std::string& name) {
  if (name.empty() || name.size() > hwgc::kMaxName || !NotOnlyBlanks(name)) return false;
  // The ranges are spelled out, so the locale has no say and bytes above 0x7F are refused.
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
          c == '-' || c == '.'))
      return false;
  return true;
}

bool IsTitle(const std::string& name) {
  if (name.empty() || name.size() > hwgc::kMaxName || !NotOnlyBlanks(name)) return false;
  // Bytes from 0x80 up pass, so a title may hold letters that a user name may not. The unsigned
  // type matters: as a signed char such a byte would be negative and fall under the 0x20 test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool ServerSeed::load(const std::string& path, std::string* error) {
  *this = ServerSeed();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = "no seed file " + path;
    return false;
  }
  auto text = [&](const std::string& section, const char* key, const char* def = "", size_t size = 4096) {
    return pini::GetProfileString(section.c_str(), key, def, path, size);
  };
  auto fail = [&](const std::string& section, const std::string& why) {
    *error = path + ": [" + section + "] " + why;
    return false;
  };
  std::set<int> userIds, roomIds;
  std::set<std::string> logins, names;
  for (const std::string& section : pini::SectionNames(path)) {
    const size_t blank = section.find(' ');
    std::string kind = section.substr(0, blank);
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // For "Room 3" the kind is "room" and the rest "3". Only the kind is folded to lower case; a
    // user id keeps its case.
    const std::string rest = blank == std::string::npos ? "" : section.substr(section.find_first_not_of(' ', blank));
    long number = 0;
    if (kind == "channel") {
      // An escape takes two characters for one, so news of kMaxNews bytes may fill twice that in
      // the file. The limit therefore applies after Unescape.
      news = Unescape(text(section, "news", "", 2 * hwgc::kMaxNews + 1));
      if (news.size() > hwgc::kMaxNews) return fail(section, "news longer than the protocol allows");
    } else if (kind == "user") {
      SeedUser u;
      u.login = rest;
      if (!IsUserName(u.login)) return fail(section, "a user id with other characters than a user name may hold");
      // User ids are compared with case, the shown names below without: "Ann" and "ann" pass here
      // as two ids, but not there as two names.
      if (!logins.insert(u.login).second) return fail(section, "the user id twice");
      if (!ParseNumber(text(section, "id"), 1, INT32_MAX, &number) || !userIds.insert(int(number)).second)
        return fail(section, "no numeric id, or one given twice");
      u.id = int(number);
      u.name = text(section, "name", u.login.c_str());
      if (!IsUserName(u.name)) return fail(section, "a name with other characters than a user name may hold");
      // Chat commands name users by the name shown, without regard to case.
      std::string folded = u.name;
      for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!names.insert(folded).second) return fail(section, "a name that another user has");
      if (!ParseNumber(text(section, "flags", "0"), 0, UINT32_MAX, &number)) return fail(section, "flags are no number");
      // Bits outside kSeedFlags are dropped without an error, whereas the rights below keep all 32
      // bits.
      u.flags = uint32_t(number) & kSeedFlags;
      if (!ParseNumber(text(section, "rights", "0"), 0, UINT32_MAX, &number)) return fail(section, "rights are no number");
      u.rights = uint32_t(number);
      u.passwordHash = text(section, "password", "", 1024);
      users.push_back(std::move(u));
    } else if (kind == "room") {
      SeedRoom r;
      if (!ParseNumber(rest, 1, INT32_MAX, &number) || !roomIds.insert(int(number)).second)
        return fail(section, "no room id, or one given twice");
      r.id = int(number);
      r.name = text(section, "name");
      if (!IsTitle(r.name)) return fail(section, "no room name, or one with control characters or too long");
      rooms.push_back(std::move(r));
    } else if (kind == "game") {
      MetaServer::Game g;
      g.name = text(section, "name");
      if (!IsTitle(g.name.str())) return fail(section, "no game name, or one with control characters or too long");
      g.description = Unescape(text(section, "description", "", 2 * hwgc::kMaxDescription + 1));
      g.address = text(section, "address");
      if (g.description.length() > hwgc::kMaxDescription || g.address.empty() || g.address.length() > hwgc::kMaxAddress)
        return fail(section, "a description or address missing or too long");
      long port = 0, lag = 0, maxPlayers = 0, players = 0;
      // maxPlayers has to be parsed before players, because its value is the upper bound there:
      // with maxPlayers=8, players=9 is refused.
      if (!ParseNumber(text(section, "port"), 1, 65535, &port) ||
          !ParseNumber(text(section, "lag", "-1"), -1, INT32_MAX, &lag) ||
          !ParseNumber(text(section, "maxPlayers"), 1, 256, &maxPlayers) ||
          !ParseNumber(text(section, "players", "0"), 0, maxPlayers, &players))
        return fail(section, "port, lag, maxPlayers or players missing or out of range");
      g.port = int32_t(port);
      g.lag = int32_t(lag);
      g.maxPlayers = int32_t(maxPlayers);
      g.players = int32_t(players);
      if (games.size() >= hwgc::kMaxGames) return fail(section, "more games than the list can hold");
      games.push_back(std::move(g));
    } else if (kind == "update") {
      // A version may be zero or negative, unlike user and room ids, which start at 1.
      if (!ParseNumber(rest, INT32_MIN, INT32_MAX, &number)) return fail(section, "no installed version");
      MetaServer::Update u;
      u.server = text(section, "server", "", hwgc::kMaxUpdateText + 1);
      u.path = text(section, "path", "", hwgc::kMaxUpdateText + 1);
      u.file = text(section, "file", "", hwgc::kMaxUpdateText + 1);
      if (u.server.empty() || u.file.empty() || u.server.length() > hwgc::kMaxUpdateText ||
          u.path.length() > hwgc::kMaxUpdateText || u.file.length() > hwgc::kMaxUpdateText)
        return fail(section, "no server or file, or one too long");
      updates[int(number)] = std::move(u);
    } else {
      return fail(section, "an unknown kind of section");
    }
  }
  if (rooms.size() > hwgc::kMaxRooms) return fail("Room", "more rooms than the list can hold");
  // The sections may come in another order. The ids are distinct by now, so the result does not
  // depend on how the sort treats equals.
  std::sort(rooms.begin(), rooms.end(), [](const SeedRoom& a, const SeedRoom& b) { return a.id < b.id; });
  return true;
}
