#include <gtest/gtest.h>

#include "services/GameRandom.h"

TEST(GameRandom, ClassicSequence) {
  korv::srand(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(korv::rand(), expected);
  korv::srand(1);
  EXPECT_EQ(korv::rand(), 41);  // reseeding restarts the sequence
}

// Frames differ between machines, so what drawing draws must leave the game's sequence alone.
TEST(GameRandom, DrawingHasASequenceOfItsOwn) {
  korv::srand(1);
  korv::srand_render(1);
  EXPECT_EQ(korv::rand_render(), 41);
  for (int i = 0; i < 100; ++i) korv::rand_render();
  for (int expected : {41, 18467, 6334}) EXPECT_EQ(korv::rand(), expected);
}
