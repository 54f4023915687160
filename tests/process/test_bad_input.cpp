// Inputs that once left the session position in a state no game can reach,
// each kept with the answer it must get now.
#include <gtest/gtest.h>

#include <string>

#include "engine_run.h"

namespace {

TEST(BadInput, SideChangeKeepsTheEnPassantSquareForItsOwnSide) {
  // White's own double step gives White no en passant capture: no pawn may
  // take its own piece "en passant", and the FEN shows no square.
  Engine_Run own = run_engine("force\nmove e2e4\nwhite\nfen\nmoves\n");
  std::vector<std::string> lines = lines_of(own.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
  for (const std::string &l : lines) EXPECT_EQ(l.find('x'), std::string::npos) << l;

  // Black and back to White: the position, its hash key and the capture
  // come back.
  Engine_Run back = run_engine(
      "force\nmove e2e4\nmove d7d5\nmove e4e5\nmove f7f5\nhash\nblack\nwhite\nhash\n"
      "move e5f6\nfen\n");
  lines = lines_of(back.out);
  ASSERT_EQ(lines.size(), 3u) << back.out;
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(lines[2], "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");

  // The side already to move keeps its en passant capture.
  EXPECT_EQ(
      run_engine("force\nmove e2e4\nmove d7d5\nmove e4e5\nmove f7f5\nwhite\nmove e5f6\nfen\n").out,
      "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3\n");
}

}  // namespace
