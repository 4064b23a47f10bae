#pragma once
// Gives an emitter node of a hand-made model the least description that starts a particle emitter.
#include <cstdint>
#include <cstring>

#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"

namespace testsupport {

inline void GiveSmokeEmitter(ConstAnim* anim, int node) {
  auto* record = const_cast<EmitterNodeRecord*>(anim->node_emitter(node));
  ParticleEmitterParams params = {};
  params.lifetime = 1.0f;
  std::memcpy(record->params, &params, sizeof params);
  const ParticleParamEntry entry = {13, 0, 1, 0, 0};
  const ParticleKey key = {0.0f, 0, 0.0f};
  record->entries.assign(reinterpret_cast<const uint8_t*>(&entry), reinterpret_cast<const uint8_t*>(&entry) + 8);
  record->entry_count = 1;
  record->keys.assign(reinterpret_cast<const uint8_t*>(&key), reinterpret_cast<const uint8_t*>(&key) + 12);
  record->key_count = 1;
}

}  // namespace testsupport
