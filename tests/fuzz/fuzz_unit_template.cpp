// Unit templates: the input replaces the demo Nashorn's def file; a template that loads is
// complete and within its tables.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/EngineServices.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/UnitTemplate.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MountDemoArchive({"data\\units\\nashorn\\def"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/units/nashorn/def", data, size);
  LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  if (const UnitTemplate* t = GetUnitTemplate("nashorn", true)) {
    if (t->load_state != TEMPLATE_COMPLETE || t->sound_selection.count > kTemplateSoundSlots ||
        t->tree.tint_count > kTemplateTints)
      std::abort();
  }
  for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
  theWeaponEffectTable().Clear();
  theEngineServices().FreeSoundRegistry();
  return 0;
}
