// Inputs that once left the session position in a state no game can reach,
// each kept with the answer it must get now.
#include <gtest/gtest.h>

#include <string>

#include "engine_run.h"

namespace {

TEST(BadInput, SideChangeDropsTheEnPassantSquare) {
  struct Case {
    const char *script;
    const char *expected;
  } cases[] = {
      // The en passant square of White's double step would let a white pawn
      // take its own piece "en passant" once White is to move again.
      {"force\nmove e2e4\nwhite\nfen\n",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1\n"},
      {"force\nmove e2e4\nmove d7d5\nmove e4e5\nmove f7f5\nblack\nwhite\nmove e5f6\nfen\n",
       "Illegal move: e5f6\nrnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3\n"},
      // The side already to move keeps its en passant capture.
      {"force\nmove e2e4\nmove d7d5\nmove e4e5\nmove f7f5\nwhite\nmove e5f6\nfen\n",
       "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(run_engine(c.script).out, c.expected) << c.script;
}

}  // namespace
