#pragma once
// Footprints for hand-made templates of the tests.
#include <cstdint>
#include <deque>

struct UnitTemplate;

namespace testsupport {

// Gives the template its own n x n footprint map with value in every square, for the straight and
// the diagonal facings. The extents of the template's footprint record stay as they are.
void GiveFootprint(UnitTemplate* t, int n, uint8_t value);

// A template kept in store and put at the head of its kind's list, so that lookups by name and
// CreateUnit find it; its class is the factory's name of the type id.
UnitTemplate& AddListedTemplate(std::deque<UnitTemplate>& store, const char* name, int kind, int type, int unitType);

}  // namespace testsupport
