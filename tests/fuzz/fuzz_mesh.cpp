// Meshes: a loaded mesh's triangles name vertices and groups it has. The input replaces a file
// beside the demo tank's, so that its materials find their textures.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenDemoOnDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/units/demo_tank/broken.msh", data, size);
  {
    ConstMesh mesh("data\\units\\demo_tank", "broken.msh", false);
    for (int t = 0; t < mesh.triangle_count(); ++t) {
      for (int c = 0; c < 3; ++c)
        if (mesh.tri_index(t, c) >= uint32_t(mesh.vertex_count())) std::abort();
      if (mesh.tri_group(t) >= mesh.group_count()) std::abort();
    }
  }
  ConstMesh::release(0);
  crTFreeAll();
  fuzz::ClearDeviceLog();
  return 0;
}
