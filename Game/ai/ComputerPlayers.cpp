#include "ai/ComputerPlayers.h"

#include "core/StubTrace.h"

// STUB: the tactical and economic AI replace this.
void TickComputerPlayers() { StubTrace("TickComputerPlayers"); }
