#include "units/AircraftUnit.h"

// STUB: the aircraft's landing-place search replaces this fixed answer.
bool AircraftUnit::CheckLandingPlace(int, int, int) { return landingAllowed; }
