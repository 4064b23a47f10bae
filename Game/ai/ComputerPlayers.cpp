#include "ai/ComputerPlayers.h"

#include "core/StubTrace.h"

// STUB: the tactical AI replaces this; the economic AI ticks in the economy pass instead.
void TickComputerPlayers() { StubTrace("TickComputerPlayers"); }
