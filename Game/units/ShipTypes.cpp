#include "units/ShipTypes.h"

#include "core/ObjectFactory.h"
#include "units/UnitOrca.h"

void RegisterShipClasses() {
  RegisterObjectClass("UnitOrca", []() -> Entity* { return new UnitOrca(); });
}
