// Emitter nodes: the input replaces the demo tank's fire emitter; its emitters are made and their
// particles run for a few simulated seconds.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"
#include "support/NodeEmitters.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenDemoOnDevice({"data\\units\\demo_tank\\fire_engine.msh"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/units/demo_tank/fire_engine.msh", data, size);
  {
    ConstAnim anim("data\\units\\demo_tank", "demo_tank.ani", false);
    testsupport::RunNodeEmitters(anim);
  }
  ConstMesh::release(0);
  crTFreeAll();
  fuzz::ClearDeviceLog();
  return 0;
}
