#include "units/UnitClasses.h"

#include "core/ObjectFactory.h"
#include "units/AircraftTypes.h"
#include "units/InfantryTypes.h"
#include "units/LightVehicles.h"
#include "units/TowerUnit.h"
#include "units/TurretTypes.h"
#include "units/TurretVehicle.h"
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
  // STUB: the service vehicle (UnitAnt) runs on the plain turret vehicle until "Service units, the
  // service arm, scrap collection and towers" gives it its own class.
  RegisterTurretClasses();
  RegisterMagpieClass();
  RegisterTowerClasses();
  RegisterLightVehicleClasses();
  RegisterTurretTypeClasses();
  RegisterKlaywor();
  RegisterRocketClass();
  RegisterCreatorClass();
  RegisterAircraftTypeClasses();
}
