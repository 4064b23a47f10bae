// Version notes: any bytes as an ELF file through platform/version: four parts or "no version
// information", never a read outside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/version/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: a read past the input is caught.
  std::vector<uint8_t> bytes(data, data + size);
  pver::FileVersion v;
  v.high = 0xDEADBEEF;
  if (!pver::ReadVersionNote(bytes.data(), bytes.size(), &v) && v.high != 0xDEADBEEF) std::abort();
  return 0;
}
