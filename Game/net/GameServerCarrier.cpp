#include "core/StubTrace.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"

bool GameServer::ChangeCarrier(Entity* unit, Entity* newCarrier, Entity* oldCarrier) {
  StubTrace("GameServer::ChangeCarrier %08x %08x %08x", unit ? unit->props.id : 0,
            newCarrier ? newCarrier->props.id : 0, oldCarrier ? oldCarrier->props.id : 0);
  if (!unit || !newCarrier || unit == newCarrier || NetworkGameActive) return false;
  const int id = static_cast<int>(unit->props.id);
  if (!oldCarrier) return unit->GoInside(static_cast<int>(newCarrier->props.id), false);
  if (oldCarrier == newCarrier || !oldCarrier->props.IsInside(id) || newCarrier->props.IsInside(id)) return false;
  // Never into a carrier that the unit holds (GoInside refuses the same for a unit outside).
  if (newCarrier->IsCarriedBy(unit)) return false;
  oldCarrier->props.RemoveInside(id);
  newCarrier->props.AddInside(id);
  unit->RecalcAttributes();
  theHud().refreshRequest = true;
  return true;
}
