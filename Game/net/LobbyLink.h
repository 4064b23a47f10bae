#pragma once
// What the lobby plug-in hands the game on its command line: the parameter file ("-P", the players,
// the map and the settings the plug-in's room agreed on) and the plug-in's notification endpoint
// ("-IP"), to which small status datagrams go. The link also keeps the state of the automatic
// connection of a lobby-launched session, which GameServer drives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetAddress.h"

namespace pnet {
class Stack;
}
struct NetSaveInfo;

class LobbyLink {
 public:
  static constexpr int kMaxEntries = 12;      // player addresses, lobby ids and logo names kept
  static constexpr int kNicknameSize = 31;
  static constexpr int kNameSize = 260;       // scenario and mission names, with the terminator
  static constexpr int kDatagramSize = 24;    // a notification
  static constexpr int kReceiveSize = 100;    // the most a received datagram is read of
  static constexpr size_t kMaxFileSize = 64 * 1024;
  // Notification types.
  static constexpr uint16_t kAcknowledge = 1;
  static constexpr uint16_t kProbe = 3;
  static constexpr uint16_t kProbeAnswer = 4;
  static constexpr uint16_t kStatus = 600;
  static constexpr uint16_t kGameEnd = 2001;

  LobbyLink();
  virtual ~LobbyLink();
  LobbyLink(const LobbyLink&) = delete;
  LobbyLink& operator=(const LobbyLink&) = delete;

  // Reads the parameter file (a game path). False for a missing or broken file (logged); the
  // values of an earlier read are then forgotten.
  bool ReadParameterFile(const char* fileName);
  // The reader's own step over the file's bytes (also the fuzz harness's entry).
  bool ReadParameterText(const char* text, size_t size);
  // "a.b.c.d:port", four numbers 0-255 and a port 1-65535 ("-IP"); true when accepted.
  bool SetServerAddress(const char* text);

  // Closes an open socket and opens a non-blocking UDP one; false when it cannot be opened.
  bool OpenSocket();
  // Closes the socket and clears the active flag.
  void CloseSocket();
  // One receive step: at most one datagram, answered when it comes from the lobby endpoint.
  void Poll();
  // The status (600) once a lobby-launched mission is set up, and the game's end (2001).
  void SendStatus();
  void SendGameEnd();

  // While the lobby launched this session the link reports to the lobby.
  bool IsActive() const { return active_; }
  void Activate() { active_ = true; }

  // Tests and the fuzz harness: the network stack of the link (null: the game's).
  void UseStack(pnet::Stack* stack) { stack_ = stack; }
  pnet::Stack& Stack() const;
  int Socket() const { return socket_; }
  const pnet::Address& Endpoint() const { return endpoint_; }
  // The datagram the link sends, for the tests' expectations.
  static void BuildDatagram(uint16_t type, uint32_t ownAddress, uint32_t tick, uint32_t value,
                            uint8_t out[kDatagramSize]);

  // ---- What the parameter file gave ----
  std::string parameterFile;
  uint32_t ownAddress = 0;   // network byte order: the stack's local address when the file was read
  int ownLobbyId = 0;        // the PlayerID of the own PlayerIP entry
  uint32_t hostAddress = 0;  // network byte order: PlayerIP0, or the address a probe answer gave
  int creator = 0;           // 1: this player hosts
  int numberOfPlayers = 0;
  char nickname[kNicknameSize] = {};
  int ownIsland = 0;         // an index into the map's island names
  std::vector<std::string> logoNames;
  std::vector<int32_t> playerIds;
  std::vector<uint32_t> playerAddresses;  // network byte order
  int turnTime = -1;         // minutes, -1 unlimited
  int combatMode = 1;        // 1 normal, 2 combat
  int techLevel = 0;
  char scenarioName[kNameSize] = {};
  char missionName[kNameSize] = {};
  int gameSpeed = 0;
  int unitLimit = -1;
  int ownAlliance = 0;
  int parameterCount = 0;

  // ---- The automatic connection (GameServer::LobbyConnectStep) ----
  int attempts = 0;
  bool attemptAllowed = true;
  bool probing = false;       // a resumed game's client looks for the saved host first
  uint32_t lastProbeTick = 0;
  int probeRounds = 0;
  bool roomCreated = false;
  // The saved game a lobby launch resumes (null for a new game).
  std::unique_ptr<NetSaveInfo> resumeInfo;
  // Forgets the connection's state (a new lobby session).
  void ResetConnection();

 private:
  int Send(uint16_t type, uint32_t value);
  void ResetValues();

  pnet::Stack* stack_ = nullptr;
  pnet::Address endpoint_;
  int socket_ = -1;
  bool active_ = false;
};

LobbyLink& theLobbyLink();
