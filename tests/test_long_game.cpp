// One long game through a pipe: thousands of plies driven with force, move,
// setboard and go, without NEW, so that the engine's repetition table ends up
// holding well over a thousand positions, with repetitions along the way.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "engine_run.h"
#include "session.h"

namespace {

// The white king on a1 or b1 has exactly one legal move while black's rook
// holds the c-file and black's pawn on a3 guards b2; black's king and knight
// wander the rest of the board. The engine plays white, so each of its moves
// is forced and the positions it reaches, and their repetitions, are known in
// advance.
const char *const START = "2r4k/8/8/8/8/p7/P7/K7 w - - 0 1";

// Black moves that keep white's reply forced: no captures, no check, white
// left with exactly one legal move.
std::vector<Move> black_choices(const Board &b) {
  std::vector<Move> choices;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    Board c = b;
    if (m.capture != NULL_KIND || !c.apply(m) || c.in_check(WHITE) || c.child_count() != 1) continue;
    choices.push_back(m);
  }
  return choices;
}

Move only_move(const Board &b) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) return moves.move[i];
  }
  return NULL_MOVE;
}

TEST(LongGame, RepetitionTableOutgrowsItsDesignSizeAndCountsStayExact) {
  Engine_Pipe engine;
  std::mt19937 rng(20240601);
  std::map<hash_t, int> reached;  // positions after the engine's moves, as the engine counts them
  int plies = 0, draws_expected = 0, draws_seen = 0, setups = 0;
  std::vector<std::string> lines;

  Board b = Board::from_fen(START, false);
  bool running = false;
  // Sets up a new start: the same material, black's king and knight placed
  // afresh, white to move; the repetition table is kept (no NEW).
  auto set_up = [&]() {
    for (;;) {
      Board c = Board::from_fen(START, false);
      c.clear_piece(H8);
      const coord king = static_cast<coord>(std::uniform_int_distribution<int>(32, 63)(rng));
      const coord knight = static_cast<coord>(std::uniform_int_distribution<int>(32, 63)(rng));
      if (c.get_kind(king) != NULL_KIND || king == knight || c.get_kind(knight) != NULL_KIND) continue;
      c.set_piece(KING, BLACK, king);
      c.set_piece(KNIGHT, BLACK, knight);
      const std::string fen = c.to_fen();
      if (!Board::fen_problem(tokenize(fen), false).empty() || c.child_count() != 1) continue;
      b = Board::from_fen(fen, false);
      ASSERT_TRUE(engine.send("force\nsetboard " + fen + "\ngo\n"));
      running = true;
      setups++;
      return;
    }
  };

  // The engine's forced reply: its move line, then the result line exactly
  // when the position it reached stands for the third time (or the clock
  // has run out).
  auto engine_replies = [&]() {
    const Move expected = only_move(b);
    std::string l;
    for (;;) {
      ASSERT_TRUE(engine.line(l)) << "the engine stopped after " << plies << " plies";
      if (l.rfind("move ", 0) == 0) break;
      // Nothing but thinking output comes before the move: the user's move ended nothing.
      ASSERT_EQ(l.find('{'), std::string::npos) << l << " after " << plies << " plies";
    }
    ASSERT_EQ(l, "move " + b.to_calg(expected)) << b.to_fen();
    b.apply(expected);
    plies++;
    const bool draw = ++reached[b.hash] >= 3 || b.half_move_clock >= 100;
    ASSERT_TRUE(engine.until_pong(lines)) << "no answer after " << plies << " plies";
    std::vector<std::string> results;
    for (const std::string &r : lines)
      if (r.find('{') != std::string::npos) results.push_back(r);
    draws_expected += draw;
    draws_seen += static_cast<int>(results.size());
    ASSERT_EQ(results, draw ? std::vector<std::string>{"1/2-1/2 {Draw}"} : std::vector<std::string>{})
        << "after " << plies << " plies in " << b.to_fen();
    if (draw) running = false;
  };

  ASSERT_TRUE(engine.send("new\n"));
  int shuffles_left = 0;
  while (plies < 3000) {
    std::vector<Move> choices = black_choices(b);
    // Restart well before the fifty-move rule would end the game.
    if (setups == 0 || b.half_move_clock >= 90 || choices.empty()) {
      set_up();
      if (HasFatalFailure()) return;
      engine_replies();
      if (HasFatalFailure()) return;
      continue;
    }
    // Mostly a walk of black's king and knight; now and then a run of rook
    // moves between c8 and c7, which repeats positions.
    if (shuffles_left == 0 && std::uniform_int_distribution<int>(0, 39)(rng) == 0) shuffles_left = 8;
    Move m = choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng)];
    if (shuffles_left > 0) {
      shuffles_left--;
      for (const Move &c : choices)
        if (c.kind == ROOK && ((c.from == C8 && c.to == C7) || (c.from == C7 && c.to == C8))) m = c;
    }
    ASSERT_TRUE(engine.send("move " + b.to_calg(m) + "\n" + (running ? "" : "go\n")));
    b.apply(m);
    plies++;
    running = true;
    engine_replies();
    if (HasFatalFailure()) return;
  }

  ASSERT_TRUE(engine.send("fen\n"));
  ASSERT_TRUE(engine.until_pong(lines));
  EXPECT_EQ(lines, std::vector<std::string>{b.to_fen()});
  EXPECT_EQ(engine.finish(), 0);
  EXPECT_GT(reached.size(), 1000u) << "too few different positions for the table to outgrow 1000";
  EXPECT_GT(draws_expected, 10) << "too few repetitions";
  EXPECT_EQ(draws_seen, draws_expected);
  std::printf("long game: %d plies, %d set-ups, %zu positions in the repetition table, %d draws\n",
              plies, setups, reached.size(), draws_seen);
}

}  // namespace
