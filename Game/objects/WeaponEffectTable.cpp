/*
 * Maps weapon names to effect records and plays them in the world. The index from Add is the
 * handle: SetField fills the record through it and the Play calls read it back, until Clear
 * empties the table. A Play call creates a neutral object for the visual part and starts the sound
 * separately, so a weapon without an object can still be heard.
 */
#include "objects/WeaponEffectTable.h"

#include <strings.h>

#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"

namespace {

constexpr int kWeaponSoundKind = 6;

// An effect object of the neutral player standing at the point: whole units for the game
// position, the exact point for the drawing.
Entity* CreateEffectObject(const std::string& name, float x, float height, float y) {
  if (name.empty()) return nullptr;
  Entity* e = CreateUnit(name.c_str(), kNeutralPlayer, kNoEntityId);
  if (!e) return nullptr;
  // SetPosition takes the height last, while the vector has it in the middle. The exact render
  // position is set second so that it is the one that remains.
  e->SetPosition(TruncToInt(x), TruncToInt(y), TruncToInt(height), true, false);
  const Vec3 at = {x, height, y};
  e->SetRenderPosition(&at);
  return e;
}

}  // namespace

// Built on the first call, so it is ready even when another static initializer asks for it.
WeaponEffectTable& theWeaponEffectTable() {
  static WeaponEffectTable table;
  return table;
}

int WeaponEffectTable::Find(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < records_.size(); ++i)
    if (strcasecmp(records_[i]->name.c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

int WeaponEffectTable::Add(const char* name) {
  if (!name) return -1;
  // Looking up first keeps names unique regardless of case, so a second Add of a weapon returns
  // the index it already has.
  const int found = Find(name);
  if (found >= 0) return found;
  auto record = std::make_unique<WeaponEffect>();
  record->name = name;
  records_.push_back(std::move(record));
  return Count() - 1;
}

// Each record is its own allocation, so the pointer survives later Add calls, but not Clear.
const WeaponEffect* WeaponEffectTable::Get(int index) const {
  return index >= 0 && index < Count() ? records_[static_cast<size_t>(index)].get() : nullptr;
}

void WeaponEffectTable::SetField(int index, int field, const char* value) {
  if (index < 0 || index >= Count()) return;
  WeaponEffect& r = *records_[static_cast<size_t>(index)];
  EngineServices& services = theEngineServices();
  switch (field) {
    // A null value clears an object name; for sounds it is passed to GetSound as it is.
    case FIELD_EXPLOSION_OBJECT: r.explosion_object = value ? value : ""; break;
    case FIELD_EXPLOSION_SOUND: r.explosion_sound = services.GetSound(kWeaponSoundKind, "data\\sounds\\explosions", value); break;
    case FIELD_SHOT_OBJECT: r.shot_object = value ? value : ""; break;
    case FIELD_SHOT_SOUND: r.shot_sound = services.GetSound(kWeaponSoundKind, "data\\sounds\\shots", value); break;
    default: break;
  }
}

// The sound references belong to the engine's registry, which frees them.
void WeaponEffectTable::Clear() { records_.clear(); }

float WeaponEffectTable::PlayShot(int index, float x, float height, float y, int dir, bool withSound) {
  const WeaponEffect* r = Get(index);
  if (!r) return 0.0f;
  float duration = 0.0f;
  if (Entity* e = CreateEffectObject(r->shot_object, x, height, y)) {
    e->SetDirection(dir, true);
    InitUnit(e);
    duration = GetTemplateEmitterTime(e->tmpl);
  }
  const Vec3 at = {x, height, y};
  if (withSound) theEngineServices().PlaySoundRefAt(r->shot_sound, &at);
  return duration;
}

float WeaponEffectTable::PlayShotOriented(int index, float x, float height, float y, float yaw, float pitch,
                                          bool withSound) {
  const WeaponEffect* r = Get(index);
  if (!r) return 0.0f;
  float duration = 0.0f;
  if (Entity* e = CreateEffectObject(r->shot_object, x, height, y)) {
    InitUnit(e);
    static const Vec3 kUp = {0, 1, 0}, kPitchAxis = {0, 0, -1};
    Quat turn, tilt, q;
    turn.FromAxisAngle(&kUp, yaw);
    tilt.FromAxisAngle(&kPitchAxis, pitch);
    // Quaternion products do not commute, so swapping turn and tilt would give a different
    // orientation whenever both angles matter.
    tilt.Multiply(&turn, &q);
    e->SetOrientation(&q);
    duration = GetTemplateEmitterTime(e->tmpl);
  }
  const Vec3 at = {x, height, y};
  if (withSound) theEngineServices().PlaySoundRefAt(r->shot_sound, &at);
  return duration;
}

void WeaponEffectTable::PlayExplosion(int index, float x, float height, float y) {
  const WeaponEffect* r = Get(index);
  if (!r) return;
  if (Entity* e = CreateEffectObject(r->explosion_object, x, height, y)) {
    // Picks among eight directions, and does so before InitUnit, as PlayShot does.
    e->SetDirection(korv::rand() % 8, true);
    InitUnit(e);
  }
  const Vec3 at = {x, height, y};
  theEngineServices().PlaySoundRefAt(r->explosion_sound, &at);
}
