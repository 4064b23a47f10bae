// The loop sounds of entities (engines, rotors): the nearest audible ones play on the entity loop
// channels, louder when near, damped when idle, raised in pitch while some kinds move.
#include <algorithm>
#include <cmath>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Detection.h"
#include "objects/Entity.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/UnitTemplate.h"
#include "sound/SoundLib.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "units/AircraftUnit.h"

namespace {

// Entity positions are centred on the world's middle; adding this moves them into the listener's
// range, which starts at 0.
constexpr float kHalfWorld = 65536.0f;
constexpr int kWindow = 384;  // world units on each side of the listener
// Size of the fixed arrays below, and so also the upper limit for the entity loop channels.
constexpr int kMaxCandidates = 100;
constexpr int kRemoveKind = 9999;  // never qualifies
constexpr int kMoveSoundStartEnd = 2;

int LoopClassOf(const Entity* e) { return e && e->tmpl ? e->tmpl->movesnd_type : 0; }

}  // namespace

// The loop of an "EngineMix" type is its first movement sound; a "StartEndMix" type plays its
// first two at the start and the end of a move, so its loop is the third; infantry has none.
const SoundRef* SoundManager::LoopSoundOf(const Entity* e) {
  // Null means no usable loop: no template, movement type 0, no sound reference or an empty file
  // name.
  if (!e || !e->tmpl) return nullptr;
  const UnitTemplate* t = e->tmpl;
  if (t->movesnd_type == 0) return nullptr;
  const SoundRef* ref = t->sound_movement[t->movesnd_type == kMoveSoundStartEnd ? 2 : 0];
  return ref && !ref->file_name.empty() ? ref : nullptr;
}

// Kind 1 also demands movement type 1 or 2; kind 2 takes any entity with a loop sound. Other kinds
// fail, which SetEntityLoop treats as a removal.
bool SoundManager::LoopQualifies(int kind, const Entity* e) {
  if (kind == 1) {
    const int c = LoopClassOf(e);
    return (c == 1 || c == 2) && LoopSoundOf(e);
  }
  return kind == 2 && LoopSoundOf(e);
}

// Keeps at most one node per entity: a known one changes kind or is removed, an unknown one is
// added if it qualifies. The result is 1 in each case.
int SoundManager::SetEntityLoop(int kind, Entity* entity) {
  if (!entity) return 1;
  // The list is singly linked, so erasing a node needs the one before it.
  auto before = entityLoopList.before_begin();
  for (auto it = entityLoopList.begin(); it != entityLoopList.end(); before = it, ++it) {
    if (it->entity != entity) continue;
    if (LoopQualifies(kind, entity)) {
      it->kind = kind;
    } else {
      entityLoopList.erase_after(before);
      // Its slot goes with it: the entity may be freed before the next update.
      SoundLib& lib = theSoundLib();
      for (auto s = entityLoopSlots.begin(); s != entityLoopSlots.end();)
        if (s->entity == entity) {
          if (s->handle) lib.ReleasePoolSample(s->handle);
          s = entityLoopSlots.erase(s);
        } else {
          ++s;
        }
    }
    return 1;
  }
  if (LoopQualifies(kind, entity)) entityLoopList.push_front(EntityLoopNode{entity, kind});
  return 1;
}

// Must run before an entity is freed, because the update reads through the listed pointers without
// a check. An unlisted entity is no error.
void SoundManager::RemoveEntityLoop(Entity* entity) { SetEntityLoop(kRemoveKind, entity); }

void SoundManager::InitLoopSlots() {
  if (Off()) return;
  SoundLib& lib = theSoundLib();
  for (EntityLoopSlot& s : entityLoopSlots)
    if (s.handle) lib.ReleasePoolSample(s.handle);
  entityLoopSlots.clear();
  // A negative channel count would turn into a huge size_t, hence the floor of 0.
  entityLoopSlots.reserve(static_cast<size_t>(std::max(0, entityLoopChannels_)));
}

void SoundManager::ClearEntityLoops() {
  entityLoopList.clear();
  SoundLib& lib = theSoundLib();
  for (EntityLoopSlot& s : entityLoopSlots)
    if (s.handle) lib.ReleasePoolSample(s.handle);
  entityLoopSlots.clear();
}

// Takes the squared distance: full level up to 128 units, silence from 256. At 192 units d2 is
// 36864, giving 28672 * 127 / 49152, or 74.
int SoundManager::EntityLoopLevel(float d2) {
  if (d2 <= 16384.0f) return 127;
  if (d2 >= 65536.0f) return 0;
  return static_cast<int>((65536.0f - d2) * 127.0f / 49152.0f);
}

// Writes up to max nodes to out, nearest first, and their squared distances to outD2 unless that
// is null. The window is a square wider than the audible 256 units, so silent entities can be
// among them, but sorted behind the nearer ones.
int SoundManager::CollectLoopCandidates(float x, float z, EntityLoopNode* out, float* outD2, int max) {
  const int ix = static_cast<int>(x), iz = static_cast<int>(z);
  const float x0 = static_cast<float>(std::max(0, ix - kWindow)), x1 = static_cast<float>(std::min(131071, ix + kWindow));
  const float z0 = static_cast<float>(std::max(0, iz - kWindow)), z1 = static_cast<float>(std::min(131071, iz + kWindow));
  const PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  // The mask stays 0 when there is no local player record.
  const uint32_t side = local ? static_cast<uint32_t>(local->visibility_mask) : 0u;
  struct Candidate {
    EntityLoopNode node;
    float d2;
  } found[kMaxCandidates];
  int n = 0;
  for (const EntityLoopNode& node : entityLoopList) {
    // Guards the fixed array. The limit applies in list order, before the sort.
    if (n >= kMaxCandidates) break;
    const Entity* e = node.entity;
    const float ex = e->props.anim_position.x + kHalfWorld, ez = e->props.anim_position.z + kHalfWorld;
    if (ex < x0 || ex > x1 || ez < z0 || ez > z1 || !IsDetectedBy(e, side)) continue;
    const float dx = ex - x, dz = ez - z;
    found[n++] = {node, dx * dx + dz * dz};
  }
  std::sort(found, found + n, [](const Candidate& a, const Candidate& b) { return a.d2 < b.d2; });
  n = std::min(n, max);
  for (int i = 0; i < n; ++i) {
    out[i] = found[i].node;
    if (outD2) outD2[i] = found[i].d2;
  }
  return n;
}

SoundParams SoundManager::EntityLoopParams(const Entity* e, float d2, float side, const WavData& wav) const {
  const int level = EntityLoopLevel(d2);
  // During a briefing the loops drop to an eighth: level 127 at effect volume 100 gives 15 instead
  // of 127.
  int v = BriefingPlayer::IsActive() ? level * effectVolume_ / 800 : level * effectVolume_ / 100;
  float h = theViewGlobals().cameraHeightAboveSurface;
  // For aircraft the height that counts is the gap between the camera and the flight altitude, so
  // a rotor is loudest with the camera level with it.
  if (e->tmpl && e->tmpl->unit_type == UNIT_AIR)
    if (const auto* air = dynamic_cast<const AircraftUnit*>(e)) h = std::fabs(h - static_cast<float>(air->GetFlightAltitude()));
  // Volume is untouched up to 32, fades linearly and is gone above 464; a height of 248 halves it.
  if (h > 464.0f) v = 0;
  else if (h > 32.0f) v = static_cast<int>(static_cast<float>(v) * (464.0f - h) / 432.0f);
  int rate = static_cast<int>(wav.format.samplesPerSec);
  const PlayerRecord* owner = thePlayerTable().get(e->props.owner);
  const bool fastest = owner && owner->unit_speed == 3;
  // An entity whose owner has unit_speed 3 takes the idle branch even while moving. Otherwise a
  // moving type 1 or 2 goes from 22050 to 26460 samples per second, and idling cuts a volume of
  // 127 to 50.
  if (e->IsMoving() && !fastest) {
    const int c = LoopClassOf(e);
    if (c == 1 || c == 2) rate = static_cast<int>(static_cast<float>(rate) * 1.2f);
  } else {
    v = static_cast<int>(static_cast<float>(v) * 0.4f);
  }
  SoundParams p;
  p.volume = v;
  p.pan = PanFromSide(side);
  p.rate = rate;
  p.mask = SoundParams::kVolume | SoundParams::kPan | SoundParams::kRate;
  return p;
}

// Runs in two passes. The first carries running loops over into the new slot list and releases the
// rest; the second updates the carried ones and starts the new ones.
void SoundManager::UpdateEntityLoops(float x, float z, float forwardX, float forwardZ) {
  if (Off()) return;
  const int max = std::clamp(entityLoopChannels_, 0, kMaxCandidates);
  EntityLoopNode nodes[kMaxCandidates];
  float d2[kMaxCandidates];
  const int n = CollectLoopCandidates(x, z, nodes, d2, max);

  SoundLib& lib = theSoundLib();
  // The flag still stands from the last update; left set, it would keep old slots from being
  // matched.
  for (EntityLoopSlot& s : entityLoopSlots) s.flags &= ~EntityLoopSlot::kMatched;
  std::vector<EntityLoopSlot> next(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    EntityLoopSlot& slot = next[static_cast<size_t>(i)];
    slot.entity = nodes[i].entity;
    slot.kind = nodes[i].kind;
    for (EntityLoopSlot& old : entityLoopSlots) {
      // The kind must match too, so an entity that changed kind gets a fresh slot and its loop
      // starts again.
      if ((old.flags & EntityLoopSlot::kMatched) || old.entity != slot.entity || old.kind != slot.kind) continue;
      old.flags |= EntityLoopSlot::kMatched;
      slot.flags = EntityLoopSlot::kMatched | (old.flags & EntityLoopSlot::kPlaying);
      slot.handle = old.handle;
      slot.wav = std::move(old.wav);
      // The handle now belongs to the new slot; clearing it here leaves a single owner.
      old.handle = 0;
      break;
    }
  }
  // Releasing before the second pass lets new loops acquire the handles given up here.
  for (EntityLoopSlot& old : entityLoopSlots)
    if (!(old.flags & EntityLoopSlot::kMatched) && old.handle) lib.ReleasePoolSample(old.handle);
  entityLoopSlots = std::move(next);

  for (int i = 0; i < n; ++i) {
    EntityLoopSlot& slot = entityLoopSlots[static_cast<size_t>(i)];
    const Entity* e = slot.entity;
    float side = 0.0f;
    ListenerRelative(e->props.anim_position.x + kHalfWorld, e->props.anim_position.z + kHalfWorld, x, z, forwardX,
                     forwardZ, nullptr, &side, nullptr);
    // A carried slot whose WAV never loaded is skipped, so the file is not tried again on each
    // update while the entity stays among the candidates.
    if (slot.flags & EntityLoopSlot::kMatched) {
      if (slot.handle && slot.wav) {
        const SoundParams p = EntityLoopParams(e, d2[i], side, *slot.wav);
        lib.SetSampleParams(slot.handle, &p);
        continue;
      }
      // Taken over while silent for want of a pool handle: try again without reloading.
      if (!slot.wav) continue;
    } else {
      const SoundRef* ref = LoopSoundOf(e);
      if (!ref) continue;
      auto wav = std::make_unique<WavData>();
      const std::string path = ref->directory + "\\" + ref->file_name;
      // The name is tried as written, then with the extension: "rotor", then "rotor.wav".
      if (!LoadWav(path.c_str(), wav.get()) && !LoadWav((path + ".wav").c_str(), wav.get())) continue;
      slot.wav = std::move(wav);
    }
    slot.handle = lib.AcquirePoolSample();
    // The slot keeps its loaded WAV, so the next update only has to ask for a handle.
    if (!slot.handle) continue;
    lib.InitSampleWav(slot.handle, slot.wav->Data(), slot.wav->dataSize, slot.wav->format);
    const SoundParams p = EntityLoopParams(e, d2[i], side, *slot.wav);
    lib.StartSample(slot.handle, &p, 10000);
    slot.flags |= EntityLoopSlot::kPlaying;
  }
}
