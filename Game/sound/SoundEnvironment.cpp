// The mission's environment sources and their loops: registration with the grid's sound map, the
// ambience variants and the per-frame choice of the loops that play.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/RunFrame.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {

// Listener positions start at 0 while the grid is asked in centred world coordinates; this is the
// shift between them.
constexpr float kHalfWorld = 65536.0f;
constexpr const char* kEnvironmentDir = "data\\sounds\\_environment";
constexpr const char* kOceanSample = "water\\ocean_01.wav";

// The cluster under a sound-space position, null over open sea or without a grid.
GridCluster* ClusterAt(float x, float z) {
  if (!theGrid) return nullptr;
  int gx = 0, gz = 0;
  theGrid->world_to_grid_round(x - kHalfWorld, z - kHalfWorld, &gx, &gz);
  // Tested before the casts, which would turn a negative cell into a huge index.
  if (gx < 0 || gz < 0) return nullptr;
  return theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gz));
}

// Ignores case, so two spellings of one file share an entry.
int IndexOfName(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

// ---- Samples ----

int SoundManager::RegisterEnvSample(const char* name) {
  // A null name gives -1, which the rest of the code reads as "no sample".
  if (!name) return -1;
  for (size_t i = 0; i < envSamples.size(); ++i)
    if (strcasecmp(envSamples[i].name.c_str(), name) == 0) return static_cast<int>(i);
  // Only the name is entered; LoadEnvSample fetches the data later. Entries are appended, so
  // indices hold until ClearEnvSources empties the table.
  envSamples.push_back(EnvSample{name, nullptr});
  return static_cast<int>(envSamples.size()) - 1;
}

int SoundManager::RegisterRandomSample(const char* name) {
  if (!name) return -1;
  const int i = IndexOfName(randomNames, name);
  if (i >= 0) return i;
  randomNames.emplace_back(name);
  return static_cast<int>(randomNames.size()) - 1;
}

// Accepts -1 and does nothing, so callers need not check for a missing sample. After a failed load
// the entry stays without data and the next call tries again.
void SoundManager::LoadEnvSample(int index) {
  if (index < 0 || index >= static_cast<int>(envSamples.size())) return;
  EnvSample& s = envSamples[static_cast<size_t>(index)];
  if (s.wav) return;
  auto wav = std::make_unique<WavData>();
  const std::string path = std::string(kEnvironmentDir) + "\\" + s.name;
  if (LoadWav(path.c_str(), wav.get()) || LoadWav((path + ".wav").c_str(), wav.get())) s.wav = std::move(wav);
}

// Registers the name only; the data comes with the next SelectAmbience.
void SoundManager::LoadOceanSound() { oceanSample = RegisterEnvSample(kOceanSample); }

// ---- Registration ----

void SoundManager::EnableEnvSources() {
  if (Off()) return;
  envRegistrationOpen = true;
  InvalidateListener();
  // Forgets the ocean loop until LoadOceanSound registers it again.
  oceanSample = -1;
}

// Returns the new source's index, or -1 when refused. Indices stay below 0x7FFF, well clear of the
// 0xFFFF that ends a grid list.
int SoundManager::AddEnvSource(const char* const samples[4], int x, int z, int flags, int innerRadius,
                               int outerRadius, bool enterInGrid) {
  if (Off() || !envRegistrationOpen) return -1;
  // The table keeps positions and radii as 16-bit values, and the grid's lists hold 16-bit indices.
  if (x < 0 || x > 0xFFFF || z < 0 || z > 0xFFFF || innerRadius < 0 || innerRadius > 0xFFFF || outerRadius < 0 ||
      outerRadius > 0xFFFF || envSources.size() >= 0x7FFF) {
    LogGeneral("SoundManager: environment source at %d %d radius %d %d refused\n", x, z, innerRadius, outerRadius);
    return -1;
  }
  EnvSource s;
  s.flags = static_cast<uint16_t>(flags);
  s.inner_radius = static_cast<uint16_t>(innerRadius);
  s.outer_radius = static_cast<uint16_t>(outerRadius);
  s.x = static_cast<uint16_t>(x);
  s.z = static_cast<uint16_t>(z);
  // A null array leaves all four variants without a sample; a null name does so for its own
  // variant.
  for (int i = 0; i < 4; ++i) s.sample[i] = samples ? RegisterEnvSample(samples[i]) : -1;
  envSources.push_back(s);
  // A source added while the mission runs (the map editor's) is heard at once, not only after
  // the next change of the ambience.
  if (envVariant >= 0 && envVariant < 4) LoadEnvSample(s.sample[envVariant]);
  InvalidateListener();
  // The source is in the table before the grid is given its index.
  const int index = static_cast<int>(envSources.size()) - 1;
  if (enterInGrid && theGrid) theGrid->add_env_sound_source(index);
  return index;
}

// Fills the gap with the last source, so that source's index changes: removing 2 of 5 turns source
// 4 into source 2. An index held elsewhere for the last source is then out of date.
void SoundManager::RemoveEnvSource(int index) {
  const int count = GetEnvSourceCount();
  if (index < 0 || index >= count) return;
  const bool wasDisabled = disabled_;
  // Held during the change to the table and the grid, then put back, so a manager that was already
  // disabled stays so.
  disabled_ = true;
  // Copied because its place is overwritten or popped before the grid rebuild needs its position
  // and radius.
  const EnvSource removed = envSources[static_cast<size_t>(index)];
  const int last = count - 1;
  if (index != last) {
    // The grid's lists must follow the move, or they would still name the old last index.
    if (theGrid) theGrid->renumber_env_sound_source(last, index);
    envSources[static_cast<size_t>(index)] = envSources[static_cast<size_t>(last)];
  }
  envSources.pop_back();
  if (theGrid) theGrid->rebuild_env_sound_map(removed.x, removed.z, removed.outer_radius);
  disabled_ = wasDisabled;
  InvalidateListener();
}

void SoundManager::SetEnvSourceRadii(int index, int innerRadius, int outerRadius) {
  EnvSource* s = GetEnvSource(index);
  if (!s) return;
  // The rebuild covers the larger of the old and new radius. Shrinking from 300 to 100 still has
  // to update the cells out to 300, which named this source before.
  const int reach = std::max<int>(s->outer_radius, outerRadius);
  s->inner_radius = static_cast<uint16_t>(std::clamp(innerRadius, 0, 0xFFFF));
  s->outer_radius = static_cast<uint16_t>(std::clamp(outerRadius, 0, 0xFFFF));
  if (theGrid) theGrid->rebuild_env_sound_map(s->x, s->z, std::min(reach, 0xFFFF));
  InvalidateListener();
}

void SoundManager::ClearEnvSources() {
  SoundLib& lib = theSoundLib();
  // The handles were set up with pointers into the sample table, so they are released before the
  // samples are cleared.
  for (EnvLoopSlot& l : envLoops)
    if (l.handle) lib.ReleasePoolSample(l.handle);
  envLoops.clear();
  envSources.clear();
  envSamples.clear();
  oceanSample = -1;
  InvalidateListener();
}

// ---- Ambience ----

void SoundManager::SelectAmbience(int force) {
  if (Off()) return;
  const GameStateStruct& gs = theGameStateStruct();
  const bool day = gs.IsDay();
  // env picks one of a source's four samples: 0 and 1 for a sunny day and night, 2 and 3 for other
  // listed weather. A rainy night gives env 3 and atmos 3; an unlisted type keeps 0 and 0.
  int env = 0, atmos = 0;
  switch (gs.get_current_weather()->type) {
    case WEATHER_SUNNY: env = day ? 0 : 1, atmos = 0; break;
    case WEATHER_CLOUDY: env = day ? 2 : 3, atmos = 1; break;
    case WEATHER_RAINY: env = day ? 2 : 3, atmos = 3; break;
    case WEATHER_SNOWY: env = day ? 2 : 3, atmos = 4; break;
    default: break;
  }
  bool freed = false;
  // A forced call restarts the loops even if the variant stays, but the sample data is dropped
  // only when it changes.
  if (force || env != envVariant) {
    SoundLib& lib = theSoundLib();
    for (EnvLoopSlot& l : envLoops)
      if (l.handle) lib.ReleasePoolSample(l.handle);
    envLoops.clear();
    InvalidateListener();
    if (env != envVariant) {
      // Comes after the release above, as the playing handles were given this data.
      for (EnvSample& s : envSamples) s.wav.reset();
      freed = true;
    }
    // Only the samples of the chosen variant are loaded, one per source.
    for (const EnvSource& s : envSources) LoadEnvSample(s.sample[env]);
  }
  envVariant = env;
  // The atmosphere loops lose their data with the others: load them again even when their
  // variant stays, or the isle would fall silent until the weather changes.
  if (force || freed || atmos != atmosVariant) SelectAtmosphere(atmos);
  // The reset above drops the ocean's data too; an index of -1 is ignored.
  LoadEnvSample(oceanSample);
}

// Loads the variant's loop for each isle slot. A variant outside the table changes nothing.
void SoundManager::SelectAtmosphere(int variant) {
  if (variant < 0 || variant >= kAtmosphereVariants) return;
  for (int isle = 0; isle < kAtmosphereIsles; ++isle) LoadEnvSample(atmospheres[isle][variant].loop);
  if (variant != atmosVariant) InvalidateListener();
  atmosVariant = variant;
}

// ---- The loops that play ----

int SoundManager::EnvLevel(float d2, float inner2, float outer2) {
  // All arguments are squared. With radii 100 and 200 at distance 150 this is 17500 * 127 / 30000,
  // or 74. Equal radii never reach the division, because one of the two tests returns first.
  if (d2 <= inner2) return 127;
  if (d2 >= outer2) return 0;
  return static_cast<int>((outer2 - d2) * 127.0f / (outer2 - inner2));
}

// Writes the sources listed for the listener's map cell to out, nearest first, and returns their
// number, at most 8 or max.
int SoundManager::CollectEnvSources(float x, float z, float forwardX, float forwardZ, EnvLoopSlot* out, int max) {
  if (Off() || envSources.empty() || envVariant < 0 || envVariant > 3 || max <= 0) return 0;
  const GridCluster* c = ClusterAt(x, z);
  if (!c || !c->sound_map || !c->sound_lists) return 0;
  int gx = 0, gz = 0;
  theGrid->world_to_grid_round(x - kHalfWorld, z - kHalfWorld, &gx, &gz);
  // One map entry covers 2 x 2 grid cells, and 32 x 32 entries make up a cluster. Cell 70, 10
  // gives column 35 % 32 = 3 and row 5, so entry 163.
  const int list = c->sound_map[((gz / 2) % 32) * 32 + (gx / 2) % 32];
  // An entry of 255 gives no sources, and neither does a number beyond the cluster's lists.
  if (list == 255 || list >= c->sound_list_count) return 0;
  EnvLoopSlot found[8];
  int n = 0;
  const int count = GetEnvSourceCount();
  for (int i = 0; i < 8; ++i) {
    const int index = static_cast<uint16_t>(c->sound_lists[list * 8 + i]);
    // Marks the end of a list with fewer than eight sources.
    if (index == 0xFFFF) break;
    if (index >= count) continue;  // a list older than a removal, or a damaged sound cache
    const EnvSource& s = envSources[static_cast<size_t>(index)];
    const int sample = s.sample[envVariant];
    if (sample < 0) continue;
    EnvLoopSlot& l = found[n++];
    l = EnvLoopSlot();
    l.sample = sample;
    // Stored positions are scaled by 16 here, so an x of 100 lies at 1600; the radii are squared
    // as stored.
    ListenerRelative(s.x * 16.0f, s.z * 16.0f, x, z, forwardX, forwardZ, nullptr, &l.side, &l.d2);
    if (s.flags & EnvSource::kNoPan) l.side = 0.0f;
    l.inner2 = static_cast<float>(s.inner_radius) * s.inner_radius;
    l.outer2 = static_cast<float>(s.outer_radius) * s.outer_radius;
  }
  // At most eight: an insertion sort, nearest first.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && found[j].d2 < found[j - 1].d2; --j) std::swap(found[j], found[j - 1]);
  // Cut after the sort, so the farthest sources are the ones dropped.
  n = std::min(n, max);
  std::copy(found, found + n, out);
  return n;
}

void SoundManager::UpdateEnvironment(float x, float z, float forwardX, float forwardZ) {
  if (Off()) return;
  const float h = theViewGlobals().cameraHeightAboveSurface;
  // Nothing is recomputed while the camera stands still. Code that changes sources or ambience
  // therefore calls InvalidateListener.
  if (h == lastListener[4] && x == lastListener[0] && z == lastListener[1] && forwardX == lastListener[2] &&
      forwardZ == lastListener[3])
    return;
  lastListener[0] = x, lastListener[1] = z, lastListener[2] = forwardX, lastListener[3] = forwardZ, lastListener[4] = h;

  // Channels go first to the atmosphere loop, then to the ocean, and the sources share what is
  // left: with 4 channels and both playing, 2 remain.
  const int max = std::max(0, envLoopChannels_);
  std::vector<EnvLoopSlot> next;
  next.reserve(static_cast<size_t>(max));
  auto withoutPosition = [](int sample) {
    EnvLoopSlot l;
    l.sample = sample;
    return l;
  };
  const int atmosLoop = atmosVariant >= 0 && atmosVariant < kAtmosphereVariants ? atmospheres[0][atmosVariant].loop : -1;
  if (atmosLoop >= 0 && atmosLoop < static_cast<int>(envSamples.size()) && static_cast<int>(next.size()) < max)
    next.push_back(withoutPosition(atmosLoop));
  if (static_cast<int>(next.size()) < max && oceanSample >= 0 && oceanSample < static_cast<int>(envSamples.size())) {
    // The ocean plays where there is no cluster or the cluster belongs to no isle.
    const GridCluster* c = ClusterAt(x, z);
    if (!c || c->isle_id == kNoIsle) next.push_back(withoutPosition(oceanSample));
  }
  if (static_cast<int>(next.size()) < max) {
    EnvLoopSlot found[8];
    const int n = CollectEnvSources(x, z, forwardX, forwardZ, found, std::min(8, max - static_cast<int>(next.size())));
    next.insert(next.end(), found, found + n);
  }

  SoundLib& lib = theSoundLib();
  auto params = [this](const EnvLoopSlot& l) {
    SoundParams p;
    // Sources found by position have squared radii, never negative, so a negative inner2 means a
    // loop without a place, which gets the level for distance 0.
    p.volume = PositionalVolume(l.inner2 < 0.0f ? EffectLevel(0.0f) : EnvLevel(l.d2, l.inner2, l.outer2), true);
    p.pan = PanFromSide(l.side);
    p.mask = SoundParams::kVolume | SoundParams::kPan;
    return p;
  };
  // Loops that stay keep their handle; only their volume and pan change.
  for (EnvLoopSlot& l : envLoops) l.flags &= ~EnvLoopSlot::kKept;
  for (EnvLoopSlot& c : next)
    for (EnvLoopSlot& old : envLoops)
      if (!(old.flags & EnvLoopSlot::kKept) && old.handle && old.sample == c.sample) {
        c.handle = old.handle;
        c.flags |= EnvLoopSlot::kKept;
        old.flags |= EnvLoopSlot::kKept;
        const SoundParams p = params(c);
        lib.SetSampleParams(c.handle, &p);
        break;
      }
  // Unclaimed handles go back before the loop below asks for new ones.
  for (EnvLoopSlot& old : envLoops)
    if (!(old.flags & EnvLoopSlot::kKept) && old.handle) lib.ReleasePoolSample(old.handle);
  envLoops = std::move(next);
  for (EnvLoopSlot& l : envLoops) {
    if (l.flags & EnvLoopSlot::kKept) continue;
    const WavData* wav = envSamples[static_cast<size_t>(l.sample)].wav.get();
    // Without loaded data the slot stays silent, but it still holds its channel.
    if (!wav) continue;
    l.handle = lib.AcquirePoolSample();
    if (!l.handle) continue;  // a later refresh may find one
    lib.InitSampleWav(l.handle, wav->Data(), wav->dataSize, wav->format);
    SoundParams p = params(l);
    // The rate is set only at the start; later updates leave it out of their mask.
    p.rate = static_cast<int>(wav->format.samplesPerSec);
    p.mask |= SoundParams::kRate;
    lib.StartSample(l.handle, &p, 0);
    l.flags |= EnvLoopSlot::kKept;
  }
}
