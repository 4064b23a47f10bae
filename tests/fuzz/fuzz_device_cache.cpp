// The device cache: a list that reads writes out and reads back to the same bytes.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/CrDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::OpenRecordingDevice()) std::abort();
  fuzz::WriteFile("broken.bin", data, size);
  if (crReadDeviceCache("broken.bin") == 0 && crWriteDeviceCache("a.bin") == 0) {
    if (crReadDeviceCache("a.bin") != 0 || crWriteDeviceCache("b.bin") != 0) std::abort();
    if (fuzz::ReadFile("a.bin") != fuzz::ReadFile("b.bin")) std::abort();
  }
  fuzz::ClearDeviceLog();
  return 0;
}
