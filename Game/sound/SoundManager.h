#pragma once
// The sound manager: effects, music, ambience and entity loop sounds over the sound library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace papp { struct Window; }
class Entity;
struct SoundRef;

struct WaveFormat {
  uint16_t formatTag = 1;  // PCM
  uint16_t channels = 2;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 22050 * 4;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};

struct SoundRequest {
  int kind = 3;
  WaveFormat format;
  int channels = 8;
};

struct SoundPosition {
  float sourceX = 0, sourceZ = 0, listenerX = 0, listenerZ = 0, forwardX = 0, forwardZ = 0;
  uint32_t flags = 0;
};

// An environment sound source (surf, wind, birds): radii in world units, position in tiles.
struct EnvSource {
  uint16_t flags = 0;
  uint16_t inner_radius = 0, outer_radius = 0;
  int sample[4] = {-1, -1, -1, -1};
  uint16_t x = 0, z = 0;
};

class SoundManager {
 public:
  // STUB: the environment sources reduced to the table the grid's sound map reads; the sound
  // subsystem replaces it with AddEnvSource, RemoveEnvSource and their samples.
  EnvSource* GetEnvSource(int index) {
    return index >= 0 && index < static_cast<int>(envSources.size()) ? &envSources[static_cast<size_t>(index)] : nullptr;
  }
  int GetEnvSourceCount() const { return static_cast<int>(envSources.size()); }
  std::vector<EnvSource> envSources;

  // STUB: the mission's sound tables reduced to what the mission files fill; the sound subsystem
  // replaces them with its sources, random points and isle atmospheres with their samples.
  static constexpr int kAtmosphereIsles = 13, kAtmosphereVariants = 5;
  struct RandomSoundPoint {
    std::string samples[4];
    int x = 0, z = 0, flags = 0;
  };
  struct Atmosphere {
    std::string loop;
    std::vector<std::string> sounds;
  };
  std::vector<std::string> envSourceSamples;  // four per source, "" none
  std::vector<RandomSoundPoint> randomSounds;
  Atmosphere atmospheres[kAtmosphereIsles][kAtmosphereVariants];
  // The index of the new source; enterIntoClusters adds it to the grid's sound map.
  int AddEnvSource(const char* const samples[4], int x, int z, int flags, int innerRadius, int outerRadius,
                   bool enterIntoClusters);
  void AddRandomSound(const char* const samples[4], int x, int z, int flags);
  void SetAtmosphereLoop(int isle, int variant, const char* sample);
  void AddAtmosphereSound(int isle, int variant, const char* sample);
  void EnableEnvSources() { envSources.clear(); envSourceSamples.clear(); }
  void EnableRandomSounds() { randomSounds.clear(); }
  void InitLoopSlots() {}
  void ResetAtmosphereTable() {
    for (auto& isle : atmospheres)
      for (Atmosphere& a : isle) a = Atmosphere();
  }

  // -1 when the device cannot be attached.
  int Init(papp::Window* window, int device, const SoundRequest& request, int disabled);
  void SetReverseStereo(int flag);
  void SetEffectChannels(int n);
  void SetChannelSplit(int environmentLoops, int entityLoops);
  void SetMusicVolume(int volume);
  void ScanMusic();
  void PlayMusic(const char* name, float fadeSeconds, bool loop);
  void SelectAmbience(int mode);
  int PlayEffect(const char* fileName, int flags, const char* directory, const SoundPosition* pos);
  // Plays directory\name once at the effect volume, centred.
  void PlayFile(const char* name, const char* directory);
  // Stops every sound PlayFile started.
  void StopFileSounds();
  // true lowers the music (a briefing runs), false raises it again.
  void DuckMusic(bool duck);
  // Adds, updates or removes an entity in the loop-sound list (kinds 1 and 2).
  void SetEntityLoop(int loopKind, Entity* entity);
  void Shutdown();

  // Read back by start-up checks and tests.
  int MusicVolume() const { return musicVolume_; }
  int EffectChannels() const { return effectChannels_; }
  int EnvironmentLoops() const { return envLoops_; }
  int EntityLoops() const { return entityLoops_; }
  int ReverseStereo() const { return reverseStereo_; }
  const SoundRequest& Request() const { return request_; }
  // The last effect asked for, with its placement when one was given.
  struct EffectCall {
    std::string file, directory;
    bool positioned = false;
    SoundPosition position;
  };
  const EffectCall& LastEffect() const { return lastEffect_; }
  int EffectCount() const { return effectCount_; }

 private:
  int musicVolume_ = 0;
  int effectChannels_ = 0, envLoops_ = 0, entityLoops_ = 0;
  int reverseStereo_ = 0;
  SoundRequest request_;
  EffectCall lastEffect_;
  int effectCount_ = 0;
};

SoundManager& theSoundManager();

// The footstep sounds, one list per ground kind in this order: grass, mud, road, sand, snow. The
// references belong to the engine services' sound registry; freeing it empties the lists.
struct FootstepLists {
  static constexpr int kKinds = 5;
  std::vector<SoundRef*> lists[kKinds];
  void Clear() {
    for (std::vector<SoundRef*>& l : lists) l.clear();
  }
};
FootstepLists& theFootstepLists();
void LoadFootstepSounds();
void InitVideoSound();
// The cutscene player's video is closed before the engine shuts down.
void CloseCutsceneVideo();
// STUB: the cutscene player (video decoding into the screen) replaces these: no video ever opens,
// so the cutscene screen ends a cutscene at its first frame.
// 1 stretches a video over the screen, 0 shows it centred.
void SetVideoSize(int option);
// true when the video opened; a file that cannot be opened is logged.
bool OpenVideo(const char* path);
// Per frame: true while the video runs, false once it has ended (it is closed then).
bool UpdateVideo();
