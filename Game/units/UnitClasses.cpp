#include "units/UnitClasses.h"

#include "core/ObjectFactory.h"
#include "units/AircraftTypes.h"
#include "units/InfantryTypes.h"
#include "units/LightVehicles.h"
#include "units/ShipUnit.h"
#include "units/TowerUnit.h"
#include "units/TurretTypes.h"
#include "units/UnitAnt.h"
#include "units/UnitCreator.h"
#include "units/UnitKlaywor.h"
#include "units/UnitMagpie.h"
#include "units/UnitMine.h"
#include "units/UnitRocket.h"

// Each unit class adds its RegisterObjectClass line here; until one does, the factory's
// base-class fallback makes its units.
void RegisterUnitClasses() {
  RegisterInfantryTypeClasses();
  RegisterMineClass();
  RegisterServiceUnitClasses();
  RegisterMagpieClass();
  RegisterTowerClasses();
  RegisterLightVehicleClasses();
  RegisterTurretTypeClasses();
  RegisterKlaywor();
  RegisterRocketClass();
  RegisterCreatorClass();
  RegisterAircraftTypeClasses();
  RegisterShipClasses();
}
