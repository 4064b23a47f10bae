/*
 * Turns requests to play a file into a channel, a volume and a pan for the sound library. An
 * effect is read whole, checked by ParseWav and handed to a channel that keeps the bytes alive
 * while they play; UpdateEffects later recomputes volume and pan for positional channels as the
 * listener moves. Effect channels are used in rotation from nextEffect_, while loops borrow
 * handles from the library's pool. Init must succeed before anything sounds, and the music fields
 * are reset under musicMutex_ because the timer runs on its own thread.
 */
#include "sound/SoundManager.h"

#include <cstring>
#include <string>

#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "platform/audio/ImaAdpcm.h"
#include "platform/audio/WavImage.h"
#include "scenario/BriefingPlayer.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "sound/SoundLib.h"

namespace {

// A sound file larger than this is not read whole (no sound of the game comes near it).
constexpr int kMaxSoundFileBytes = 64 << 20;

// Builds the little-endian value byte by byte, so p needs no alignment. The top byte is made
// unsigned before the shift, since 0x80 << 24 does not fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The first place of the tag at or after from, within the buffer; npos when none.
size_t FindTag(const std::vector<uint8_t>& b, size_t from, const char* tag) {
  // Testing i against the size first keeps the unsigned subtraction from wrapping, so a start past
  // the end simply gives npos. The scan goes byte by byte and does not follow chunk sizes.
  for (size_t i = from; i <= b.size() && b.size() - i >= 4; ++i)
    if (b[i] == static_cast<uint8_t>(tag[0]) && std::memcmp(&b[i], tag, 4) == 0) return i;
  return std::string::npos;
}

// The name must not be null; both play methods test it before they come here.
std::string SoundPath(const char* directory, const char* name) {
  return directory ? std::string(directory) + "\\" + name : std::string("data\\sounds\\_effects\\") + name;
}

// The whole file through the file library; 0 read, 1 missing, 2 empty or unreadable.
int ReadSoundFile(const std::string& path, std::vector<uint8_t>* out) {
  FileLibrary& lib = theFileLibrary();
  const int h = lib.Open(path.c_str());
  if (h == -1) return 1;
  const int size = lib.GetSize(h);
  if (size <= 0 || size > kMaxSoundFileBytes) {
    if (size > 0) LogGeneral("SoundManager: %s is too large to play (%d bytes)\n", path.c_str(), size);
    lib.Close(h);
    return 2;
  }
  out->resize(static_cast<size_t>(size));
  const int got = lib.Read(h, out->data(), size);
  lib.Close(h);
  // A short read counts as unreadable, and the buffer is emptied so that no partial file is
  // played.
  if (got != size) {
    out->clear();
    return 2;
  }
  return 0;
}

}  // namespace

SoundManager& theSoundManager() {
  static SoundManager m;
  return m;
}

SoundManager::SoundManager() {
  // The library is built first so that it outlives the manager at exit.
  theSoundLib();
}

SoundManager::~SoundManager() { Shutdown(); }

// Returns 0 both on success and when sound is switched off, and -1 only when the library cannot
// start. Any earlier session is shut down first.
int SoundManager::Init(papp::Window* window, int device, const SoundRequest& request, int disabled) {
  Shutdown();
  request_ = request;
  if (disabled) {
    disabled_ = true;
    LogGeneral("SoundManager::Init: sound is switched off\n");
    return 0;
  }
  disabled_ = false;
  started_ = false;
  SoundLib& lib = theSoundLib();
  if (!lib.Startup(window, device, request)) return -1;
  // The library may give 0 for the timer; sound then still starts, only without the periodic
  // callback.
  timer_ = lib.RegisterTimer(SoundTimerCallback);
  started_ = true;
  if (timer_) {
    // 100000 microseconds make the 100 ms tick; the period is set before the start so that the
    // first tick already follows it.
    lib.SetTimerPeriod(timer_, 100000);
    lib.StartTimer(timer_);
  }
  return 0;
}

// Effects and loops are released through the library, so the library itself is shut down last,
// while it can still honour those calls. It is also run by Init and the destructor, and works when
// nothing was started.
void SoundManager::Shutdown() {
  SoundLib& lib = theSoundLib();
  // The timer goes first: its thread must not start a track while the rest closes.
  if (timer_) {
    lib.ReleaseTimer(timer_);
    timer_ = 0;
  }
  for (EffectChannel& ch : effectChannels_) {
    // The sample goes before its buffer: the library plays directly from the channel's memory, so
    // freeing that first would leave it reading freed bytes.
    lib.ReleaseSample(ch.sample);
    FreeChannel(ch);
  }
  effectChannels_.clear();
  nextEffect_ = 0;
  StopLoops();
  {
    // The music fields change together under the lock, so another holder of it never sees a
    // half-reset state.
    std::lock_guard<std::mutex> lock(musicMutex_);
    CloseMusicStream();
    musicState_ = 5;
    duckLevel_ = 1.0f;
    duckActive_ = duckDown_ = false;
    lastTick_ = trackLeft_ = pauseLeft_ = 0.0f;
  }
  lib.Shutdown();
  started_ = false;
}

// Returns 1 for a count of zero or less and 0 otherwise, also when sound is off. Sounds that are
// playing are cut off, because the old channels are all released.
int SoundManager::SetEffectChannels(int count) {
  if (Off()) return 0;
  if (count <= 0) return 1;
  SoundLib& lib = theSoundLib();
  for (EffectChannel& ch : effectChannels_) {
    lib.ReleaseSample(ch.sample);
    FreeChannel(ch);
  }
  effectChannels_.clear();
  effectChannels_.resize(static_cast<size_t>(count));
  // When the voices run out the sample is 0; the channel still exists, but library calls on it do
  // nothing.
  for (EffectChannel& ch : effectChannels_) ch.sample = lib.AllocateSample();
  nextEffect_ = 0;
  return 0;
}

// The split is remembered even when sound is off; only the pool allocation is skipped.
void SoundManager::SetChannelSplit(int environmentLoops, int entityLoops) {
  envLoopChannels_ = environmentLoops;
  entityLoopChannels_ = entityLoops;
  if (Off()) return;
  // A new pool frees every handle of the old one.
  StopLoops();
  theSoundLib().AllocatePool(environmentLoops + entityLoops);
}

void SoundManager::StopLoops() {
  SoundLib& lib = theSoundLib();
  // A slot with handle 0 holds no pool voice, so there is nothing to give back.
  for (EnvLoopSlot& l : envLoops)
    if (l.handle) lib.ReleasePoolSample(l.handle);
  envLoops.clear();
  for (EntityLoopSlot& s : entityLoopSlots)
    if (s.handle) lib.ReleasePoolSample(s.handle);
  entityLoopSlots.clear();
  InvalidateListener();
}

void SoundManager::SetReverseStereo(int flag) { reverseStereo_ = flag; }

void SoundManager::SetEffectVolume(int percent) { effectVolume_ = percent < 0 ? 0 : percent > 100 ? 100 : percent; }

void SoundManager::SetEnvironmentVolume(int percent) {
  // Sets the base and the current volume alike, which cancels any scaling in force.
  envVolumeBase_ = envVolume_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  InvalidateListener();
}

void SoundManager::ScaleEnvironmentVolume(int percent) {
  // Scales from the base, not from the current value, so repeated calls do not add up: with a base
  // of 80, 50 percent gives 40 each time.
  envVolume_ = percent * envVolumeBase_ / 100;
  InvalidateListener();
}

void SoundManager::FreeChannel(EffectChannel& ch) {
  ch.wav.reset();
  // Swapping with an empty vector gives the memory back, which clear() need not do. The sample
  // must be stopped or released beforehand.
  std::vector<uint8_t>().swap(ch.fileData);
}

// There must be at least one channel. The old sound is stopped before its data is freed, as the
// voice may still be reading it.
EffectChannel& SoundManager::TakeEffectChannel() {
  EffectChannel& ch = effectChannels_[static_cast<size_t>(ChooseChannel())];
  theSoundLib().StopSample(ch.sample);
  FreeChannel(ch);
  return ch;
}

// Centred at pan 64, with the percent volume brought to 0..127: 50 gives 63.
SoundParams SoundManager::PlainEffectParams() const {
  SoundParams p;
  p.volume = effectVolume_ * 127 / 100;
  p.pan = 64;
  p.mask = SoundParams::kVolume | SoundParams::kPan;
  return p;
}

// A loop count of 1 plays the effect once. The rotation then moves on, so with 8 channels 7 is
// followed by 0.
void SoundManager::StartEffect(EffectChannel& ch, const SoundParams& p) {
  theSoundLib().StartSample(ch.sample, &p, 1);
  nextEffect_ = (nextEffect_ + 1) % static_cast<int>(effectChannels_.size());
}

// With 4 channels and nextEffect_ at 2, if 2 and 3 play and 0 is quiet, the choice is 0. The
// result is also stored in nextEffect_, from which StartEffect advances.
int SoundManager::ChooseChannel() {
  const int n = static_cast<int>(effectChannels_.size());
  if (nextEffect_ < 0 || nextEffect_ >= n) nextEffect_ = 0;
  SoundLib& lib = theSoundLib();
  if (lib.IsSamplePlaying(effectChannels_[static_cast<size_t>(nextEffect_)].sample)) {
    // The first quiet channel from here on; when all play, the one here is cut off.
    for (int k = 0; k < n; ++k) {
      const int j = (nextEffect_ + k) % n;
      if (!lib.IsSamplePlaying(effectChannels_[static_cast<size_t>(j)].sample)) {
        nextEffect_ = j;
        break;
      }
    }
  }
  return nextEffect_;
}

// front is the dot product with the forward vector and side the cross product, so both are
// distances only if that vector has length 1. Facing +z from the origin, a source at x = 10 has
// side -10. d2 stays squared, which spares a square root; outputs that are not wanted may be null.
void SoundManager::ListenerRelative(float sourceX, float sourceZ, float listenerX, float listenerZ, float forwardX,
                                    float forwardZ, float* front, float* side, float* d2) {
  const float dx = sourceX - listenerX, dz = sourceZ - listenerZ;
  if (front) *front = dz * forwardZ + dx * forwardX;
  if (side) *side = dz * forwardX - dx * forwardZ;
  if (d2) *d2 = dz * dz + dx * dx;
}

// Full level within 128 units (128 * 128 = 16384) and silence beyond 444 (197136). In between it
// falls linearly with the squared distance: at 300 units, (197136 - 90000) * 127 / 180752 gives
// 75.
int SoundManager::EffectLevel(float d2) {
  if (d2 < 16384.0f) return 127;
  if (d2 > 197136.0f) return 0;
  return static_cast<int>((197136.0f - d2) * 127.0f / 180752.0f);
}

int SoundManager::PositionalVolume(int level, bool worldSound) const {
  if (!worldSound) return level * effectVolume_ / 100;
  // During a briefing world sounds drop to an eighth: level 127 at volume 80 gives 101 normally
  // and 12 in a briefing.
  int v = BriefingPlayer::IsActive() ? level * envVolume_ / 800 : level * envVolume_ / 100;
  // World sounds fade out as the camera rises from 32 to 464 above the ground.
  const float h = theViewGlobals().cameraHeightAboveSurface;
  // At height 248 the factor is (464 - 248) / 432 = 0.5, which turns 101 into 50.
  if (h > 32.0f) v = h > 464.0f ? 0 : static_cast<int>(static_cast<float>(v) * (464.0f - h) / 432.0f);
  return v;
}

// Maps side 128 to pan 0, side 0 to 64 and side -128 to 127; a side of 64 gives 32. Reverse stereo
// flips the sign first, which mirrors the result.
int SoundManager::PanFromSide(float side) const {
  const float s = reverseStereo_ ? -side : side;
  if (s >= 128.0f) return 0;
  if (s <= -128.0f) return 127;
  const int pan = static_cast<int>(64.0f - s * 64.0f / 128.0f);
  return pan < 0 ? 0 : pan > 127 ? 127 : pan;
}

// Finds the format and data chunks and checks them before writing to out, so a rejected file
// returns 0 with out unchanged.
int SoundManager::ParseWav(std::vector<uint8_t> image, WavData* out) {
  const std::vector<uint8_t>& b = image;
  const size_t wave = FindTag(b, 0, "WAVE");
  if (wave == std::string::npos) return 0;
  const size_t fmt = FindTag(b, wave + 4, "fmt ");
  if (fmt == std::string::npos || b.size() - fmt < 8) return 0;
  // A whole "fmt " record within the file.
  const size_t fmtStart = fmt + 8;
  const uint32_t fmtSize = U32(&b[fmt + 4]);
  // The fields read below take 16 bytes. Comparing with the bytes left, rather than adding to the
  // offset, cannot overflow on a huge stored size.
  if (fmtSize < 16 || fmtSize > b.size() - fmtStart) return 0;
  WaveFormat f;
  f.formatTag = U16(&b[fmtStart]);
  f.channels = U16(&b[fmtStart + 2]);
  f.samplesPerSec = U32(&b[fmtStart + 4]);
  f.avgBytesPerSec = U32(&b[fmtStart + 8]);
  f.blockAlign = U16(&b[fmtStart + 12]);
  f.bitsPerSample = U16(&b[fmtStart + 14]);
  const size_t data = FindTag(b, fmtStart + fmtSize, "data");
  if (data == std::string::npos || b.size() - data < 8) return 0;
  const size_t dataStart = data + 8;
  // The data chunk's size as stored may claim more than the file holds: what it holds plays.
  uint32_t dataSize = U32(&b[data + 4]);
  if (dataSize > b.size() - dataStart) dataSize = static_cast<uint32_t>(b.size() - dataStart);
  if (f.channels != 1 && f.channels != 2) return 0;
  if (f.samplesPerSec == 0 || f.samplesPerSec > static_cast<uint32_t>(paudio::kMaxSampleRate)) return 0;
  if (f.formatTag == 1) {
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return 0;
    const uint32_t frame = f.channels * (f.bitsPerSample / 8u);
    // Drops a trailing partial frame: 16-bit stereo has 4-byte frames, so 1003 bytes become 1000.
    // The checks above guarantee that frame is not 0.
    dataSize -= dataSize % frame;
  } else if (f.formatTag == 0x11) {
    if (!paudio::AdpcmBlockAlignOk(f.blockAlign, f.channels)) return 0;
  } else {
    return 0;
  }
  // b refers to image, so this move has to come after the last read through b. The data position
  // is kept as an offset into the buffer, not as a pointer.
  out->buffer = std::move(image);
  out->dataOffset = dataStart;
  out->dataSize = dataSize;
  out->format = f;
  return 1;
}

// Missing, unreadable and rejected files all give 0.
int SoundManager::LoadWav(const char* path, WavData* out) {
  if (!path || !out) return 0;
  std::vector<uint8_t> image;
  if (ReadSoundFile(path, &image) != 0) return 0;
  return ParseWav(std::move(image), out);
}

// Returns 1 only when neither the name nor the name with ".wav" added yields a playable WAV. Sound
// being off, a null name or having no channels all return 0.
int SoundManager::PlayEffect(const char* name, const SoundParams* params, const char* directory,
                             const SoundPosition* position) {
  // The request log that the callers' tests read.
  CallTrace("SoundManager::PlayEffect %s %s", name ? name : "", directory ? directory : "");
  // Recorded and counted before the Off test, so requests are visible even when nothing can sound.
  lastEffect_.file = name ? name : "";
  lastEffect_.directory = directory ? directory : "";
  lastEffect_.positioned = position != nullptr;
  lastEffect_.position = position ? *position : SoundPosition();
  ++effectCount_;
  if (Off() || !name) return 0;

  auto wav = std::make_unique<WavData>();
  const std::string path = SoundPath(directory, name);
  if (!LoadWav(path.c_str(), wav.get()) && !LoadWav((path + ".wav").c_str(), wav.get())) return 1;
  // Tested after loading, so a missing file is reported even when there are no channels.
  if (effectChannels_.empty()) return 0;

  SoundLib& lib = theSoundLib();
  EffectChannel& ch = TakeEffectChannel();
  // The channel takes ownership before the library is given the data pointer, which must stay
  // valid for as long as the sample plays.
  ch.wav = std::move(wav);
  ch.flags = 0;
  lib.InitSampleWav(ch.sample, ch.wav->Data(), ch.wav->dataSize, ch.wav->format);

  SoundParams p;
  // A position takes precedence over params; source and flags are kept in the channel for
  // UpdateEffects.
  if (position) {
    ch.x = position->sourceX;
    ch.z = position->sourceZ;
    ch.flags |= EffectChannel::kPositional;
    float side = 0.0f, d2 = 0.0f;
    ListenerRelative(position->sourceX, position->sourceZ, position->listenerX, position->listenerZ,
                     position->forwardX, position->forwardZ, nullptr, &side, &d2);
    const bool world = (position->flags & SoundPosition::kWorldSound) != 0;
    p.volume = PositionalVolume(EffectLevel(d2), world);
    if (world) ch.flags |= EffectChannel::kWorldSound;
    p.pan = (position->flags & SoundPosition::kNoPan) ? 64 : PanFromSide(side);
    p.mask = SoundParams::kVolume | SoundParams::kPan;
  } else if (params) {
    p = *params;
  } else {
    p = PlainEffectParams();
  }
  StartEffect(ch, p);
  return 0;
}

int SoundManager::PlayFile(const char* name, const char* directory) {
  CallTrace("SoundManager::PlayFile %s\\%s", directory ? directory : "", name ? name : "");
  if (Off() || !name) return 0;
  std::vector<uint8_t> image;
  const int read = ReadSoundFile(SoundPath(directory, name), &image);
  // Only a missing file is reported as 1; an empty or unreadable one returns 0 without a sound.
  if (read == 1) return 1;
  if (read != 0 || effectChannels_.empty()) return 0;

  SoundLib& lib = theSoundLib();
  EffectChannel& ch = TakeEffectChannel();
  ch.fileData = std::move(image);
  ch.flags = 0;
  lib.InitSampleFile(ch.sample, name, ch.fileData.data(), static_cast<uint32_t>(ch.fileData.size()), 0);
  StartEffect(ch, PlainEffectParams());
  return 0;
}

void SoundManager::StopFileSounds() {
  CallTrace("SoundManager::StopFileSounds");
  if (Off()) return;
  SoundLib& lib = theSoundLib();
  for (EffectChannel& ch : effectChannels_)
    if (!ch.fileData.empty()) {
      lib.StopSample(ch.sample);
      std::vector<uint8_t>().swap(ch.fileData);
    }
}

// Sources stay where they were when the effect began; only the listener moves. Channels that are
// quiet or were started without a position are skipped.
void SoundManager::UpdateEffects(float listenerX, float listenerZ, float forwardX, float forwardZ) {
  if (Off()) return;
  SoundLib& lib = theSoundLib();
  for (EffectChannel& ch : effectChannels_) {
    if (!(ch.flags & EffectChannel::kPositional) || !lib.IsSamplePlaying(ch.sample)) continue;
    float side = 0.0f, d2 = 0.0f;
    ListenerRelative(ch.x, ch.z, listenerX, listenerZ, forwardX, forwardZ, nullptr, &side, &d2);
    SoundParams p;
    p.volume = PositionalVolume(EffectLevel(d2), (ch.flags & EffectChannel::kWorldSound) != 0);
    p.pan = PanFromSide(side);
    p.mask = SoundParams::kVolume | SoundParams::kPan;
    lib.SetSampleParams(ch.sample, &p);
  }
}

void SoundManager::StopEffects() {
  if (Off()) return;
  SoundLib& lib = theSoundLib();
  for (EffectChannel& ch : effectChannels_) {
    // Stop first, then free: the voice reads from the buffer FreeChannel gives back.
    lib.StopSample(ch.sample);
    FreeChannel(ch);
  }
  nextEffect_ = 0;
}

FootstepLists& theFootstepLists() {
  static FootstepLists lists;
  return lists;
}

// Lists the ".wav" files of the five step directories as sound references.
void LoadFootstepSounds() {
  // The order of these directories fixes which index of the lists stands for which ground.
  static const char* const kDirs[FootstepLists::kKinds] = {
      "data\\sounds\\u_movement\\step_grass", "data\\sounds\\u_movement\\step_mud",
      "data\\sounds\\u_movement\\step_road", "data\\sounds\\u_movement\\step_sand",
      "data\\sounds\\u_movement\\step_snow"};
  FootstepLists& steps = theFootstepLists();
  FileLibrary& lib = theFileLibrary();
  for (int k = 0; k < FootstepLists::kKinds; ++k) {
    std::vector<SoundRef*>& list = steps.lists[k];
    // Clearing keeps a second load from adding duplicates; the references themselves are not
    // deleted here.
    list.clear();
    // A null state begins a new search, so each directory needs its own.
    FileFindState* state = nullptr;
    while (lib.FindFiles(kDirs[k], "*.wav", &state))
      if (SoundRef* ref = theEngineServices().GetSound(4, kDirs[k], FileLibrary::FindName(state))) list.push_back(ref);
  }
}

