#include "sound/MissionSounds.h"

#include "core/StubTrace.h"
#include "sound/SoundManager.h"

void LoadOceanSound() { StubTrace("SoundManager::LoadOceanSound"); }
void SortRandomSounds() { StubTrace("SoundManager::SortRandomSounds"); }
void PlayRandomMusic() { StubTrace("SoundManager::PlayRandomMusic"); }
void FadeOutMusic(float seconds) { StubTrace("SoundManager::FadeOutMusic %.0f", seconds); }
void ClearMissionSounds() {
  StubTrace("SoundManager::ClearMissionSounds");
  theSoundManager().envSources.clear();
}
