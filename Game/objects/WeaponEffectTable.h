#pragma once
// The weapon effect table: per weapon name its explosion and shot objects and sounds.

class WeaponEffectTable {
 public:
  // Index of the weapon of that name (ignoring case), -1 when none.
  static int Find(const char* name);
};
