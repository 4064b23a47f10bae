#include "render/ParticleServices.h"

#include "core/StubTrace.h"

// STUB: the particle emitters of the render engine replace this.
void UpdateParticles(float) { StubTrace("UpdateParticles"); }
