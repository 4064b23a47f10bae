#include "units/UnitClasses.h"

#include "core/ObjectFactory.h"
#include "units/AircraftTypes.h"
#include "units/InfantryTypes.h"
#include "units/LightVehicles.h"
#include "units/ShipUnit.h"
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
  // STUB: the service vehicle and the scrap collector (UnitAnt, UnitMagpie) run on the plain
  // turret vehicle until "Service units, the service arm, scrap collection and towers" gives them
  // their own classes.
  RegisterTurretClasses();
  RegisterLightVehicleClasses();
  RegisterTurretTypeClasses();
  RegisterKlaywor();
  RegisterRocketClass();
  RegisterCreatorClass();
  RegisterAircraftTypeClasses();
  RegisterShipClasses();
}
