#pragma once
// The surface ship types: the transport, the carrier that services the aircraft on board, and the
// two warships with their turning towers, torpedo tubes and rocket launchers.
#include <cstdint>

#include "units/ShipUnit.h"
