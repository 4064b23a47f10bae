// Root operations whose behaviour comes with later parts of the object model: the least forms
// the rest of the game runs on until then.
#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "services/GameConstants.h"

// STUB: "Sight and combat: visibility between players, sight tests, attacks and damage, bullets, the attack sequence"
// replaces these.
