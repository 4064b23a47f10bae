// Chunk files: an open file lists entries whose promised bytes all read.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "services/ChunkFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("c.bin", data, size);
  ChunkFileReader f("c.bin", nullptr);
  if (!f.IsOpen()) {
    if (f.NextEntry(nullptr) != nullptr) std::abort();
    return 0;
  }
  for (ChunkEntry* e = f.NextEntry(nullptr); e; e = f.NextEntry(e)) {
    std::vector<uint8_t> bytes(e->size);
    if (f.ReadEntry(bytes.data(), e) != 0) std::abort();
  }
  return 0;
}
