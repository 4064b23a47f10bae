// LZSS: any stream decodes within its capacity; the input encoded and decoded comes back whole.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "services/LzssCodec.h"

// Tries the input as a packed stream, where -1 is an accepted result, then packs the same bytes
// and unpacks them; one static codec serves every call, so leftover state must not change a later
// result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LzssCodec codec;
  const int n = int(size);
  std::vector<uint8_t> out(size * 9 + 64);
  const int got = codec.DecodeBuffer(out.data(), data, n, int(out.size()));
  if (got < -1 || got > int(out.size())) std::abort();

  std::vector<uint8_t> packed(size_t(LzssCodec::MaxEncodedSize(n)) + 1);
  const int m = codec.EncodeBuffer(packed.data(), data, n);
  if (m < 0 || m > LzssCodec::MaxEncodedSize(n)) std::abort();
  // The extra byte keeps the buffer non-empty for empty input; the capacity passed below is still
  // exactly n.
  std::vector<uint8_t> back(size + 1);
  if (codec.DecodeBuffer(back.data(), packed.data(), m, n) != n) std::abort();
  // With n 0 there is nothing to compare, and data may be null.
  if (n && std::memcmp(back.data(), data, size) != 0) std::abort();
  return 0;
}
