#pragma once
// The weapon effect table: per weapon name the effect objects and sounds of its shot (at the
// muzzle) and its explosion (where the projectile lands). Templates keep the index of each of
// their weapons; the weapon files fill the table at start-up.
#include <memory>
#include <string>
#include <vector>

struct SoundRef;

struct WeaponEffect {
  std::string name;
  std::string explosion_object;  // template name; empty: none
  SoundRef* explosion_sound = nullptr;
  std::string shot_object;
  SoundRef* shot_sound = nullptr;
};

class WeaponEffectTable {
 public:
  enum Field { FIELD_EXPLOSION_OBJECT = 0, FIELD_EXPLOSION_SOUND, FIELD_SHOT_OBJECT, FIELD_SHOT_SOUND };

  WeaponEffectTable() = default;
  virtual ~WeaponEffectTable() { Clear(); }
  WeaponEffectTable(const WeaponEffectTable&) = delete;
  WeaponEffectTable& operator=(const WeaponEffectTable&) = delete;

  // Index of the first weapon of that name (ignoring case), -1 when none.
  int Find(const char* name) const;
  // The index of the weapon of that name, appended with empty fields when it is new.
  int Add(const char* name);
  // Sets one field of a weapon; a bad index or field changes nothing. Sounds are looked up in
  // "data\sounds\explosions" and "data\sounds\shots".
  void SetField(int index, int field, const char* value);
  void Clear();
  int Count() const { return static_cast<int>(records_.size()); }
  // Null outside 0..Count()-1.
  const WeaponEffect* Get(int index) const;

  // Creates the shot object facing dir at the point and plays the shot sound when asked; returns
  // the effect's duration (-1 endless), 0 when nothing was created.
  float PlayShot(int index, float x, float height, float y, int dir, bool withSound);
  // The same with the object turned by yaw about the vertical and then pitched.
  float PlayShotOriented(int index, float x, float height, float y, float yaw, float pitch, bool withSound);
  // Creates the explosion object facing a random direction and plays the explosion sound.
  void PlayExplosion(int index, float x, float height, float y);

 private:
  std::vector<std::unique_ptr<WeaponEffect>> records_;
};

WeaponEffectTable& theWeaponEffectTable();
