// The move picker gives the moves in the order of a selection that scans
// the whole list for each move, and keeps that order for the moves other
// than quiet ones when the quiet ones are dropped partway.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "search/move_picker.h"

namespace {

// Captures of equal value side by side, promotions with and without a
// capture, an en passant capture and castling.
const char *const POSITIONS[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "4k3/8/8/2pPp3/8/8/8/4K3 w - c6 0 1",
    "3k4/8/8/p1p1p1p1/1P1P1P1P/8/8/3K4 w - - 0 1",
    "rnbqkbnr/ppp1pppp/8/3p4/2N1N3/8/PPPPPPPP/R1BQKB1R w KQkq - 0 1",
};

// The order of a selection that scans what is left for the best score,
// the first of equals, and swaps it to the front.
std::vector<Move> selection_order(Move_Vector moves, std::vector<int> scores) {
  std::vector<Move> order;
  for (int first = 0; first < moves.count; first++) {
    int best = first;
    for (int i = first + 1; i < moves.count; i++)
      if (scores[i] > scores[best]) best = i;
    std::swap(moves.move[first], moves.move[best]);
    std::swap(scores[first], scores[best]);
    order.push_back(moves.move[first]);
  }
  return order;
}

// Scores from a narrow range, so that many moves tie, or from a wide one.
std::vector<int> random_scores(int count, int range, std::mt19937 &rng) {
  std::uniform_int_distribution<int> score(-range, range);
  std::vector<int> scores(static_cast<std::size_t>(count));
  for (int &s : scores) s = score(rng);
  return scores;
}

TEST(MovePicker, PicksInTheOrderOfAFullSelection) {
  std::mt19937 rng(7);
  for (const char *fen : POSITIONS) {
    const Board b = Board::from_fen(fen, false);
    const Move_Vector all(b);
    for (int range : {0, 1, 3, 1000})
      for (int round = 0; round < 20; round++) {
        std::vector<int> scores = random_scores(all.count, range, rng);
        const std::vector<Move> expected = selection_order(all, scores);
        Move_Vector moves = all;
        Move_Picker picker(moves, scores.data());
        std::vector<Move> got;
        for (int i; (i = picker.pick()) >= 0;) got.push_back(moves.move[i]);
        EXPECT_EQ(got, expected) << fen << " range " << range;
      }
  }
}

TEST(MovePicker, DroppingQuietMovesKeepsTheOthersOrder) {
  std::mt19937 rng(11);
  int dropped = 0, kept = 0;
  for (const char *fen : POSITIONS) {
    const Board b = Board::from_fen(fen, false);
    const Move_Vector all(b);
    for (int range : {0, 1, 3, 1000})
      for (int round = 0; round < 10; round++) {
        std::vector<int> scores = random_scores(all.count, range, rng);
        const std::vector<Move> full = selection_order(all, scores);
        // Quiet moves dropped after each number of picks in turn.
        for (int cut = 0; cut <= all.count; cut++) {
          std::vector<Move> expected;
          for (std::size_t i = static_cast<std::size_t>(cut); i < full.size(); i++)
            if (!Move_Picker::is_quiet(full[i])) expected.push_back(full[i]);
          Move_Vector moves = all;
          std::vector<int> s = scores;
          Move_Picker picker(moves, s.data());
          for (int k = 0; k < cut; k++) ASSERT_GE(picker.pick(), 0);
          picker.drop_quiets();
          std::vector<Move> got;
          int quiets_left = 0;
          for (int i; (i = picker.pick()) >= 0;) {
            if (Move_Picker::is_quiet(moves.move[i]))
              quiets_left++;
            else
              got.push_back(moves.move[i]);
          }
          EXPECT_EQ(got, expected) << fen << " range " << range << " cut " << cut;
          (quiets_left == 0 ? dropped : kept)++;
        }
      }
  }
  // Both ways are taken: the quiet moves leave, or stay for a tie.
  EXPECT_GT(dropped, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
