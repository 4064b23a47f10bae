// Lens-flare definitions: the table stays within its bounds and names textures it has.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/LensFlares.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data/textures/lensflare/def", data, size);
  LoadLensFlares();
  if (GetLensFlareCount() < 0 || GetLensFlareCount() > kLensFlareMax) std::abort();
  for (int i = 0; i < GetLensFlareCount(); ++i)
    if (GetLensFlareTable()[i].texture > 4) std::abort();
  return 0;
}
