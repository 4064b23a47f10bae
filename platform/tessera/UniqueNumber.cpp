/*
 * Draws random 64-bit numbers from one shared engine under a mutex, drawing again on 0, the
 * default-constructed value.
 */
#include "platform/tessera/UniqueNumber.h"

#include <mutex>
#include <random>

namespace Tessera {

UniqueNumber UniqueNumber::generate() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard<std::mutex> hold(mutex);
  uint64_t v = 0;
  while (v == 0) v = engine();
  return UniqueNumber(v);
}

}  // namespace Tessera
