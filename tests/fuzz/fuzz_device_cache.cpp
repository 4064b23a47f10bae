// The device cache: a list that reads writes out and reads back to the same bytes.
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/CrDevice.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzz::OpenRecordingDevice()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("broken.bin", data, size);
  if (crReadDeviceCache("broken.bin") == 0 && crWriteDeviceCache("a.bin") == 0) {
    if (crReadDeviceCache("a.bin") != 0 || crWriteDeviceCache("b.bin") != 0) std::abort();
    if (fuzz::ReadFile("a.bin") != fuzz::ReadFile("b.bin")) std::abort();
  }
  fuzz::ClearDeviceLog();
  return 0;
}
