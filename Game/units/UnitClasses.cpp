#include "units/UnitClasses.h"

#include "core/ObjectFactory.h"
#include "units/InfantryUnit.h"
#include "units/TurretTypes.h"
#include "units/TurretVehicle.h"
#include "units/UnitKlaywor.h"
#include "units/UnitRocket.h"
#include "units/VehicleUnit.h"

// Each unit class adds its RegisterObjectClass line here; until one does, the factory's
// base-class fallback makes its units.
void RegisterUnitClasses() {
  // STUB: "The remaining unit types: infantry types, mines and light vehicles, the transforming
  // unit, turreted vehicle types" gives the nine infantry types their own classes on this one.
  for (const char* name : {"UnitCommander", "UnitCommando", "UnitFlamethrower", "UnitGeneralKeswin",
                           "UnitGrenadeLauncher", "UnitHeavyInfantry", "UnitLightInfantry", "UnitMajorDallowby",
                           "UnitSpy"})
    RegisterObjectClass(name, []() -> Entity* { return new InfantryUnit(); });
  RegisterVehicleClasses();
  // STUB: "The remaining unit types: infantry types, mines and light vehicles, the transforming
  // unit, turreted vehicle types" gives the vehicle types their own classes on these.
  RegisterTurretClasses();
  RegisterTurretTypeClasses();
  RegisterKlaywor();
  RegisterRocketClass();
}
