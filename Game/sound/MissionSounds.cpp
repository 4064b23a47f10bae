/*
 * Traces each mission sound call; ClearMissionSounds also empties the sound manager's list of
 * environment sources.
 */
#include "sound/MissionSounds.h"

#include "core/StubTrace.h"
#include "sound/SoundManager.h"

void LoadOceanSound() { StubTrace("SoundManager::LoadOceanSound"); }
void SortRandomSounds() { StubTrace("SoundManager::SortRandomSounds"); }
void ClearMissionSounds() {
  StubTrace("SoundManager::ClearMissionSounds");
  theSoundManager().envSources.clear();
}
