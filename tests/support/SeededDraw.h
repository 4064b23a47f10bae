#pragma once
// Seeds for the game's random numbers that make a known draw come first.
#include "services/GameRandom.h"

namespace testsupport {

// Seeds the game's generator so that its first draw modulo n is want; the seed.
inline unsigned SeedForDraw(int want, int n) {
  for (unsigned s = 1;; ++s) {
    korv::srand(s);
    if (korv::rand() % n == want) return s;
  }
}

}  // namespace testsupport
