/*
 * Checks Perft against the known node counts of the starting position.
 */
#include <gtest/gtest.h>
#include "Parser.h"
TEST(Smoke, Perft) {
  TChessParser p;
  EXPECT_EQ(p.Perft(1), 20u);
  EXPECT_EQ(p.Perft(3), 8902u);
}
