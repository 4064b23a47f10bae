// The stored music volume: any file gives a volume of 0 to 100.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/CGameApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("save/config/music_volume", data, size);
  const float v = ReadMusicVolume();
  if (!(v >= 0.0f && v <= 100.0f)) std::abort();
  return 0;
}
