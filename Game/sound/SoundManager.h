#pragma once
// The sound manager: effects, music, ambience and entity loop sounds over the sound library.
#include <cstddef>
#include <cstdint>
#include <forward_list>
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

// A WAV file loaded whole: its "fmt " record and where its sample data lies in the buffer.
struct WavData {
  std::vector<uint8_t> buffer;
  size_t dataOffset = 0;
  uint32_t dataSize = 0;
  WaveFormat format;
  const uint8_t* Data() const { return buffer.data() + dataOffset; }
};

// An environment sound source (surf, wind, birds): radii in world units, position in tiles of 16
// sound-space units, one sample per environment variant.
struct EnvSource {
  enum Flags : uint16_t { kNoPan = 1, kStoredOnly = 2 };  // "P", "M" (kept for the editor)
  uint16_t flags = 0;
  uint16_t inner_radius = 0, outer_radius = 0;
  int sample[4] = {-1, -1, -1, -1};  // envSamples index per environment variant, -1 none
  uint16_t x = 0, z = 0;
};

// The name of an environment or atmosphere loop sample, with its data while it is loaded.
struct EnvSample {
  std::string name;
  std::unique_ptr<WavData> wav;
};

// A place from which single calls sound now and then; position in tiles.
struct RandomPoint {
  int sample[4] = {-1, -1, -1, -1};  // randomNames index per environment variant, -1 none
  uint16_t x = 0, z = 0;
  int flags = 0;  // bit 0 "P" no panning, bit 1 "M"
};

// The ambience of one isle in one weather: a loop without position and random calls.
struct AtmosphereEntry {
  int loop = -1;            // envSamples index
  std::vector<int> sounds;  // randomNames indices
};

// One environment loop of the current set.
struct EnvLoopSlot {
  enum Flags : uint32_t { kKept = 2 };
  int sample = -1;
  uint32_t handle = 0;  // pool handle, 0 while silent
  float d2 = 0.0f, side = 0.0f;
  uint32_t flags = 0;
  float inner2 = -1.0f, outer2 = 0.0f;  // inner2 -1: a loop without position
};

// An entity in the loop list and the kind of loop it asked for.
struct EntityLoopNode {
  Entity* entity = nullptr;
  int kind = 0;
};

// One entity loop that plays (or stays silent for want of a pool handle or its file).
struct EntityLoopSlot {
  enum Flags : uint32_t { kMatched = 1, kPlaying = 2 };
  Entity* entity = nullptr;
  int kind = 0;
  uint32_t handle = 0;
  uint32_t flags = 0;
  std::unique_ptr<WavData> wav;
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

  // ---- Environment sources, atmospheres and random sounds of a mission ----
  static constexpr int kAtmosphereIsles = 13, kAtmosphereVariants = 5;
  static constexpr int kRandomColumns = 8192;
  // Opens the registration of environment sources (sound on only).
  void EnableEnvSources();
  // The index of the new source, -1 when sound is off or registration is closed; enterInGrid
  // enters it into the grid's sound map.
  int AddEnvSource(const char* const samples[4], int x, int z, int flags, int innerRadius, int outerRadius,
                   bool enterInGrid);
  // The last source moves into the removed one's place.
  void RemoveEnvSource(int index);
  void SetEnvSourceRadii(int index, int innerRadius, int outerRadius);
  EnvSource* GetEnvSource(int index) {
    return index >= 0 && index < static_cast<int>(envSources.size()) ? &envSources[static_cast<size_t>(index)] : nullptr;
  }
  int GetEnvSourceCount() const { return static_cast<int>(envSources.size()); }
  // Stops every environment loop and frees sources, samples and loop slots.
  void ClearEnvSources();
  void LoadOceanSound();
  // Chooses the environment and atmosphere variants from the daylight and the weather and loads
  // their samples; force reloads even when nothing changed.
  void SelectAmbience(int force);
  void SelectAtmosphere(int variant);
  // Per frame: which environment loops play, and how loud.
  void UpdateEnvironment(float listenerX, float listenerZ, float forwardX, float forwardZ);
  // The nearest sources of the listener's tile, nearest first; their number.
  int CollectEnvSources(float x, float z, float forwardX, float forwardZ, EnvLoopSlot* out, int max);
  void InvalidateListener() { lastListener[0] = -1000000.0f; }
  // The level 0..127 of an environment loop at squared distance d2.
  static int EnvLevel(float d2, float inner2, float outer2);
  int RegisterEnvSample(const char* name);
  int RegisterRandomSample(const char* name);
  void LoadEnvSample(int index);

  void EnableRandomSounds();
  // The index of the new point, -1 when refused.
  int AddRandomSound(const char* const samples[4], int x, int z, int flags);
  void RemoveRandomSound(int index);
  void SortRandomSounds();
  RandomPoint* GetRandomSound(int index) {
    return index >= 0 && index < static_cast<int>(randomPoints.size()) ? &randomPoints[static_cast<size_t>(index)] : nullptr;
  }
  int GetRandomSoundCount() const { return static_cast<int>(randomPoints.size()); }
  void ClearRandomSounds();
  // A random point near the listener: its index, -1 when none; out its sample for the variant.
  int FindRandomSound(float x, float z, int* sample);
  void UpdateRandomSounds(float listenerX, float listenerZ, float forwardX, float forwardZ);

  void ClearAtmospheres();
  void ResetAtmosphereTable();
  void SetAtmosphereLoop(int isle, int variant, const char* sample);
  void AddAtmosphereSound(int isle, int variant, const char* sample);
  void UpdateAtmosphereSounds(float listenerX, float listenerZ);

  bool envRegistrationOpen = false;
  std::vector<EnvSource> envSources;
  std::vector<EnvSample> envSamples;
  int envVariant = -1;
  int atmosVariant = 0;
  std::vector<EnvLoopSlot> envLoops;
  int oceanSample = -1;
  float lastListener[5] = {-1000000.0f, -1000000.0f, -1000000.0f, -1000000.0f, -1000000.0f};
  bool randomRegistrationOpen = false;
  std::vector<RandomPoint> randomPoints;
  std::vector<std::string> randomNames;
  std::vector<int16_t> randomColumnIndex = std::vector<int16_t>(kRandomColumns, -1);
  bool randomSorted = false;
  float randomLastCheck = -1.0f, randomLastPlay = -1.0f;
  float atmosLastCheck = -1.0f, atmosLastPlay = -1.0f;
  AtmosphereEntry atmospheres[kAtmosphereIsles][kAtmosphereVariants];

  // ---- Entity loop sounds ----
  // Adds, updates or removes an entity in the loop list (kinds 1 and 2 qualify); 1.
  int SetEntityLoop(int kind, Entity* entity);
  // Takes the entity out of the list and stops its loop: every deletion of an entity calls it.
  void RemoveEntityLoop(Entity* entity);
  void InitLoopSlots();
  void ClearEntityLoops();
  void UpdateEntityLoops(float listenerX, float listenerZ, float forwardX, float forwardZ);
  // The nearest audible looped entities, nearest first, with their squared distances.
  int CollectLoopCandidates(float x, float z, EntityLoopNode* out, float* d2, int max);
  // The volume, pan and rate of an entity's loop at squared distance d2 and side distance side.
  SoundParams EntityLoopParams(const Entity* entity, float d2, float side, const WavData& wav) const;
  static int EntityLoopLevel(float d2);
  // Whether an entity qualifies for a loop of that kind.
  static bool LoopQualifies(int kind, const Entity* entity);
  // The loop sound of an entity's template, null without one.
  static const SoundRef* LoopSoundOf(const Entity* entity);
  std::forward_list<EntityLoopNode> entityLoopList;
  std::vector<EntityLoopSlot> entityLoopSlots;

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
  int EnvironmentLoops() const { return envLoopChannels_; }
  int EntityLoops() const { return entityLoopChannels_; }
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
  // Stops the environment and entity loops and empties their slots (the entity list stays).
  void StopLoops();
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
  int envLoopChannels_ = 4, entityLoopChannels_ = 4;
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
