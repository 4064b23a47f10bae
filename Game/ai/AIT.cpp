#include "ai/AIT.h"

#include "core/StubTrace.h"

// STUB: the tactical AI replaces these.
void AIT::StartTurn() { StubTrace("AIT::StartTurn"); }
void AIT::CloseTurn() { StubTrace("AIT::CloseTurn"); }
void AIT::UpdateCellTerrainInfo(GridCell*) { StubTrace("AIT::UpdateCellTerrainInfo"); }
