#pragma once
// What a saved network game ("save\network\<name>") tells a peer that resumes it, and the
// checksums the peers compare before they resume it together.
#include <cstddef>
#include <cstdint>
#include <string>

// The session tag every transport of this game uses; a save of another tag is another version.
constexpr int kNetSessionTag = 8;

struct NetSaveInfo {
  static constexpr int kMaxPlayers = 8;
  struct Computer {
    int id = 0;
    int alliance = 0;
  };
  int sessionTag = 0;
  int playerCount = 0;
  int serverFlag = 0;  // 1: the host's save
  int computerCount = 0;
  Computer computers[kMaxPlayers];
  std::string ownName;
  int ownId = 0;
  int ownAlliance = 0;
  int32_t controlChecksum = 0;
  int otherCount = 0;
  std::string otherNames[kMaxPlayers];
  int clientChecksumCount = 0;  // the host's save only
  int32_t clientChecksums[kMaxPlayers] = {};
  int techLevel = 0;
  int turnTime = 0;
  int combatMode = 1;  // 1 normal, 2 combat
  int gameSpeed = 0;
  std::string saveName;
};

// Reads the "net_save" and "control" files of a save (game paths). 0 when a file cannot be opened
// or is broken (logged), else 1; a save of another session tag fills only sessionTag.
int ReadNetSaveInfo(const char* netSavePath, const char* controlPath, NetSaveInfo* info);

// XOR of every 4-byte word of every file of "save\work" (work set) or "save\network\<saveName>",
// but "control" and "name". A short last read keeps the bytes of the word before it, also across
// files, which are taken in name order so that every peer gets the same sum.
uint32_t MakeCheckSum(const char* saveName, bool work);

// The session keeps its turn limit in minutes, a save in seconds (-1 or 0: no limit).
inline int SavedTurnMinutes(int seconds) { return seconds > 0 ? (seconds + 59) / 60 : -1; }

// XOR of the bytes.
uint8_t XorChecksum8(const char* text, size_t length);

// A save name that can stand in a path: no separator, "..", control character or empty name.
bool IsPlainSaveName(const std::string& name);
