// Random calls near the listener and the isle atmospheres: single shots at random moments from
// the mission's random points or from the isle under the listener.
#include <algorithm>

#include "core/EngineServices.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {

// Sound space counts from a corner of the map and world space from its centre, so this is taken
// off a listener coordinate before the grid lookup.
constexpr float kHalfWorld = 65536.0f;
constexpr const char* kRandomDir = "data\\sounds\\_random";
constexpr int kWindow = 16;          // tiles on each side of the listener
// Candidates are gathered from the lowest column upward, so where a window holds more than 100
// points, those in the last columns are not drawn.
constexpr int kMaxCandidates = 100;  // points drawn from
// Point indices are stored as int16_t with -1 for an empty column; with this limit the highest
// index is 32766, which still fits.
constexpr int kMaxRandomPoints = 0x7FFF;

bool IsAtmosphereSlot(int isle, int variant) {
  return isle >= 0 && isle < SoundManager::kAtmosphereIsles && variant >= 0 &&
         variant < SoundManager::kAtmosphereVariants;
}

// Sounds are presentation: they draw from the drawing generator, so that peers and replays keep
// the game's sequence whatever the listener hears.
int SoundRand() { return korv::rand_render(); }

}  // namespace

// ---- Random points ----

void SoundManager::EnableRandomSounds() {
  if (Off()) return;
  randomRegistrationOpen = true;
  randomSorted = false;
}

int SoundManager::AddRandomSound(const char* const samples[4], int x, int z, int flags) {
  if (Off() || !randomRegistrationOpen) return -1;
  // The column index covers tile columns 0..8191 with 16-bit point indices.
  if (x < 0 || x >= kRandomColumns || z < 0 || z > 0xFFFF || randomPoints.size() >= kMaxRandomPoints) {
    LogGeneral("SoundManager: random sound at %d %d refused (%zu points)\n", x, z, randomPoints.size());
    return -1;
  }
  RandomPoint p;
  // A null array gives a point with -1 in all four variants. FindRandomSound can still draw it,
  // and UpdateRandomSounds then plays nothing.
  for (int i = 0; i < 4; ++i) p.sample[i] = samples ? RegisterRandomSample(samples[i]) : -1;
  p.x = static_cast<uint16_t>(x);
  p.z = static_cast<uint16_t>(z);
  p.flags = flags;
  randomPoints.push_back(p);
  randomSorted = false;
  // Good only until the next sort or removal, since both reorder the points.
  return static_cast<int>(randomPoints.size()) - 1;
}

void SoundManager::RemoveRandomSound(int index) {
  if (index < 0 || index >= GetRandomSoundCount()) return;
  // The last point fills the gap, which breaks the order and the column index, so the sort below
  // has to rebuild both.
  randomPoints[static_cast<size_t>(index)] = randomPoints.back();
  randomPoints.pop_back();
  SortRandomSounds();
}

void SoundManager::SortRandomSounds() {
  // By x, then z; a stable sort gives the order a bubble sort would, without its cost on big maps.
  std::stable_sort(randomPoints.begin(), randomPoints.end(), [](const RandomPoint& a, const RandomPoint& b) {
    return a.x != b.x ? a.x < b.x : a.z < b.z;
  });
  std::fill(randomColumnIndex.begin(), randomColumnIndex.end(), int16_t{-1});
  // Walking backwards lets the lowest index of each column be written last. Points at x 5, 5, 7
  // write column 7 = 2, then column 5 = 1, then column 5 = 0.
  for (size_t i = randomPoints.size(); i-- > 0;) {
    const int x = randomPoints[i].x;
    if (x < kRandomColumns) randomColumnIndex[static_cast<size_t>(x)] = static_cast<int16_t>(i);
  }
  randomSorted = true;
  // -1 makes the next UpdateRandomSounds start both clocks afresh, so no call sounds for at least
  // 2.8 seconds after a sort.
  randomLastCheck = randomLastPlay = -1.0f;
}

void SoundManager::ClearRandomSounds() {
  randomPoints.clear();
  randomNames.clear();
  std::fill(randomColumnIndex.begin(), randomColumnIndex.end(), int16_t{-1});
  randomSorted = false;
}

int SoundManager::FindRandomSound(float x, float z, int* sample) {
  // The variant indexes sample[4], hence the range 0 to 3.
  if (Off() || randomPoints.empty() || envVariant < 0 || envVariant > 3 || !theGrid) return -1;
  int gx = 0, gz = 0;
  theGrid->world_to_grid_round(x - kHalfWorld, z - kHalfWorld, &gx, &gz);
  // Two grid steps make one tile: gx 201 is tile 100, which gives columns 84 to 116.
  const int tx = gx / 2, tz = gz / 2;
  const int count = GetRandomSoundCount();
  int found[kMaxCandidates];
  int n = 0;
  const int c0 = std::max(0, tx - kWindow), c1 = std::min(kRandomColumns - 1, tx + kWindow);
  for (int c = c0; c <= c1 && n < kMaxCandidates; ++c) {
    // A point added since the last sort is not in the index yet; the index never names one past
    // the end, as the points only grow between sorts.
    for (int i = randomColumnIndex[static_cast<size_t>(c)]; i >= 0 && i < count && n < kMaxCandidates; ++i) {
      const RandomPoint& p = randomPoints[static_cast<size_t>(i)];
      // Sorting keeps a column's points together, so the first point with another x ends the
      // column.
      if (p.x != c) break;
      if (p.z >= tz - kWindow && p.z <= tz + kWindow) found[n++] = i;
    }
  }
  if (n == 0) return -1;
  const int chosen = found[SoundRand() % n];
  // May be -1 although a point was found, when that point has no sample for the current variant.
  if (sample) *sample = randomPoints[static_cast<size_t>(chosen)].sample[envVariant];
  return chosen;
}

void SoundManager::UpdateRandomSounds(float x, float z, float forwardX, float forwardZ) {
  if (Off()) return;
  const float t = theEngineServices().GetRealTime();
  if (randomLastCheck == -1.0f) randomLastCheck = t;
  if (randomLastPlay == -1.0f) randomLastPlay = t;
  if (t - randomLastPlay < 2.8f || t - randomLastCheck < 0.1f) return;
  randomLastCheck = t;
  // Passes for 0 to 10, so 11 times in 1000. At ten checks a second that is a call about every 9
  // seconds on average, after the 2.8 second wait.
  if (SoundRand() % 1000 > 10) return;
  // Set before the search, so a draw that finds no point starts the wait as well.
  randomLastPlay = t;
  int sample = -1;
  const int index = FindRandomSound(x, z, &sample);
  if (index < 0 || sample < 0 || sample >= static_cast<int>(randomNames.size())) return;
  const RandomPoint& p = randomPoints[static_cast<size_t>(index)];
  SoundPosition pos;
  // Tiles to sound space, 16 units each: tile 100 lies at 1600.
  pos.sourceX = p.x * 16.0f;
  pos.sourceZ = p.z * 16.0f;
  pos.listenerX = x;
  pos.listenerZ = z;
  pos.forwardX = forwardX;
  pos.forwardZ = forwardZ;
  pos.flags = SoundPosition::kWorldSound | ((p.flags & 1) ? SoundPosition::kNoPan : 0u);
  PlayEffect(randomNames[static_cast<size_t>(sample)].c_str(), nullptr, kRandomDir, &pos);
}

// ---- Isle atmospheres ----

void SoundManager::ResetAtmosphereTable() {
  for (auto& isle : atmospheres)
    for (AtmosphereEntry& a : isle) a = AtmosphereEntry();
}

void SoundManager::ClearAtmospheres() {
  ResetAtmosphereTable();
  atmosLastCheck = atmosLastPlay = -1.0f;
}

void SoundManager::SetAtmosphereLoop(int isle, int variant, const char* sample) {
  if (!IsAtmosphereSlot(isle, variant)) {
    LogGeneral("SoundManager: atmosphere of isle %d variant %d refused\n", isle, variant);
    return;
  }
  atmospheres[isle][variant].loop = RegisterEnvSample(sample);
  InvalidateListener();
}

void SoundManager::AddAtmosphereSound(int isle, int variant, const char* sample) {
  if (!IsAtmosphereSlot(isle, variant)) {
    LogGeneral("SoundManager: atmosphere sound of isle %d variant %d refused\n", isle, variant);
    return;
  }
  // The names share one list with the random points, so ClearRandomSounds empties it for both.
  if (sample) atmospheres[isle][variant].sounds.push_back(RegisterRandomSample(sample));
}

void SoundManager::UpdateAtmosphereSounds(float x, float z) {
  if (Off()) return;
  const float t = theEngineServices().GetRealTime();
  if (atmosLastCheck == -1.0f) atmosLastCheck = t;
  if (atmosLastPlay == -1.0f) atmosLastPlay = t;
  if (t - atmosLastPlay < 4.0f || t - atmosLastCheck < 0.1f) return;
  atmosLastCheck = t;
  // 11 in 10000 at ten checks a second: about one call every 90 seconds on average.
  if (SoundRand() % 10000 > 10) return;
  atmosLastPlay = t;
  if (!theGrid) return;
  int gx = 0, gz = 0;
  theGrid->world_to_grid_round(x - kHalfWorld, z - kHalfWorld, &gx, &gz);
  // Negative coordinates are sorted out first, since the cast to unsigned would turn -1 into a
  // huge index.
  const GridCluster* c = gx < 0 || gz < 0 ? nullptr : theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gz));
  if (!c || c->isle_id < 0 || c->isle_id > 10 || atmosVariant < 0 || atmosVariant >= kAtmosphereVariants) return;
  const AtmosphereEntry& a = atmospheres[c->isle_id][atmosVariant];
  if (a.sounds.empty()) return;
  // A sound added twice to an isle has twice the chance.
  const int sample = a.sounds[static_cast<size_t>(SoundRand()) % a.sounds.size()];
  if (sample < 0 || sample >= static_cast<int>(randomNames.size())) return;
  SoundParams p;
  // Percent to the 0..127 scale, rounded down: 60 gives 76. Volume and pan are set here because
  // the call has no position to derive them from.
  p.volume = envVolume_ * 127 / 100;
  p.pan = 64;
  p.mask = SoundParams::kVolume | SoundParams::kPan;
  PlayEffect(randomNames[static_cast<size_t>(sample)].c_str(), &p, kRandomDir, nullptr);
}
