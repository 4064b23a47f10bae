#pragma once
// The emitter nodes of an animation run as the game runs them: each made into an emitter at a
// place, its particles updated over eight simulated seconds, then all destroyed.
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "render/ParticleServices.h"

namespace testsupport {

inline void RunNodeEmitters(const ConstAnim& anim) {
  for (int i = 0; i < anim.node_count(); ++i) {
    const EmitterNodeRecord* node = anim.node_emitter(i);
    if (!node) continue;
    EmitterNodeFlag80(node);
    EmitterNodeDelay(node);
    const int id = CreateNodeEmitter(0.0f, node);
    if (id > 0) MoveParticleEmitter(id, 1.0f, 2.0f, 3.0f);
  }
  for (float t : {0.1f, 0.5f, 1.0f, 3.0f, 8.0f}) UpdateParticles(t);
  DestroyAllParticleEmitters();
}

}  // namespace testsupport
