#include "sound/SoundManager.h"

#include "core/EngineServices.h"
#include "core/StubTrace.h"
#include "services/FileLibrary.h"
#include "services/CLogManager.h"

SoundManager& theSoundManager() {
  static SoundManager m;
  return m;
}

// STUB: the sound manager over platform/audio replaces everything below but the footstep lists;
// until then every sound request is a trace and, where a person would miss it, a log line.
int SoundManager::Init(papp::Window*, int device, const SoundRequest& request, int disabled) {
  request_ = request;
  StubTrace("SoundManager::Init %d %u %d %d", device, request.format.samplesPerSec, request.channels, disabled);
  LogGeneral("SoundManager::Init: no sound output in this build, sounds are skipped\n");
  return 0;
}
void SoundManager::SetReverseStereo(int flag) { reverseStereo_ = flag; }
void SoundManager::SetEffectChannels(int n) { effectChannels_ = n; }
void SoundManager::SetChannelSplit(int environmentLoops, int entityLoops) {
  envLoops_ = environmentLoops;
  entityLoops_ = entityLoops;
}
void SoundManager::SetMusicVolume(int volume) { musicVolume_ = volume; }
void SoundManager::ScanMusic() { StubTrace("SoundManager::ScanMusic"); }
void SoundManager::PlayMusic(const char* name, float fadeSeconds, bool loop) {
  StubTrace("SoundManager::PlayMusic %s %.1f %d", name, static_cast<double>(fadeSeconds), loop ? 1 : 0);
}
void SoundManager::SelectAmbience(int mode) { StubTrace("SoundManager::SelectAmbience %d", mode); }
int SoundManager::PlayEffect(const char* fileName, int, const char* directory, const SoundPosition* pos) {
  StubTrace("SoundManager::PlayEffect %s %s", fileName ? fileName : "", directory ? directory : "");
  lastEffect_.file = fileName ? fileName : "";
  lastEffect_.directory = directory ? directory : "";
  lastEffect_.positioned = pos != nullptr;
  lastEffect_.position = pos ? *pos : SoundPosition();
  ++effectCount_;
  return -1;
}
void SoundManager::PlayFile(const char* name, const char* directory) {
  StubTrace("SoundManager::PlayFile %s\\%s", directory ? directory : "", name ? name : "");
}
void SoundManager::StopFileSounds() { StubTrace("SoundManager::StopFileSounds"); }
void SoundManager::DuckMusic(bool duck) { StubTrace("SoundManager::DuckMusic %d", duck ? 1 : 0); }
void SoundManager::SetEntityLoop(int loopKind, Entity*) { StubTrace("SoundManager::SetEntityLoop %d", loopKind); }
void SoundManager::Shutdown() {}

FootstepLists& theFootstepLists() {
  static FootstepLists lists;
  return lists;
}

// Lists the ".wav" files of the five step directories as sound references.
void LoadFootstepSounds() {
  static const char* const kDirs[FootstepLists::kKinds] = {
      "data\\sounds\\u_movement\\step_grass", "data\\sounds\\u_movement\\step_mud",
      "data\\sounds\\u_movement\\step_road", "data\\sounds\\u_movement\\step_sand",
      "data\\sounds\\u_movement\\step_snow"};
  FootstepLists& steps = theFootstepLists();
  FileLibrary& lib = theFileLibrary();
  for (int k = 0; k < FootstepLists::kKinds; ++k) {
    std::vector<SoundRef*>& list = steps.lists[k];
    list.clear();
    FileFindState* state = nullptr;
    while (lib.FindFiles(kDirs[k], "*.wav", &state))
      if (SoundRef* ref = theEngineServices().GetSound(4, kDirs[k], FileLibrary::FindName(state))) list.push_back(ref);
  }
}
void InitVideoSound() { StubTrace("InitVideoSound"); }
void CloseCutsceneVideo() { StubTrace("CloseCutsceneVideo"); }
void SetVideoSize(int option) { StubTrace("SetVideoSize %d", option); }
bool OpenVideo(const char* path) {
  StubTrace("OpenVideo %s", path ? path : "");
  LogGeneral("OpenVideo: cannot open %s\n", path ? path : "");
  return false;
}
bool UpdateVideo() { return false; }
