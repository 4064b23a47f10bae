// The crash handler's address list (xlat.in), translated into xlat.out.
#include "FuzzSupport.h"
#include "core/CrashFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("xlat.in", data, size);
  ImageInit();
  return 0;
}
