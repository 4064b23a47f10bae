#include "units/UnitClasses.h"

#include "core/ObjectFactory.h"
#include "units/AircraftTypes.h"
#include "units/InfantryTypes.h"
#include "units/LightVehicles.h"
#include "units/TurretTypes.h"
#include "units/TurretVehicle.h"
#include "units/UnitCreator.h"
#include "units/UnitKlaywor.h"
#include "units/UnitMine.h"
#include "units/UnitRocket.h"

// Each unit class adds its RegisterObjectClass line here; until one does, the factory's
// base-class fallback makes its units.
void RegisterUnitClasses() {
  RegisterInfantryTypeClasses();
  RegisterMineClass();
  // STUB: "The remaining unit types: infantry types, mines and light vehicles, the transforming
  // unit, turreted vehicle types" gives the vehicle types their own classes on these.
  RegisterTurretClasses();
  // After the turret classes: these four have classes of their own.
  RegisterLightVehicleClasses();
  RegisterTurretTypeClasses();
  RegisterKlaywor();
  RegisterRocketClass();
  RegisterCreatorClass();
  RegisterAircraftTypeClasses();
}
