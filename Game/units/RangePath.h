#pragma once
// Paths from a range map: traced back from the chosen cell to the unit, then walked out again with
// an enemy scan after every step, so that a path stops where the unit would first see an enemy.
class UnitBase;
struct RangeProfile;
struct UnitPath;

// A new path to the world point, ending in the world direction, or null. collectSightings keeps
// what the scans see in the unit's seen and heard lists.
UnitPath* BuildRangePath(UnitBase* unit, const RangeProfile& profile, int x, int y, int arrivalDir,
                         bool collectSightings);
