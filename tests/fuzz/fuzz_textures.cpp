// The device's texture loaders on one TGA: plain, environment and both bump-map kinds.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzz::OpenRecordingDevice()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/t/b.tga", data, size);
  for (TextureSlot s : {crTCreateTga("data\\t\\b.tga", 1, -1), crTCreateEnv("data\\t\\b.tga", 1, -1),
                        crTCreateBumpmap("data\\t", "b", 1, 0, 2.0f, -1), crTCreateBumpmap("data\\t", "b", 1, 1, 2.0f, -1)})
    if (s >= 0) crTFree(s);
  fuzz::ClearDeviceLog();
  return 0;
}
