#pragma once
// The sound manager: effects, music, ambience and entity loop sounds over the sound library.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/StringList.h"
#include "sound/CutscenePlayer.h"
#include "sound/SoundTypes.h"

namespace papp { struct Window; }
class Entity;
struct SoundRef;

// An environment sound source (surf, wind, birds): radii in world units, position in tiles.
struct EnvSource {
  uint16_t flags = 0;
  uint16_t inner_radius = 0, outer_radius = 0;
  int sample[4] = {-1, -1, -1, -1};
  uint16_t x = 0, z = 0;
};

// A WAV file loaded whole: its "fmt " record and where its sample data lies in the buffer.
struct WavData {
  std::vector<uint8_t> buffer;
  size_t dataOffset = 0;
  uint32_t dataSize = 0;
  WaveFormat format;
  const uint8_t* Data() const { return buffer.data() + dataOffset; }
};

// One effect channel: its sample and what plays on it.
struct EffectChannel {
  enum Flags : uint32_t { kPositional = 1, kWorldSound = 2 };
  uint32_t sample = 0;
  float x = 0.0f, z = 0.0f;  // source of a positional effect, sound space
  uint32_t flags = 0;
  std::unique_ptr<WavData> wav;
  std::vector<uint8_t> fileData;  // the image PlayFile plays, empty when none
};

class SoundManager {
 public:
  SoundManager();
  virtual ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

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
  // STUB: the environment refresh of the mission's sounds; nothing is cached to refresh yet.
  void InvalidateListener() {}
  void SelectAmbience(int mode);
  // Adds, updates or removes an entity in the loop-sound list (kinds 1 and 2).
  void SetEntityLoop(int loopKind, Entity* entity);

  // ---- Start-up and effects ----
  // 0 on success or when disabled; -1 when the sound library cannot be started.
  int Init(papp::Window* window, int device, const SoundRequest& request, int disabled);
  // 0, or 1 when count <= 0.
  int SetEffectChannels(int count);
  // Stores the loop channel counts and has the library allocate a loop pool of their sum.
  void SetChannelSplit(int environmentLoops, int entityLoops);
  void SetReverseStereo(int flag);
  void SetEffectVolume(int percent);
  void SetEnvironmentVolume(int percent);
  // The environment volume in force: percent of the player's setting.
  void ScaleEnvironmentVolume(int percent);
  // 0 when played or when sound is off, 1 when no file could be loaded. Without position and
  // params the effect plays centred at the effect volume.
  int PlayEffect(const char* name, const SoundParams* params, const char* directory, const SoundPosition* position);
  // Plays directory\name (any format the library knows by the name) once at the effect volume,
  // centred: 0, or 1 when the file does not exist.
  int PlayFile(const char* name, const char* directory);
  // Stops every sound PlayFile started.
  void StopFileSounds();
  // Per frame: the volume and pan of every playing positional effect from the new listener.
  void UpdateEffects(float listenerX, float listenerZ, float forwardX, float forwardZ);
  // STUB: the environment, random, entity-loop and atmosphere sounds of the sound subsystem follow
  // the listener here; until they exist the listener is only traced.
  void UpdateEnvironment(float listenerX, float listenerZ, float forwardX, float forwardZ);
  void UpdateRandomSounds(float listenerX, float listenerZ, float forwardX, float forwardZ);
  void UpdateEntityLoops(float listenerX, float listenerZ, float forwardX, float forwardZ);
  void UpdateAtmosphereSounds(float listenerX, float listenerZ);
  void StopEffects();
  // 1 and the record filled, or 0 for a missing file or one without a playable "fmt " and "data".
  static int LoadWav(const char* path, WavData* out);
  // The same from a file image in memory.
  static int ParseWav(std::vector<uint8_t> image, WavData* out);
  // Where a source lies for a listener facing (fx, fz): ahead, to the side, squared distance.
  static void ListenerRelative(float sourceX, float sourceZ, float listenerX, float listenerZ, float forwardX,
                               float forwardZ, float* front, float* side, float* d2);
  // The level 0..127 of a sound at squared distance d2 (full within 128, silent beyond 444).
  static int EffectLevel(float d2);
  // The volume of a positional sound of that level: a world sound at the environment volume,
  // damped during briefings and faded with the camera height; others at the effect volume.
  int PositionalVolume(int level, bool worldSound) const;
  // The pan of a sound at that side distance (positive: to the left), mirrored by reverse stereo.
  int PanFromSide(float side) const;
  void Shutdown();

  // ---- Music and the sound timer ----
  // The music state machine; the sound library's timer thread runs it every 100 ms.
  void OnTimer();
  void PlayMusic(const char* name, float fadeInSeconds, bool loop);
  // A random track of the music list (never the previous one when there are two or more),
  // faded in over 4 seconds, not looping.
  void PlayRandomMusic();
  // The "music*" files of "data\music", archive first.
  void ScanMusic();
  // Fades the music out over that time and stops it; <= 0 stops it at once.
  void FadeOutMusic(float seconds);
  void SetMusicVolume(int percent);
  // The open track's length in seconds, 0 without one.
  float GetMusicLength();
  // true lowers the music (a briefing runs), false raises it again.
  void DuckMusic(bool down);
  void UpdateMusicDuck(float elapsedSeconds);

  // Read back by start-up checks and tests.
  bool Started() const { return started_; }
  bool Disabled() const { return disabled_; }
  int MusicVolume() const { return musicVolume_; }
  int EffectVolume() const { return effectVolume_; }
  int EnvironmentVolume() const { return envVolume_; }
  int EffectChannels() const { return static_cast<int>(effectChannels_.size()); }
  int EnvironmentLoops() const { return envLoops_; }
  int EntityLoops() const { return entityLoops_; }
  int ReverseStereo() const { return reverseStereo_; }
  const EffectChannel& Channel(int i) const { return effectChannels_[static_cast<size_t>(i)]; }
  int NextEffect() const { return nextEffect_; }
  const SoundRequest& Request() const { return request_; }
  // The last effect asked for, with its placement when one was given, and how many were asked
  // for (whether or not sound is on).
  struct EffectCall {
    std::string file, directory;
    bool positioned = false;
    SoundPosition position;
  };
  const EffectCall& LastEffect() const { return lastEffect_; }
  int EffectCount() const { return effectCount_; }
  // The music state, read under the music lock.
  struct MusicStatus {
    uint32_t stream;
    int state;
    int volume;  // what the stream was last set to, in percent; -1 never set
    float duckLevel;
    bool duckActive;
    float trackLeft, pauseLeft;
    int lastRandomTrack;
  };
  MusicStatus Music();
  const StringList& MusicList() const { return musicList_; }
  // Tests: the music clock in seconds; null returns to the real one.
  void SetMusicClockForTests(float (*clock)()) { musicClock_ = clock; }
  uint32_t Timer() const { return timer_; }

 private:
  bool Off() const { return disabled_ || !started_; }
  int ChooseChannel();
  void FreeChannel(EffectChannel& ch);
  // The effect channel to play on next, stopped and emptied.
  EffectChannel& TakeEffectChannel();
  // An effect at the effect volume, centred.
  SoundParams PlainEffectParams() const;
  // Starts the channel's sample and moves on to the next channel.
  void StartEffect(EffectChannel& ch, const SoundParams& p);
  // Music work with the music lock held.
  float MusicNow() const;
  void SetMusicStreamVolume(int percent);
  void CloseMusicStream();
  void PlayMusicLocked(const char* name, float fadeInSeconds, bool loop);
  void PlayRandomMusicLocked();
  void UpdateMusicDuckLocked(float elapsedSeconds);
  int MusicRand();

  bool disabled_ = false;
  bool started_ = false;
  uint32_t timer_ = 0;
  int reverseStereo_ = 0;
  std::vector<EffectChannel> effectChannels_;
  int nextEffect_ = 0;
  int effectVolume_ = 100;
  int envVolumeBase_ = 100;
  int envVolume_ = 100;
  int envLoops_ = 4, entityLoops_ = 4;
  SoundRequest request_;
  EffectCall lastEffect_;
  int effectCount_ = 0;

  // The music fields, shared by the game thread and the timer thread.
  std::mutex musicMutex_;
  int musicVolume_ = 60;
  uint32_t stream_ = 0;
  int musicState_ = 5;  // 0 fading out to stop, 1 fading in, 2 playing, 4 end of track, 5 idle
  float fadeStart_ = 0.0f;
  float fadeDuration_ = 0.0f;
  StringList musicList_;
  int lastRandomTrack_ = -1;
  bool musicLoop_ = false;
  float pauseLeft_ = 0.0f;
  float trackLeft_ = 0.0f;
  float lastTick_ = 0.0f;
  float duckLevel_ = 1.0f;
  bool duckActive_ = false;
  bool duckDown_ = false;
  int streamVolume_ = -1;
  uint32_t musicRandState_ = 1;
  float (*musicClock_)() = nullptr;
};

// How much the duck level moves per second: from 1.0 to 0.04 in 4 seconds.
extern const float kMusicDuckRate;

SoundManager& theSoundManager();
// The sound library's timer callback: the voice pump in a running network game, then the music.
void SoundTimerCallback(uint32_t user);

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
