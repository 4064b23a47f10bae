/*
 * Each reader here just passes its directory to StubTrace. No file is opened, the caller's tile
 * set string stays unchanged, the progress spans go unused, and the readers that return an int
 * report 0.
 */
#include "scenario/MissionLoaderPending.h"

#include "core/StubTrace.h"

void LoadMissionRes(const char* dir, const char*, std::string*, float) { StubTrace("LoadMissionRes %s", dir); }
void LoadMissionSounds(const char* dir) { StubTrace("LoadMissionSounds %s", dir); }
void LoadSoundCache(const char* dir) { StubTrace("LoadSoundCache %s", dir); }
void LoadBriefing(const char* dir) { StubTrace("LoadBriefing %s", dir); }
int LoadEngineAndGameData(const char* dir) { StubTrace("LoadEngineAndGameData %s", dir); return 0; }
int LoadMissionDefFile(const char* dir) { StubTrace("LoadMissionDefFile %s", dir); return 0; }
int LoadEventsFlags(const char* dir) { StubTrace("LoadEventsFlags %s", dir); return 0; }
void LoadPlayerFiles(const char* dir, float) { StubTrace("LoadPlayerFiles %s", dir); }
