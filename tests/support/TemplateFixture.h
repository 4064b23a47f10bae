#pragma once
// Footprints for hand-made templates of the tests.
#include <cstdint>

struct UnitTemplate;

namespace testsupport {

// Gives the template its own n x n footprint map with value in every square, for the straight and
// the diagonal facings. The extents of the template's footprint record stay as they are.
void GiveFootprint(UnitTemplate* t, int n, uint8_t value);

}  // namespace testsupport
