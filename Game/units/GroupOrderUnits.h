#pragma once
// What the group-order steps ask of a unit: its state, its budget and its flight.
#include "units/AircraftUnit.h"
#include "units/UnitBase.h"

namespace grouporder {

// Null for entities that are not units.
UnitBase* AsUnit(Entity* e);
bool IsStatic(const Entity* e);
// Moving, attacking or working: the next order waits.
bool IsBusy(const Entity* e);
// Unit class AirUnit.
bool IsAirClass(const Entity* e);
// True for everything but a landed aircraft.
bool IsInAir(Entity* e);
// The move steps the unit can pay with its action points and energy.
int Reach(const UnitBase* u);
// Action points not above the unit's share of APTurn.
bool IsSpent(const UnitBase* u);
// The larger footprint extent of the template, 0 without a footprint.
int FootprintExtent(const Entity* e);
const char* NameOf(const Entity* e);
void OrderTakeOff(Entity* u);
void OrderLanding(Entity* u);

}  // namespace grouporder
