#include "platform/net/NetSecret.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace pnet {

namespace {
void Init() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    // Without a random source every value would be guessable: nothing can go on safely.
    std::fprintf(stderr, "\nNet: the system's random source cannot be opened\n");
    std::abort();
  }
}
}  // namespace

void RandomBytes(void* out, size_t n) {
  Init();
  randombytes_buf(out, n);
}

uint64_t KeyedHash(const uint8_t key[kSecretSize], const void* data, size_t n) {
  static_assert(crypto_shorthash_KEYBYTES == kSecretSize && crypto_shorthash_BYTES == 8);
  Init();
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, static_cast<const unsigned char*>(data), n, key);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | out[i];
  return v;
}

}  // namespace pnet
