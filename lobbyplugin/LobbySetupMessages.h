#pragma once
// The game-setup protocol between the room's server (on the host) and every player's client: the
// message ids, the player record, the room settings and their wire form. Numbers are raw
// little-endian; texts are the class library's strings.
//
// Everything that crosses the wire is checked here, at both ends: counts against the bytes left and
// a cap, texts without control characters, addresses as dotted IPv4, and the names that the game
// turns into paths (game, map, map set and saved game) without '/', '\', ':' or "..". A reader
// throws Tessera::FileError for a message that is cut short or breaks a rule; the class library
// then ends that connection.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tessera/InStream.h"
#include "platform/tessera/OutStream.h"

namespace lobby {

enum SetupMessage : uint8_t {
  kWelcome = 0,
  kLogin = 1,  // client -> server: login; server -> client: login reply
  kPlayerList = 3,
  kKick = 4,
  kSetIsland = 5,
  kSetTeam = 6,
  kStart = 7,  // client -> server with a job; server -> every connection without
  kStartAcknowledged = 8,
};

constexpr uint64_t kSetupSocketKey = 0x37417F98BB2BD31Aull;
constexpr int kSetupPort = 3000;
constexpr int kSetupMaxConnections = 32;
constexpr int kDefaultWaitMs = 30000;
// Caps on what the network may announce.
constexpr uint32_t kMaxPlayers = 32;
constexpr uint32_t kMaxIslands = 8;

struct LobbyPlayer {
  std::string name;
  int32_t id = 0;
  std::string address;  // dotted IPv4
  int32_t team = 0;     // 0 blue, 1 red
  int32_t island = 0;   // index into the room's island names
  bool operator==(const LobbyPlayer&) const = default;
};

struct LobbyRoomSettings {
  std::string gameName, mapName, mapSetName, password;
  int32_t combatMode = 1;  // 0 combat, 1 normal
  int32_t techLevel = 0;
  int32_t maxPlayers = 2;
  int32_t turnTime = 0;  // 0: no limit
  int32_t gameSpeed = 0;
  int32_t unitLimit = -1;  // -1: no limit
  std::vector<std::string> islandNames;
  std::string savedGame;  // empty for a new game
  bool operator==(const LobbyRoomSettings&) const = default;
};

struct LobbyWelcome {
  bool full = false, passwordRequired = false;
  int32_t chatRoomId = -1;
};

struct LobbyLoginRequest {
  uint32_t job = 0;
  std::string password;
  LobbyPlayer player;
};

struct LobbyLoginReply {
  uint32_t job = 0;
  bool accepted = false;
  LobbyRoomSettings settings;  // only when accepted
};

// The rules. A text: no byte below 0x20 and no 0x7F. A name: a text, not empty, and without '/',
// '\', ':' or "..". An address: four decimal numbers 0..255 joined by dots. Each writes why a value
// fails into *why when given.
bool IsCleanText(const std::string& text);
bool IsSafeName(const std::string& name);
bool IsDottedAddress(const std::string& text);
bool CheckPlayer(const LobbyPlayer& player, std::string* why = nullptr);
// The saved game may be empty (a new game); the password is a text.
bool CheckSettings(const LobbyRoomSettings& settings, std::string* why = nullptr);

// "name (id, address, island i, team t)" of each player, joined by "; " (room logs and traces).
std::string DescribePlayers(const std::vector<LobbyPlayer>& players);

// Writers (the payload after the message id).
void WriteWelcome(Tessera::OutStream& out, const LobbyWelcome& welcome);
void WriteLoginRequest(Tessera::OutStream& out, const LobbyLoginRequest& request);
void WriteLoginReply(Tessera::OutStream& out, const LobbyLoginReply& reply);
void WritePlayerList(Tessera::OutStream& out, const std::vector<LobbyPlayer>& players);
void WritePlayer(Tessera::OutStream& out, const LobbyPlayer& player);

// Readers. ReadLoginRequest reads the shape only (the server answers a record that breaks the rules
// with a refusal); the others also enforce the rules.
LobbyWelcome ReadWelcome(Tessera::InStream& in);
LobbyLoginRequest ReadLoginRequest(Tessera::InStream& in);
LobbyLoginReply ReadLoginReply(Tessera::InStream& in);
std::vector<LobbyPlayer> ReadPlayerList(Tessera::InStream& in);

}  // namespace lobby
