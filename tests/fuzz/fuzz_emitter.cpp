// Emitter nodes: the input replaces the demo tank's fire emitter; its emitters are made and their
// particles run for a few simulated seconds.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"
#include "render/ParticleEmitter.h"
#include "render/ParticleServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::OpenRecordingDevice()) std::abort();
  fuzz::MountDemoArchive();
  fuzz::WriteFile("data/units/demo_tank/fire_engine.msh", data, size);
  {
    ConstAnim anim("data\\units\\demo_tank", "demo_tank.ani", false);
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
  ConstMesh::release(0);
  crTFreeAll();
  fuzz::ClearDeviceLog();
  return 0;
}
