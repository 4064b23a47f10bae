// Weather files: the first byte picks the parameters or the key list.
#include "FuzzSupport.h"
#include "scenario/GameStateStruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const bool keys = in.Byte() & 1;
  fuzz::WriteFile("w.def", in.data, in.size);
  theGameStateStruct() = GameStateStruct();
  if (keys)
    LoadWeatherKeys("w.def");
  else
    LoadWeatherParams("w.def");
  theGameStateStruct() = GameStateStruct();
  return 0;
}
