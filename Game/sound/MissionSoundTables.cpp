// The mission's environment sources, random sound points and isle atmospheres.
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {
// A std::string must not be built from a null pointer, so a missing name becomes an empty one.
std::string SampleName(const char* s) { return s ? s : ""; }
// Both atmosphere setters index the table only after this check; a call outside it is dropped
// silently.
bool IsAtmosphereSlot(int isle, int variant) {
  return isle >= 0 && isle < SoundManager::kAtmosphereIsles && variant >= 0 &&
         variant < SoundManager::kAtmosphereVariants;
}
}  // namespace

int SoundManager::AddEnvSource(const char* const samples[4], int x, int z, int flags, int innerRadius,
                               int outerRadius, bool enterIntoClusters) {
  EnvSource s;
  s.flags = static_cast<uint16_t>(flags);
  s.inner_radius = static_cast<uint16_t>(innerRadius);
  s.outer_radius = static_cast<uint16_t>(outerRadius);
  s.x = static_cast<uint16_t>(x);
  s.z = static_cast<uint16_t>(z);
  envSources.push_back(s);
  // Four names go in per call, empty ones included, which keeps a source's names together.
  for (int i = 0; i < 4; ++i) envSourceSamples.push_back(SampleName(samples[i]));
  const int index = static_cast<int>(envSources.size()) - 1;
  // The source is already in the table when the grid receives its index. Without a grid the index
  // is still returned.
  if (enterIntoClusters && theGrid) theGrid->add_env_sound_source(index);
  return index;
}

void SoundManager::AddRandomSound(const char* const samples[4], int x, int z, int flags) {
  RandomPoint p;
  for (int i = 0; i < 4; ++i) p.samples[i] = SampleName(samples[i]);
  p.x = x;
  p.z = z;
  p.flags = flags;
  randomPoints.push_back(p);
}

// A second call for the same slot replaces the loop, whereas AddAtmosphereSound appends and keeps
// duplicates.
void SoundManager::SetAtmosphereLoop(int isle, int variant, const char* sample) {
  if (IsAtmosphereSlot(isle, variant)) atmospheres[isle][variant].loop = SampleName(sample);
}

void SoundManager::AddAtmosphereSound(int isle, int variant, const char* sample) {
  if (IsAtmosphereSlot(isle, variant)) atmospheres[isle][variant].sounds.push_back(SampleName(sample));
}
