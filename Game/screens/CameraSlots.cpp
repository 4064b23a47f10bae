/*
 * Holds the one shared slot array, built unused on first call.
 */
#include "screens/CameraSlots.h"

std::array<CameraSlot, 4>& theCameraSlots() {
  static std::array<CameraSlot, 4> slots;
  return slots;
}
