#pragma once
// The demo archive mounted in a temporary program directory, with the weapon, building and unit
// definitions loaded; all of it is released again on destruction, also after a failed assertion.
#include "core/EngineServices.h"
#include "objects/WeaponEffectTable.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"

struct DemoDefinitions {
  DemoDefinitions() : mounted(testsupport::MountDemoArchive()) {
    if (!mounted) return;
    LoadWeaponDefinitions();
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  }
  ~DemoDefinitions() {
    for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    ConstAnim::release_mission();
    theFileLibrary().UnmountAll();
  }
  DemoDefinitions(const DemoDefinitions&) = delete;
  DemoDefinitions& operator=(const DemoDefinitions&) = delete;

  testsupport::TempProgramDir dir;
  LogCapture log;
  bool mounted;
};
