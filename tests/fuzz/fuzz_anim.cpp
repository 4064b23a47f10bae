// Animations: the input replaces the demo tank's, whose node meshes stay. A loaded animation
// answers for every node and frame, and saved again it loads with as many nodes and frames.
#include <algorithm>
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenDemoOnDevice({"data\\units\\demo_tank\\demo_tank.ani"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/units/demo_tank/demo_tank.ani", data, size);
  {
    ConstAnim anim("data\\units\\demo_tank", "demo_tank.ani", false);
    if (anim.is_loaded()) {
      const int frames = std::min(anim.frame_count(), 64);
      Vec3 at;
      for (int i = 0; i < anim.node_count(); ++i) {
        anim.node_object(i);
        anim.node_name(i);
        anim.is_mirrored(i);
        for (int a = 0; a < 3; ++a) anim.rest_axis(i, a);
        for (int f = 0; f < frames; ++f) anim.node_matrix(i, f);
        anim.node_position(&at, nullptr, i, 0, nullptr);
      }
      if (anim.save("data\\units\\demo_tank", "again.ani") == 0) {
        ConstAnim again("data\\units\\demo_tank", "again.ani", false);
        if (!again.is_loaded() || again.node_count() != anim.node_count() || again.frame_count() != anim.frame_count())
          std::abort();
      }
    } else if (anim.node_count() != 0) {
      std::abort();
    }
  }
  ConstMesh::release(0);
  crTFreeAll();
  fuzz::ClearDeviceLog();
  return 0;
}
