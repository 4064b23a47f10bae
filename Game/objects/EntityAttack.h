#pragma once
// The voice warning of a damaged entity is said once for a run of hits: not again for the same
// entity, nor within 4 seconds of game time of the last one.
#include <cstdint>

struct DamageVoiceMemory {
  bool any = false;
  uint32_t last_id = 0;
  float last_time = 0.0f;
};
// Lives for the whole program.
DamageVoiceMemory& theDamageVoiceMemory();
