// Long games through a pipe: thousands of plies driven with force, move, bare
// moves, setboard and go, one game long enough that the engine's repetition
// table ends up holding well over a thousand positions, the others ended by
// repetitions and the fifty-move rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

// The white king on a1 or b1 has exactly one legal move while black's rook
// holds the c-file and black's pawn on a3 guards b2; black's king and knight
// wander the rest of the board, and black's pawns on the e- to h-files, pushed
// one square now and then, reset the fifty-move clock so that one game can
// last well over a thousand plies. The engine plays white, so each of its
// moves is forced and the positions of the game, and their repetitions, are
// known in advance.
const char *const START = "2r4k/4pppp/8/8/8/p7/P7/K7 w - - 0 1";

Move only_move(const Board &b);

// Black moves that keep white's reply forced: no captures, no check, white
// left with exactly one legal move, a king move that captures nothing. The
// rook stays on its file; pawns only move one square and never promote.
std::vector<Move> black_choices(const Board &b) {
  std::vector<Move> choices;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    Board c = b;
    if (m.capture != NULL_KIND || !c.apply(m) || c.in_check(WHITE) || c.child_count() != 1)
      continue;
    if (only_move(c).capture != NULL_KIND) continue;
    if (m.kind == PAWN && (m.from - m.to != 8 || m.promote != NULL_KIND)) continue;
    if (m.kind == ROOK && (m.to & 7) != (C8 & 7)) continue;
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

// The result line the engine owes after a move that reached b, standing for
// the `stands`-th time in the game; empty while the game goes on.
std::string result_after(const Board &b, int stands) {
  if (b.child_count() == 0) {
    if (!b.in_check(b.to_move())) return "1/2-1/2 {Stalemate}";
    return b.to_move() == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}";
  }
  if (b.half_move_clock >= 100) return "1/2-1/2 {50 move rule}";
  if (stands >= 3) return "1/2-1/2 {3-fold repetition}";
  return "";
}

std::vector<std::string> results_in(const std::vector<std::string> &lines) {
  std::vector<std::string> results;
  for (const std::string &l : lines)
    if (l.find('{') != std::string::npos) results.push_back(l);
  return results;
}

TEST(LongGame, RepetitionTableOutgrowsItsDesignSizeAndCountsStayExact) {
  Engine_Process engine;
  ASSERT_TRUE(engine.start(BRELMOR_BINARY)) << engine.fault();
  std::mt19937 rng(20240601);
  // The game since the last set-up, every position counted, the start
  // position and those after the user's moves included, as the engine counts
  // them.
  std::map<hash_t, int> record;
  size_t largest_record = 0, positions = 0;
  int plies = 0, setups = 0, user_moves = 0, draws_expected = 0, draws_seen = 0;
  std::map<std::string, int> draw_kinds;
  std::vector<std::string> lines;

  Board b = Board::from_fen(START, false);
  bool over = true;  // no game yet, the last one finished, or black is out of choices
  std::string last_result;
  // Counts the position a move reached; true when it ends the game, whose
  // result line is then expected.
  auto reached = [&](std::string &result) {
    plies++;
    const int stands = ++record[b.hash];
    largest_record = std::max(largest_record, record.size());
    result = result_after(b, stands);
    if (result.empty()) return false;
    draws_expected++;
    draw_kinds[result]++;
    over = true;
    last_result = result;
    return true;
  };

  // The engine's forced reply: its move line, with nothing but thinking
  // output before it, then the result line at once exactly when the move
  // ends the game.
  auto engine_replies = [&]() {
    const Move expected = only_move(b);
    std::string l;
    for (;;) {
      ASSERT_TRUE(engine.line(l)) << "the engine stopped after " << plies
                                  << " plies: " << engine.fault();
      if (l.rfind("move ", 0) == 0) break;
      ASSERT_EQ(l.find('{'), std::string::npos) << l << " after " << plies << " plies";
    }
    ASSERT_EQ(l, "move " + b.to_calg(expected)) << b.to_fen();
    b.apply(expected);
    std::string result;
    const bool ends = reached(result);
    ASSERT_TRUE(engine.until_pong(lines))
        << "no answer after " << plies << " plies: " << engine.fault();
    const std::vector<std::string> results = results_in(lines);
    draws_seen += static_cast<int>(results.size());
    ASSERT_EQ(results, ends ? std::vector<std::string>{result} : std::vector<std::string>{})
        << "after " << plies << " plies in " << b.to_fen();
    if (ends) {
      ASSERT_EQ(lines.front(), result) << "the result line must follow the move at once";
    }
  };

  // A new start: the same material, black's king and knight placed afresh,
  // white to move; the engine begins a new record and plays white.
  auto set_up = [&]() {
    for (;;) {
      Board c = Board::from_fen(START, false);
      c.clear_piece(H8);
      const coord king = static_cast<coord>(std::uniform_int_distribution<int>(32, 63)(rng));
      const coord knight = static_cast<coord>(std::uniform_int_distribution<int>(32, 63)(rng));
      if (c.get_kind(king) != NULL_KIND || king == knight || c.get_kind(knight) != NULL_KIND)
        continue;
      c.set_piece(KING, BLACK, king);
      c.set_piece(KNIGHT, BLACK, knight);
      const std::string fen = c.to_fen();
      if (!Board::fen_problem(tokenize(fen), false).empty() || c.child_count() != 1) continue;
      b = Board::from_fen(fen, false);
      positions += record.size();
      record.clear();
      record[b.hash] = 1;
      over = false;
      setups++;
      ASSERT_TRUE(engine.send("force\nsetboard " + fen + "\ngo\n"));
      return;
    }
  };

  // The engine plays white from the first set-up on, with a search depth
  // small enough to keep its forced replies quick.
  ASSERT_TRUE(engine.send("new\nsd 2\nnopost\n"));
  int shuffles_left = 0, push_at = 80;
  while (plies < 4000) {
    if (over) {
      if (!last_result.empty()) {
        // In a finished position the engine does not play: GO tells the
        // result again and no move comes.
        ASSERT_TRUE(engine.send("go\n"));
        ASSERT_TRUE(engine.until_pong(lines));
        ASSERT_EQ(lines, std::vector<std::string>{last_result}) << b.to_fen();
      }
      set_up();
      if (HasFatalFailure()) return;
      engine_replies();
      if (HasFatalFailure()) return;
      continue;
    }
    std::vector<Move> choices = black_choices(b);
    if (choices.empty()) {
      over = true;
      last_result.clear();
      continue;
    }
    // Mostly a walk of black's king and knight, in the first game only to
    // positions it has not seen yet, so that it grows long; a pawn push when
    // the clock nears its limit, or when the first game's walk is stuck; now
    // and then (after the first game) a run of rook moves between c8 and c7,
    // which repeats positions.
    const bool first_game = setups == 1;
    if (!first_game && shuffles_left == 0 && std::uniform_int_distribution<int>(0, 39)(rng) == 0)
      shuffles_left = 8;
    std::vector<Move> walk, pushes;
    for (const Move &c : choices) {
      Board next = b;
      next.apply(c);
      Board reply = next;
      reply.apply(only_move(next));
      if (c.kind == PAWN)
        pushes.push_back(c);
      else if (!first_game || (record.count(next.hash) == 0 && record.count(reply.hash) == 0))
        walk.push_back(c);
    }
    Move m;
    if ((b.half_move_clock >= push_at || walk.empty()) && !pushes.empty()) {
      m = pushes[std::uniform_int_distribution<size_t>(0, pushes.size() - 1)(rng)];
      push_at = first_game ? std::uniform_int_distribution<int>(60, 90)(rng)
                           : std::uniform_int_distribution<int>(40, 110)(rng);
    } else if (!walk.empty()) {
      m = walk[std::uniform_int_distribution<size_t>(0, walk.size() - 1)(rng)];
    } else {
      m = choices.front();
    }
    if (shuffles_left > 0) {
      shuffles_left--;
      for (const Move &c : choices)
        if (c.kind == ROOK && ((c.from == C8 && c.to == C7) || (c.from == C7 && c.to == C8))) m = c;
    }
    // The user's moves alternate between MOVE and the bare coordinates.
    const std::string text = b.to_calg(m);
    ASSERT_TRUE(engine.send((user_moves++ % 2 ? "" : "move ") + text + "\n"));
    b.apply(m);
    std::string result;
    if (reached(result)) {
      // The user's move ended the game: the result line, and no reply.
      ASSERT_TRUE(engine.until_pong(lines));
      draws_seen += static_cast<int>(results_in(lines).size());
      ASSERT_EQ(lines, std::vector<std::string>{result})
          << "after the user's " << text << " at ply " << plies << " in " << b.to_fen();
      continue;
    }
    engine_replies();
    if (HasFatalFailure()) return;
  }
  positions += record.size();

  ASSERT_TRUE(engine.send("fen\n"));
  ASSERT_TRUE(engine.until_pong(lines));
  EXPECT_EQ(lines, std::vector<std::string>{b.to_fen()});
  ASSERT_TRUE(engine.send("quit\n"));
  const Engine_Run end = engine.finish();
  EXPECT_EQ(end.fault, "");
  EXPECT_EQ(end.status, 0);
  EXPECT_GT(largest_record, 1000u) << "too few different positions in one game for the table "
                                      "to outgrow 1000";
  EXPECT_GT(draws_expected, 10) << "too few draws";
  EXPECT_GT(draw_kinds["1/2-1/2 {3-fold repetition}"], 5);
  EXPECT_GT(draw_kinds["1/2-1/2 {50 move rule}"], 0);
  EXPECT_EQ(draws_seen, draws_expected);
  std::printf(
      "long game: %d plies, %d set-ups, %zu positions in the largest record (%zu in all), "
      "%d draws (%d by repetition, %d by the fifty-move rule)\n",
      plies,
      setups,
      largest_record,
      positions,
      draws_seen,
      draw_kinds["1/2-1/2 {3-fold repetition}"],
      draw_kinds["1/2-1/2 {50 move rule}"]);
}

}  // namespace
