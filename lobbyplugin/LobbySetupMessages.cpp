/*
 * Defines the wire form of the setup messages and the rules their contents must meet. Each writer
 * has a reader that takes the same fields in the same order; nothing on the wire names a field, so
 * a change to one side needs the same change to the other. Login replies and player lists are
 * checked as they are read, and a broken rule becomes a FileError. Login requests are read
 * unchecked, leaving the verdict to the caller.
 */
#include "lobbyplugin/LobbySetupMessages.h"

#include <cstring>

namespace lobby {

using Tessera::FileError;
using Tessera::InStream;
using Tessera::OutStream;
using Tessera::String;

namespace {

// Least bytes of a record on the wire: two empty strings and three numbers.
constexpr size_t kMinPlayerBytes = 4 + 4 + 4 + 4 + 4;
// Even an empty string takes this much, which lets a count of strings be tested against the bytes
// left.
constexpr size_t kMinStringBytes = 4;

// Returns false so that a check can record its reason and leave in one statement.
bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

void Put(OutStream& out, const std::string& text) { out << String(text); }

std::string Get(InStream& in) {
  String s;
  in >> s;
  return s.str();
}

// A name that may be empty (map set, saved game).
bool IsSafeNameOrEmpty(const std::string& name) { return name.empty() || IsSafeName(name); }

}  // namespace

// The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, fall
// below 0x20 and be refused. As written, accented letters pass.
bool IsCleanText(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Two dots in a row are refused anywhere, so "a..b" fails while "v1.2" passes. A single "." needs
// its own test because it names the current folder.
bool IsSafeName(const std::string& name) {
  return !name.empty() && name != "." && IsCleanText(name) && name.find_first_of("/\\:") == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool IsDottedAddress(const std::string& text) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    int value = 0;
    // Stops after three digits, which keeps value small. In "1234.0.0.1" the 4 is then found where
    // a dot must be, and the address is refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    // A dot is required after the first three numbers only. With "1.2.3.4.5" the loop ends behind
    // the 4, and the final length test refuses the rest.
    if (++parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}

// Looks at the texts only; id, team and island pass with any value, so users of those numbers must
// do their own range checks.
bool CheckPlayer(const LobbyPlayer& player, std::string* why) {
  if (!IsCleanText(player.name)) return Fail(why, "player name holds a control character");
  if (!IsDottedAddress(player.address)) return Fail(why, "player address is not dotted IPv4");
  return true;
}

// Stops at the first broken rule, and why names that one alone. The numeric settings are not
// examined, which is why the display functions need an answer for numbers outside their lists.
bool CheckSettings(const LobbyRoomSettings& s, std::string* why) {
  if (!IsSafeName(s.gameName)) return Fail(why, "bad game name");
  if (!IsSafeName(s.mapName)) return Fail(why, "bad map name");
  if (!IsSafeNameOrEmpty(s.mapSetName)) return Fail(why, "bad map set name");
  if (!IsSafeNameOrEmpty(s.savedGame)) return Fail(why, "bad saved game name");
  if (!IsCleanText(s.password)) return Fail(why, "password holds a control character");
  if (s.islandNames.size() > kMaxIslands) return Fail(why, "more than 8 island names");
  for (const std::string& island : s.islandNames)
    if (!IsCleanText(island)) return Fail(why, "island name holds a control character");
  return true;
}

std::string DescribePlayers(const std::vector<LobbyPlayer>& players) {
  std::string out;
  for (const LobbyPlayer& p : players) {
    if (!out.empty()) out += "; ";
    out += p.name + " (" + std::to_string(p.id) + ", " + p.address + ", island " + std::to_string(p.island) +
           ", team " + std::to_string(p.team) + ")";
  }
  return out;
}

// Island goes before team, the reverse of their order in the struct. ReadPlayer relies on this.
void WritePlayer(OutStream& out, const LobbyPlayer& p) {
  Put(out, p.name);
  out.streamOut<int32_t>(p.id);
  Put(out, p.address);
  out.streamOut<int32_t>(p.island);
  out.streamOut<int32_t>(p.team);
}

void WriteWelcome(OutStream& out, const LobbyWelcome& w) {
  out.streamOut<uint8_t>(w.full ? 1 : 0);
  out.streamOut<uint8_t>(w.passwordRequired ? 1 : 0);
  out.streamOut<int32_t>(w.chatRoomId);
}

void WriteLoginRequest(OutStream& out, const LobbyLoginRequest& r) {
  out.streamOut<uint32_t>(r.job);
  Put(out, r.password);
  WritePlayer(out, r.player);
}

void WriteLoginReply(OutStream& out, const LobbyLoginReply& r) {
  out.streamOut<uint32_t>(r.job);
  out.streamOut<uint8_t>(r.accepted ? 1 : 0);
  // A refusal ends after the accepted byte; ReadLoginReply stops at the same point and leaves the
  // settings at their defaults.
  if (!r.accepted) return;
  const LobbyRoomSettings& s = r.settings;
  // The order of this list and the next is the wire order, mirrored in ReadLoginReply.
  for (const std::string* text : {&s.gameName, &s.mapName, &s.mapSetName, &s.password}) Put(out, *text);
  for (int32_t v : {s.combatMode, s.techLevel, s.maxPlayers, s.turnTime, s.gameSpeed, s.unitLimit})
    out.streamOut<int32_t>(v);
  out.streamOut<uint32_t>(static_cast<uint32_t>(s.islandNames.size()));
  for (const std::string& island : s.islandNames) Put(out, island);
  Put(out, s.savedGame);
}

void WritePlayerList(OutStream& out, const std::vector<LobbyPlayer>& players) {
  out.streamOut<uint32_t>(static_cast<uint32_t>(players.size()));
  for (const LobbyPlayer& p : players) WritePlayer(out, p);
}

namespace {

// One statement for each field fixes the order of the reads; as arguments of a single function
// call they could be evaluated in any order.
LobbyPlayer ReadPlayer(InStream& in) {
  LobbyPlayer p;
  p.name = Get(in);
  p.id = in.streamIn<int32_t>();
  p.address = Get(in);
  p.island = in.streamIn<int32_t>();
  p.team = in.streamIn<int32_t>();
  return p;
}

}  // namespace

LobbyWelcome ReadWelcome(InStream& in) {
  LobbyWelcome w;
  // Any byte other than 0 counts as true, though the writer sends only 0 or 1.
  w.full = in.streamIn<uint8_t>() != 0;
  w.passwordRequired = in.streamIn<uint8_t>() != 0;
  w.chatRoomId = in.streamIn<int32_t>();
  return w;
}

LobbyLoginRequest ReadLoginRequest(InStream& in) {
  LobbyLoginRequest r;
  r.job = in.streamIn<uint32_t>();
  r.password = Get(in);
  r.player = ReadPlayer(in);
  return r;
}

LobbyLoginReply ReadLoginReply(InStream& in) {
  LobbyLoginReply r;
  r.job = in.streamIn<uint32_t>();
  r.accepted = in.streamIn<uint8_t>() != 0;
  if (!r.accepted) return r;
  LobbyRoomSettings& s = r.settings;
  for (std::string* text : {&s.gameName, &s.mapName, &s.mapSetName, &s.password}) *text = Get(in);
  for (int32_t* v : {&s.combatMode, &s.techLevel, &s.maxPlayers, &s.turnTime, &s.gameSpeed, &s.unitLimit})
    *v = in.streamIn<int32_t>();
  // The count is tested against the bytes left, then against the cap, before any name is read.
  const uint32_t islands = in.streamInCount(kMinStringBytes);
  if (islands > kMaxIslands) throw FileError("login reply: " + std::to_string(islands) + " island names, at most 8");
  for (uint32_t i = 0; i < islands; ++i) s.islandNames.push_back(Get(in));
  s.savedGame = Get(in);
  std::string why;
  // Checked once everything is read, so a caller gets either settings that meet the rules or an
  // exception.
  if (!CheckSettings(s, &why)) throw FileError("login reply: " + why);
  return r;
}

std::vector<LobbyPlayer> ReadPlayerList(InStream& in) {
  // With 20 bytes as the least for a player, 100 bytes left can hold at most 5. The cap then
  // bounds the reserve below to 32 records.
  const uint32_t count = in.streamInCount(kMinPlayerBytes);
  if (count > kMaxPlayers) throw FileError("player list: " + std::to_string(count) + " players, at most 32");
  std::vector<LobbyPlayer> players;
  players.reserve(count);
  std::string why;
  for (uint32_t i = 0; i < count; ++i) {
    players.push_back(ReadPlayer(in));
    // One bad player discards the whole list, and later records are not read.
    if (!CheckPlayer(players.back(), &why)) throw FileError("player list: " + why);
  }
  return players;
}

}  // namespace lobby
