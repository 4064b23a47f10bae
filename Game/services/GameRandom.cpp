#include "services/GameRandom.h"

#include <cstdint>

namespace korv {
namespace {
uint32_t& State() {
  static uint32_t state = 1;
  return state;
}
}  // namespace

void srand(unsigned int seed) { State() = seed; }

int rand() {
  uint32_t& s = State();
  s = s * 214013u + 2531011u;
  return static_cast<int>((s >> 16) & 0x7FFF);
}
}  // namespace korv
