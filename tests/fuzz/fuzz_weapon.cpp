// Weapon definitions: the input replaces the demo tank cannon's file among the demo's weapons.
#include "FuzzSupport.h"
#include "core/EngineServices.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/WeaponDefinitions.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\weapons\\tank_cannon\\def"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/weapons/tank_cannon/def", data, size);
  LoadWeaponDefinitions();
  theWeaponEffectTable().Clear();
  theEngineServices().FreeSoundRegistry();
  return 0;
}
