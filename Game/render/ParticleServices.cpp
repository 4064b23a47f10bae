#include "render/ParticleServices.h"

#include <cstring>

#include "core/StubTrace.h"
#include "render/ConstAnim.h"

// STUB: the particle emitters of the render engine replace this.
void UpdateParticles(float) { StubTrace("UpdateParticles"); }
void StopParticleEmitter(int id) { StubTrace("StopParticleEmitter %d", id); }
void MoveParticlesWithEmitters() { StubTrace("MoveParticlesWithEmitters"); }

float EmitterNodeDelay(const EmitterNodeRecord* record) {
  if (!record) return -1.0f;
  float d;
  std::memcpy(&d, record->params + 16, sizeof d);  // the duration at offset 16 of the block
  return d > 0.0f ? d : -1.0f;
}
