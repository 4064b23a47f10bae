/*
 * Keeps one shared fog record, built on the first crFogState call.
 */
#include "render/CrFogState.h"

CrFogState& crFogState() {
  static CrFogState s;
  return s;
}
