// The default search through its own interface: mates, stalemate traps,
// repetitions, the limits of one search, its determinism and its threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "chess/board.h"
#include "classic/classic_search.h"
#include "search/default_search.h"

namespace {

Board fen(const std::string &s) { return Board::from_fen(s, false); }

bool is_legal(const Board &b, const Move &m) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (moves.move[i] == m && c.apply(moves.move[i])) return true;
  }
  return false;
}

Search_Result run(Default_Search &s, const Board &b, const Search_Limits &limits,
                  const std::vector<hash_t> &keys = {}) {
  const std::atomic<bool> stop{false};
  return s.search(b, keys, limits, stop);
}

Search_Limits depth(int d) {
  Search_Limits l;
  l.depth = d;
  return l;
}

TEST(Default_Search, FindsMatesAndScoresThemByTheirDistance) {
  struct Case {
    const char *fen;
    int moves;         // mate in this many
    const char *best;  // the only mating first move
    int depth;         // a search this deep finds it
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, "d1d8", 10},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2, "d5f6", 10},
      // A bishop given with check, then quiet checks: the pruning near the
      // horizon hides it from searches under depth 13 (10 before the
      // capture history changed the order of the tree).
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3, "f8c5", 14},
      {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3, "b1g6", 10},
  };
  for (const Case &c : cases) {
    Default_Search s(4);
    const Board b = fen(c.fen);
    const Search_Result r = run(s, b, depth(c.depth));
    EXPECT_EQ(b.to_calg(r.best), c.best) << c.fen;
    EXPECT_EQ(r.score, MATE - (2 * c.moves - 1)) << c.fen;
    // Mated, the other side sees the same distance less the move made.
    Board after = b;
    ASSERT_TRUE(after.apply(r.best));
    if (c.moves > 1) {
      EXPECT_EQ(run(s, after, depth(c.depth)).score, -MATE + 2 * (c.moves - 1)) << c.fen;
    }
  }
}

TEST(Default_Search, MatesInsteadOfStalemating) {
  // Each position has a mate in one or two and moves that stalemate.
  for (const char *f : {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1",
                        "k7/8/1K6/8/8/8/8/1Q6 w - - 0 1",
                        "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1"}) {
    for (int d : {1, 2, 3, 6}) {
      Default_Search s(4);
      const Board b = fen(f);
      const Search_Result r = run(s, b, depth(d));
      Board after = b;
      ASSERT_TRUE(after.apply(r.best)) << f;
      const bool stalemate = after.child_count() == 0 && !after.in_check(after.to_move());
      EXPECT_FALSE(stalemate) << f << " depth " << d << ": " << b.to_calg(r.best);
      EXPECT_TRUE(is_mate(r.score) || d < 6) << f << " depth " << d;
    }
  }
}

TEST(Default_Search, RepeatsAPositionOfTheGameWhenLost) {
  // A queen down, White draws by going back to a position of the game: the
  // knight returns to f3 (Nf3 Qd7 Ng1 Qd8 was played before).
  const Board start = fen("3qk3/8/8/8/8/8/8/4K1N1 w - - 10 20");
  std::vector<Board> game{start};
  std::vector<hash_t> keys;
  for (const char *m : {"g1f3", "d8d7", "f3g1", "d7d8"}) {
    Board next = game.back();
    ASSERT_TRUE(next.apply(next.from_calg(m))) << m;
    game.push_back(next);
  }
  for (size_t i = 0; i + 1 < game.size(); i++) keys.push_back(game[i].hash);
  const Board &root = game.back();
  Default_Search s(4);
  const Search_Result r = run(s, root, depth(8), keys);
  EXPECT_EQ(r.score, 0) << root.to_calg(r.best);
  // Without the game's positions there is no repetition to go back to.
  Default_Search fresh(4);
  EXPECT_LT(run(fresh, root, depth(8)).score, -500);
}

TEST(Default_Search, KeepsToTheLimitsOfOneSearch) {
  const Board b = Board::startpos();
  for (int d : {1, 4, 9}) {
    Default_Search s(4);
    const Search_Result r = run(s, b, depth(d));
    EXPECT_EQ(r.depth, d);
    EXPECT_TRUE(is_legal(b, r.best));
  }
  for (uint64 n : {1ULL, 500ULL, 20000ULL}) {
    Default_Search s(4);
    Search_Limits l;
    l.nodes = n;
    const Search_Result r = run(s, b, l);
    EXPECT_LE(r.nodes, n + 1) << n;
    EXPECT_TRUE(is_legal(b, r.best)) << n;
  }
  // A mate limit ends the search at the mate, long before the depth.
  Default_Search s(4);
  Search_Limits l = depth(60);
  l.mate = 2;
  const Search_Result r =
      run(s, fen("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"), l);
  EXPECT_EQ(r.score, MATE - 3);
  EXPECT_LT(r.depth, 20);
  // A search stopped before it begins still answers a legal move.
  const std::atomic<bool> stopped{true};
  Default_Search t(4);
  Search_Limits none;
  none.infinite = true;
  EXPECT_TRUE(is_legal(b, t.search(b, {}, none, stopped).best));
  // No legal move: no move.
  EXPECT_EQ(run(t, fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), depth(3)).best, NULL_MOVE);
}

TEST(Default_Search, RootMovesAndLinesAsAsked) {
  const Board b = Board::startpos();
  Default_Search s(4);
  Search_Limits l = depth(6);
  l.searchmoves = {b.from_calg("a2a3"), b.from_calg("h2h4")};
  const Search_Result r = run(s, b, l);
  EXPECT_TRUE(r.best == b.from_calg("a2a3") || r.best == b.from_calg("h2h4")) << b.to_calg(r.best);

  // Three lines per iteration, each with a different first move, best first.
  Search_Limits three = depth(5);
  three.multipv = 3;
  std::vector<Search_Report> lines;
  const std::atomic<bool> stop{false};
  s.search(b, {}, three, stop, [&](const Search_Report &x) {
    if (x.bound == Bound_Report::EXACT) lines.push_back(x);
  });
  ASSERT_EQ(lines.size(), 15u);
  for (size_t i = 0; i < lines.size(); i += 3) {
    EXPECT_EQ(lines[i].multipv, 1);
    EXPECT_EQ(lines[i + 2].multipv, 3);
    EXPECT_GE(lines[i].score, lines[i + 1].score);
    EXPECT_GE(lines[i + 1].score, lines[i + 2].score);
    EXPECT_FALSE(lines[i].pv[0] == lines[i + 1].pv[0]);
    EXPECT_FALSE(lines[i + 1].pv[0] == lines[i + 2].pv[0]);
  }
}

TEST(Default_Search, SameSearchSameTreeAndCrowdedPositionsStayShallow) {
  const Board b = fen("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3");
  Default_Search s(4);
  const Search_Result first = run(s, b, depth(10));
  s.clear();
  const Search_Result second = run(s, b, depth(10));
  EXPECT_EQ(first.nodes, second.nodes);
  EXPECT_TRUE(first.best == second.best);
  EXPECT_EQ(first.score, second.score);

  // Nine queens a side: the first iteration is a few thousand nodes, not millions.
  const Board queens = fen("rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1");
  const Search_Result r = run(s, queens, depth(1));
  EXPECT_TRUE(is_legal(queens, r.best));
  EXPECT_LT(r.nodes, 200000u);
}

TEST(Default_Search, ThreadsShareTheTableAndAnswerALegalMove) {
  for (const char *f : {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
                        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"}) {
    Default_Search s(8);
    ASSERT_TRUE(s.set_threads(4));
    const Board b = fen(f);
    const Search_Result r = run(s, b, depth(9));
    EXPECT_TRUE(is_legal(b, r.best)) << f;
    EXPECT_GE(r.depth, 9) << f;
  }
  Default_Search s(4);
  EXPECT_FALSE(s.set_threads(0));
  EXPECT_EQ(s.threads(), 1);
}

}  // namespace
