#include <gtest/gtest.h>

#include "services/GameRandom.h"

TEST(GameRandom, ClassicSequence) {
  korv::srand(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(korv::rand(), expected);
  korv::srand(1);
  EXPECT_EQ(korv::rand(), 41);  // reseeding restarts the sequence
}
