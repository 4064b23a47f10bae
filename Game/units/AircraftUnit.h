#pragma once
// STUB: the aircraft class of the units subsystem, reduced to the landing check the move marker
// asks and the flight state the footprint distance reads.
#include "units/UnitBase.h"

class AircraftUnit : public UnitBase {
 public:
  // Whether the aircraft can land at (x, z) facing direction 0-7.
  virtual bool CheckLandingPlace(int x, int z, int direction);
  // Test hook of the stand-in: the answer of every check.
  bool landingAllowed = true;
  int air_status = 0;  // 2 in the air
};
