#include "units/UnitBase.h"

#include "core/StubTrace.h"

bool theRangeSearchShipFlag = false;

// STUB: the units subsystem's path search replaces these.
void UnitBase::BindSharedWorkBuffers() { StubTrace("UnitBase::BindSharedWorkBuffers"); }
void UnitBase::ComputeMoveRange() { StubTrace("UnitBase::ComputeMoveRange ship=%d", theRangeSearchShipFlag ? 1 : 0); }
void UnitBase::DrawMoveRange(int textureSlot) { StubTrace("UnitBase::DrawMoveRange %d", textureSlot); }
void UnitBase::FindTransporters() { StubTrace("UnitBase::FindTransporters"); }
void UnitBase::BindPlayerWorkBuffers() { StubTrace("UnitBase::BindPlayerWorkBuffers"); }
ReachInfo* UnitBase::GetReachInfo(int x, int z) {
  StubTrace("UnitBase::GetReachInfo %d %d", x, z);
  return nullptr;
}
int UnitBase::GetArrivalDir(int, int) { return 200; }
