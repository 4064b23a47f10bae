#pragma once
// The multiplayer pages of the main menu: creating a network game on a map, resuming a saved
// network game, and scanning for and joining a game on the local network.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/MapDescription.h"

class GameRoom;
struct NetFoundServer;
struct NetSaveInfo;

// What the pages ask of the network session. The program's goes to the game server; tests put a
// recording one in its place.
class MultiplayerLink {
 public:
  virtual ~MultiplayerLink();
  // Non-zero when a session was opened.
  virtual int OpenSession(int a, int b, int lobbySession);
  virtual void PumpNetwork();
  virtual void Sleep(int milliseconds);
  virtual int ScanForServers();
  virtual const NetFoundServer* NextFoundServer();
  virtual void ResetIdTable();
  virtual int StartListening();
  virtual void SetPlayerCount(int count);
  virtual void SetPlayerName(const char* name);
  virtual uint8_t SessionTag();
  virtual int ConnectToServer(const char* address);
  virtual void SetJoinCredentials(uint32_t a, uint32_t b, uint32_t c);
  virtual void DestroyTransport();
  // A saved network game's "net_save" and "control": 0 when they cannot be read.
  virtual int ReadNetSaveInfo(const char* netSavePath, const char* controlPath, NetSaveInfo* out);
  virtual uint32_t MakeCheckSum(const char* saveName);
  virtual GameRoom* CreateGameRoom(int expectedPlayers);
  virtual void ShowMessage(int index);
  virtual std::string HostName();
};
// Null restores the program's.
void SetMultiplayerLink(MultiplayerLink* link);
MultiplayerLink& theMultiplayerLink();

// The pages' program-wide state.
struct MultiplayerMenuState {
  int netLoadMode = 0;     // the page of saved network games is open
  int netMenu = 0;         // a session was opened from these pages
  int netBackground = 0;   // the menu background shows the server browser
  std::vector<uint32_t> serverAddresses;  // of the last scan, in list order (network byte order)
  // The saved game being resumed, or null: the room's program-wide pointer.
  std::unique_ptr<NetSaveInfo>& saveInfo;
  MultiplayerMenuState();
  ~MultiplayerMenuState();
};
MultiplayerMenuState& theMultiplayerMenus();

// At least one letter among the first 8 characters.
bool IsValidPlayerName(const char* name);
// A directory of "save\network" that may go into a path: no separator, "..", nor control character.
bool IsPlainNetSaveName(const char* name);
