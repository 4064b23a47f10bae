/*
 * Spawn point loading as a stub: it only traces the call.
 */
#include "scenario/MissionStandIns.h"

#include "core/StubTrace.h"

void LoadSpawnPoints(const char* missionDir) { StubTrace("LoadSpawnPoints %s", missionDir); }
