#include "scenario/MissionRes.h"

void LoadMissionRes(const char*, const char*, std::string*, float) {}
void LoadMissionSounds(const char*) {}
void LoadSoundCache(const char*) {}
void LoadBriefing(const char*) {}
int LoadEngineAndGameData(const char*) { return 0; }
int SaveEngineAndGameData(const char*, bool, bool) { return 0; }
int LoadMissionDefFile(const char*) { return 0; }
int LoadEventsFlags(const char*) { return 0; }
int SaveEventsFlags(const char*) { return 0; }

bool& theRefillMines() {
  static bool refill = false;
  return refill;
}
