#pragma once
// Values that a forger of source addresses cannot guess: bytes from the system's random source
// (never the game's rand(), whose sequence the peers and replays share), and a keyed hash that
// turns a secret and an address into a value only a receiver at that address learns.
#include <cstddef>
#include <cstdint>

namespace pnet {

constexpr size_t kSecretSize = 16;

// n bytes from the system's random source.
void RandomBytes(void* out, size_t n);
// A 64-bit keyed hash (SipHash-2-4) of n bytes under the key.
uint64_t KeyedHash(const uint8_t key[kSecretSize], const void* data, size_t n);

}  // namespace pnet
