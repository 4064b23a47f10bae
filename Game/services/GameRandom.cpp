/*
 * Every draw steps a 32-bit state through Next, and the two shared states start at 1 until seeded.
 */
#include "services/GameRandom.h"

#include <cstdint>

namespace korv {
namespace {
uint32_t& State() {
  static uint32_t state = 1;
  return state;
}
uint32_t& RenderState() {
  static uint32_t state = 1;
  return state;
}

// Wraps modulo 2^32 and returns bits 16 to 30; state 1 becomes 2745024, which draws 41.
int Next(uint32_t& s) {
  s = s * 214013u + 2531011u;
  return static_cast<int>((s >> 16) & 0x7FFF);
}
}  // namespace

void srand(unsigned int seed) { State() = seed; }

int rand() { return Next(State()); }

void srand_render(unsigned int seed) { RenderState() = seed; }
int rand_render() { return Next(RenderState()); }

int rand_from(unsigned int& state) {
  uint32_t s = state;
  const int r = Next(s);
  state = s;
  return r;
}
}  // namespace korv
