/*
 * Holds the one placement record, which starts as not placing.
 */
#include "screens/PlacementState.h"

PlacementState& thePlacementState() {
  static PlacementState s;
  return s;
}
