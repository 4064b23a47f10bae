/*
 * Keeps a single flag, false until someone writes through the reference.
 */
#include "scenario/MissionFlags.h"

bool& theRefillMines() {
  static bool refill = false;
  return refill;
}
