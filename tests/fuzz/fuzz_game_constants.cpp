// Game constants: any text parses into the table and reads back through it.
#include <cstddef>
#include <cstdint>

#include "services/CLogManager.h"
#include "services/GameConstants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseGameConstants(reinterpret_cast<const char*>(data), size);
  GetLogSettingsFromConstants();
  ResetGameConstants();
  return 0;
}
