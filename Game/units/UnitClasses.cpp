#include "units/UnitClasses.h"

#include "core/ObjectFactory.h"
#include "units/VehicleUnit.h"

// Each unit class adds its RegisterObjectClass line here; until one does, the factory's
// base-class fallback makes its units.
void RegisterUnitClasses() { RegisterVehicleClasses(); }
