/*
 * Turns the lobby's key=value text into the link's public fields and exchanges small notifications
 * with one lobby endpoint over UDP. ReadParameterFile loads the bytes and ReadParameterText parses
 * them line by line; a refused line ends the reading and puts the values back to their defaults.
 * SetServerAddress stores the endpoint that Send writes to and that Poll compares each sender
 * with, so it belongs before any traffic. Without a socket from OpenSocket, Send returns -1 and
 * Poll does nothing. The own address found while parsing picks the player's lobby id and later
 * goes into the outgoing datagrams.
 */
#include "net/LobbyLink.h"

#include <strings.h>

#include <climits>
#include <cstring>

#include "net/GameServer.h"
#include "net/NetSaveInfo.h"
#include "platform/fs/Fs.h"
#include "platform/net/NetStack.h"
#include "services/CLogManager.h"

LobbyLink& theLobbyLink() {
  static LobbyLink link;
  return link;
}

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A decimal number as the file has it: blanks, a sign, digits, and whatever follows ignored; no
// digits give 0. Values beyond an int stop at its limits.
int NumberOf(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  // Digits stop being added once v has passed INT_MAX, so v stays far inside a long long however
  // long the text is. "99999999999" stops at 9999999999 and is then cut to INT_MAX below.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The number of comma-separated integers at the start of the list (the first item that is none
// ends it).
int CountNumbers(const std::string& list) {
  // "1, -2 ,x" gives 2: after the second comma no digit follows, which ends the count. A trailing
  // comma adds nothing for the same reason.
  int count = 0;
  size_t i = 0;
  for (;;) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    if (i < list.size() && (list[i] == '-' || list[i] == '+')) ++i;
    const size_t digits = i;
    while (i < list.size() && list[i] >= '0' && list[i] <= '9') ++i;
    if (i == digits) return count;
    ++count;
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    if (i >= list.size() || list[i] != ',') return count;
    ++i;
  }
}

// The name goes into a path of the game ("data\scenarios\%s", "save\network\%s"): a plain name
// that fits its field, or nothing.
bool TakeName(const std::string& value, char (&field)[LobbyLink::kNameSize], bool mayBeEmpty) {
  if (value.empty() && mayBeEmpty) {
    field[0] = 0;
    return true;
  }
  // The field keeps one byte for the terminator, so 259 characters are the longest name. A refused
  // name leaves the field as it was.
  if (value.size() >= sizeof field || !IsPlainFileName(value.data(), value.size())) return false;
  std::memcpy(field, value.data(), value.size());
  field[value.size()] = 0;
  return true;
}

// Written byte by byte, so the datagram has the low byte first whatever the byte order of the
// machine.
void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Defined here because resumeInfo is a unique_ptr to NetSaveInfo, which the header only declares;
// creating and destroying it needs the full type.
LobbyLink::LobbyLink() = default;

// The program's link outlives the game's stack (both end with the program): its socket goes with
// the process. A link on a stack of its own closes its socket.
LobbyLink::~LobbyLink() {
  if (socket_ >= 0 && stack_) stack_->Close(socket_);
}

pnet::Stack& LobbyLink::Stack() const { return stack_ ? *stack_ : pnet::DefaultStack(); }

// Puts back what the parameter text sets, with the same defaults as the header. ownAddress,
// parameterFile, the endpoint, the socket and the connection state are not touched.
void LobbyLink::ResetValues() {
  ownLobbyId = 0;
  hostAddress = 0;
  creator = 0;
  numberOfPlayers = 0;
  nickname[0] = 0;
  ownIsland = 0;
  logoNames.clear();
  playerIds.clear();
  playerAddresses.clear();
  turnTime = -1;
  combatMode = 1;
  techLevel = 0;
  scenarioName[0] = 0;
  missionName[0] = 0;
  gameSpeed = 0;
  unitLimit = -1;
  ownAlliance = 0;
  parameterCount = 0;
}

void LobbyLink::ResetConnection() {
  attempts = 0;
  attemptAllowed = true;
  probing = false;
  lastProbeTick = 0;
  probeRounds = 0;
  roomCreated = false;
  resumeInfo.reset();
}

bool LobbyLink::ReadParameterFile(const char* fileName) {
  if (!fileName) return false;
  const int64_t size = pfs::FileSize(fileName);
  if (size < 0) {
    LogNet("\nLobby: The parameter file %s is missing", fileName);
    return false;
  }
  // The cast to unsigned relies on the negative size having been turned away above; -1 would
  // otherwise look like a huge file.
  if (static_cast<uint64_t>(size) > kMaxFileSize) {
    LogNet("\nLobby: The parameter file %s has %lld bytes, more than %zu; not read", fileName,
           static_cast<long long>(size), kMaxFileSize);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!pfs::ReadFile(fileName, &bytes)) {
    LogNet("\nLobby: The parameter file %s cannot be read", fileName);
    return false;
  }
  if (!ReadParameterText(reinterpret_cast<const char*>(bytes.data()), bytes.size())) return false;
  // Set only after the parse, since ReadParameterText clears parameterFile at its start.
  parameterFile = fileName;
  return true;
}

// One pass, so the order of lines matters: an own PlayerIP entry finds its id only among PlayerID
// lines already read, logo names need NumberOfPlayers first, and Parameter is checked against the
// ParameterCount seen so far.
bool LobbyLink::ReadParameterText(const char* text, size_t size) {
  ResetValues();
  parameterFile.clear();
  if (!text || size > kMaxFileSize) return false;
  pnet::Stack& stack = Stack();
  stack.Startup();
  // Needed before the loop, where each PlayerIP entry is compared with it.
  ownAddress = stack.LocalIp();
  stack.Cleanup();

  bool ok = true;
  size_t at = 0;
  while (ok && at < size) {
    const char* lineStart = text + at;
    // The search is bounded by the bytes left, so the text needs no terminator and the last line
    // no newline.
    const void* nl = std::memchr(lineStart, '\n', size - at);
    const size_t lineLength = nl ? static_cast<size_t>(static_cast<const char*>(nl) - lineStart) : size - at;
    at += lineLength + (nl ? 1 : 0);
    std::string line(lineStart, lineLength);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;  // no pair: nothing the game knows
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);

    if (key == "GameParamName") {
      if (!TakeName(value, missionName, false)) {
        LogNet("\nLobby: GameParamName \"%s\" is no plain name; the parameter file is refused", value.c_str());
        ok = false;
      } else {
        LogNet("\nLobby: Mission name:%s", missionName);
      }
    } else if (key == "ParameterCount") {
      parameterCount = NumberOf(value);
      if (parameterCount < 0) parameterCount = 0;
    } else if (key == "NumberOfPlayers") {
      numberOfPlayers = NumberOf(value);
      if (numberOfPlayers < 0) numberOfPlayers = 0;
      LogNet("\nLobby: Number of players = %d", numberOfPlayers);
    } else if (key == "LocalPlayerNickname") {
      // At most 30 bytes are taken, and a zero byte inside the value ends the name early.
      const size_t n = strnlen(value.c_str(), sizeof nickname - 1);
      std::memcpy(nickname, value.data(), n);
      nickname[n] = 0;
      LogNet("\nLobby: Local player name:%s", nickname);
    } else if (key == "LocalPlayerCreator") {
      creator = StartsWith(value, "true") ? 1 : 0;
      LogNet("\nLobby: Local player creates game = %s", value.c_str());
    } else if (key == "LocalPlayerTeamID") {
      ownAlliance = NumberOf(value);
      if (ownAlliance != 0 && ownAlliance != 1) ownAlliance = 0;
      LogNet("\nLOBBY: LocalPlayerTeamID = %d", ownAlliance);
    } else if (StartsWith(key, "PlayerIP")) {
      const size_t colon = value.find(':');
      if (colon != std::string::npos) value.resize(colon);
      uint32_t ip = 0;
      if (!pnet::ParseIp(value.c_str(), &ip)) {
        LogNet("\nLOBBY: %s = \"%s\" is no address; ignored", key.c_str(), value.c_str());
        continue;
      }
      // Taken before the limit on the list is tested, so the host's address is known even when the
      // list is already full.
      if (key == "PlayerIP0") hostAddress = ip;
      if (playerAddresses.size() >= kMaxEntries) continue;
      playerAddresses.push_back(ip);
      if (ip == ownAddress) {
        // The digits after the eight letters of "PlayerIP" index the ids in the order they were
        // read: with ids 40 and 41, an own address under PlayerIP1 gives lobby id 41. More than
        // two digits, or none, match no id.
        const std::string number = key.substr(8);
        const bool digits = !number.empty() && number.size() <= 2 &&
                            number.find_first_not_of("0123456789") == std::string::npos;
        const int n = digits ? NumberOf(number) : -1;
        if (n >= 0 && n < static_cast<int>(playerIds.size())) {
          ownLobbyId = playerIds[static_cast<size_t>(n)];
          LogNet("\nLOBBY: MyLobby ID = %d", ownLobbyId);
        }
      }
    } else if (StartsWith(key, "PlayerID")) {
      // A value without digits is stored as 0, so the ids after it keep their positions.
      if (playerIds.size() < kMaxEntries) playerIds.push_back(NumberOf(value));
    } else if (StartsWith(key, "Player") && !StartsWith(key, "PlayerI")) {
      // "Player%d": the player's logo file name, often empty.
      const int entry = static_cast<int>(logoNames.size());
      // The entry number is the count of names taken so far, not the number in the key. Before
      // NumberOfPlayers is read the limit is 0 and the line is skipped.
      if (entry >= numberOfPlayers || entry >= kMaxEntries) continue;
      if (!value.empty() && !IsPlainFileName(value.data(), value.size())) {
        LogNet("\nLOBBY: Player%d logo file name \"%s\" is no plain name; none taken", entry, value.c_str());
        // An unusable name is stored empty instead of being left out; otherwise the later players'
        // logos would move down by one.
        value.clear();
      }
      logoNames.push_back(value);
      LogNet("\nLOBBY: Player%d logo file name is %s", entry, value.c_str());
    } else if (key == "MapSet") {
      if (!TakeName(value, scenarioName, true)) {
        LogNet("\nLOBBY: MapSet \"%s\" is no plain name; the parameter file is refused", value.c_str());
        ok = false;
      } else {
        LogNet("\nLOBBY: MapSet = %s", scenarioName);
      }
    } else if (key == "LocalPlayerIslandID") {
      ownIsland = NumberOf(value);
      LogNet("\nLOBBY: LocalPlayerIslandID = %d", ownIsland);
    } else if (key == "TurnTime") {
      turnTime = NumberOf(value);
      // A turn time of 0 becomes -1, the value for unlimited.
      if (turnTime == 0) turnTime = -1;
      LogNet("\nLOBBY: Turntimelimit = %d", turnTime);
    } else if (key == "CombatMode") {
      // Only the exact text "Normal" gives 1; any other value, an empty one included, gives 2.
      combatMode = value == "Normal" ? 1 : 2;
    } else if (key == "TechLevel") {
      techLevel = value == "Basic" ? 0 : value == "Level 1" ? 1 : 2;
    } else if (strcasecmp(key.c_str(), "gamespeed") == 0) {
      gameSpeed = NumberOf(value);
    } else if (strcasecmp(key.c_str(), "unitlimit") == 0) {
      unitLimit = NumberOf(value);
    } else if (key == "Parameter") {
      // The numbers are only counted, not kept. With a ParameterCount of 3, "5,7" counts 2 and
      // refuses the file, while surplus numbers are accepted.
      const int found = CountNumbers(value);
      if (found < parameterCount) {
        LogNet("\nLOBBY: Parameter holds %d of %d numbers; the parameter file is refused", found, parameterCount);
        ok = false;
      }
    }
  }
  if (!ok) {
    ResetValues();
    return false;
  }
  return true;
}

bool LobbyLink::SetServerAddress(const char* text) {
  if (!text) return false;
  const char* p = text;
  // The parts are collected locally and endpoint_ is written only at the end, so a refused text
  // leaves the earlier endpoint in place.
  int parts[4];
  for (int part = 0; part < 4; ++part) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      if (++digits > 3) return false;
    }
    if (v > 255) return false;
    parts[part] = static_cast<int>(v);
    // The dot is consumed after the first three parts only; after the fourth, p still stands on
    // the character that has to be the colon.
    if (part < 3 && *p++ != '.') return false;
  }
  if (*p++ != ':') return false;
  if (*p < '0' || *p > '9') return false;
  long port = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    port = port * 10 + (*p++ - '0');
    if (++digits > 5) return false;
  }
  // The text must end right after the port. Five digits at most keep the sum at 99999 or less, so
  // it cannot overflow before this range test.
  if (*p != 0 || port < 1 || port > 65535) return false;
  endpoint_.ip = pnet::MakeIp(parts[0], parts[1], parts[2], parts[3]);
  endpoint_.port = static_cast<uint16_t>(port);
  return true;
}

bool LobbyLink::OpenSocket() {
  if (socket_ >= 0) Stack().Close(socket_);
  // A failed open leaves socket_ negative, which Send and Poll take as no socket.
  socket_ = Stack().Open(0);
  if (socket_ < 0) {
    LogNet("\nLobby: No socket for the lobby's notifications");
    return false;
  }
  return true;
}

void LobbyLink::CloseSocket() {
  if (socket_ >= 0) Stack().Close(socket_);
  socket_ = -1;
  active_ = false;
}

void LobbyLink::BuildDatagram(uint16_t type, uint32_t own, uint32_t tick, uint32_t value, uint8_t out[kDatagramSize]) {
  // Clearing first leaves zeros in bytes 6, 7 and 13 to 15, which nothing below writes.
  std::memset(out, 0, kDatagramSize);
  PutLE16(out, 2);
  // Type 600 is 0x0258, so byte 2 holds 0x58 and byte 3 holds 0x02; Poll reads the type of a
  // received datagram from the same two bytes.
  PutLE16(out + 2, type);
  PutLE16(out + 4, kDatagramSize);
  std::memcpy(out + 8, &own, 4);  // as the socket library keeps it: the first number first
  out[12] = type == kStatus || type == kGameEnd ? 1 : 0;
  PutLE32(out + 16, tick);
  // A game end carries the own address a second time in place of the value, so the value passed in
  // is ignored.
  if (type == kGameEnd)
    std::memcpy(out + 20, &own, 4);
  else
    PutLE32(out + 20, value);
}

int LobbyLink::Send(uint16_t type, uint32_t value) {
  if (socket_ < 0) return -1;
  pnet::Stack& stack = Stack();
  uint8_t d[kDatagramSize];
  // Without an address from a parameter text, the stack's current local address is used.
  BuildDatagram(type, ownAddress ? ownAddress : stack.LocalIp(), stack.Ticks(), value, d);
  return stack.SendTo(socket_, d, kDatagramSize, endpoint_);
}

void LobbyLink::Poll() {
  if (socket_ < 0) return;
  uint8_t buffer[kReceiveSize];
  pnet::Address from;
  const int n = Stack().RecvFrom(socket_, buffer, sizeof buffer, &from);
  if (n == pnet::kRecvNone) return;
  if (n == pnet::kRecvOversized) {
    LogNet("\nLobby: A datagram of more than %d bytes; dropped", kReceiveSize);
    return;
  }
  // Only the lobby's own notifications are read and answered: anybody else could make the game
  // send datagrams wherever the sender's address pointed.
  if (!(from == endpoint_)) {
    LogNet("\nLobby: A datagram of %d bytes from %s:%u, not the lobby; dropped", n, pnet::IpText(from.ip).c_str(),
           unsigned(from.port));
    return;
  }
  // Tested before any field is read, since a shorter datagram would leave later bytes of the
  // buffer unset.
  if (n < kDatagramSize) {
    LogNet("\nLobby: A datagram of %d bytes from the lobby, less than %d; dropped", n, kDatagramSize);
    return;
  }
  const uint16_t type = static_cast<uint16_t>(buffer[2] | buffer[3] << 8);
  LogNet("\nMessage (type %d) from Lobby Server.", type);
  // A non-zero first byte is answered with an acknowledgement carrying the received type. A probe
  // with that byte set therefore gets two datagrams: an acknowledgement with value 3, then the
  // probe answer with value 0.
  if (buffer[0] != 0) Send(kAcknowledge, type);
  if (type == kProbe) Send(kProbeAnswer, 0);
}

void LobbyLink::SendStatus() { Send(kStatus, static_cast<uint32_t>(ownLobbyId)); }

void LobbyLink::SendGameEnd() { Send(kGameEnd, 0); }
