// The search: transposition and repetition tables, static exchange evaluation
// and move ordering, the alpha-beta search on small positions, time controls
// and the thinking output.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "classic/classic_search.h"
#include "classic/threads.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "eval/phash.h"
#include "protocol/classic_thinking.h"

namespace {

Board fen(const std::string &s) { return Board::from_fen(s, false); }

// The generated move of b written as coordinates (e2e4, b7b8q).
Move find_move(const Board &b, const std::string &calg) {
  const Move want = b.from_calg(calg);
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++)
    if (moves.move[i] == want) return moves.move[i];
  ADD_FAILURE() << "no move " << calg << " in " << b.to_fen();
  return NULL_MOVE;
}

bool is_legal(const Board &b, const Move &m) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (moves.move[i] == m && c.apply(m)) return true;
  }
  return false;
}

// The thinking of se's searches in protocol p's form, as the session prints
// it, gathered for the lifetime of the object.
class Capture_Thinking {
 public:
  explicit Capture_Thinking(Classic_Search &se, Protocol p = NATIVE)
      : se_(se), callbacks_(thinking_.callbacks(p, [this](const std::string &t) { text_ += t; })) {
    se_.reports = &callbacks_;
  }
  ~Capture_Thinking() { se_.reports = nullptr; }
  Capture_Thinking(const Capture_Thinking &) = delete;
  Capture_Thinking &operator=(const Capture_Thinking &) = delete;
  std::string str() const { return text_; }

 private:
  Classic_Search &se_;
  Classic_Thinking thinking_;
  std::string text_;
  Classic_Callbacks callbacks_;
};

// Thinking lines: those that start with the right-aligned depth.
std::vector<std::string> thinking_lines(const std::string &out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.size() > 3 && l[0] == ' ' && l.find_first_not_of(' ') < 3 &&
        std::isdigit(static_cast<unsigned char>(l[2])))
      lines.push_back(l);
  return lines;
}

const char *const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The moves of b in the order a node of this depth and ply tries them, with
// the full window.
Move_Vector search_order(Classic_Search &se, const Board &b, int depth, int ply) {
  const Move_Vector moves(b);
  Score scores[Move_Vector::SIZE];
  se.score_moves(b, depth, ply, moves, se.tt_move(b), -INFINITE_SCORE, INFINITE_SCORE, scores);
  Move_Vector ordered;
  Move_Order order(scores, moves.count);
  for (int i = 0; i < moves.count; i++) ordered.push(moves.move[order.next()]);
  return ordered;
}

// An engine of the tests' own, its classic search reset for every test (one
// 128 MiB table is enough for them all).
Engine &test_engine() {
  static Engine engine;
  return engine;
}

class Search_Test : public ::testing::Test {
 protected:
  Engine &engine = test_engine();
  Classic_Search &se = engine.classic;
  // A game's clock settings, for the tests of the limits drawn from them.
  Clock_Settings clock;
  void SetUp() override { se.reset(); }
  void TearDown() override { se.reset(); }
  // Bench-like controls: the depth decides, not the clock.
  void fixed_depth(int d) {
    se.controls.fixed_time = 1 << 20;
    se.controls.fixed_depth = d;
  }
};

// ---------------------------------------------------------------- TTable

TEST(TTable_Test, StoreProbeAndCounters) {
  TTable t(1024);
  const Board b = fen(START);
  Move m;
  Score s;
  int d;
  EXPECT_EQ(t.lookup(b, m, s, d), NULL_SKIND);
  EXPECT_EQ(m, NULL_MOVE);
  EXPECT_EQ(t.get_move(b), NULL_MOVE);
  EXPECT_EQ(t.misses, 2u);
  EXPECT_TRUE(t.free_entry(b));

  const Move e4 = find_move(b, "e2e4");
  t.set(b, LOWER_BOUND, e4, -37, 5);
  EXPECT_FALSE(t.free_entry(b));
  EXPECT_EQ(t.lookup(b, m, s, d), LOWER_BOUND);
  EXPECT_EQ(m, e4);
  EXPECT_EQ(s, -37);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(t.get_move(b), e4);
  EXPECT_EQ(t.hits, 2u);
  EXPECT_EQ(t.writes, 1u);
  EXPECT_EQ(t.collisions, 0u);

  t.clear();
  EXPECT_EQ(t.lookup(b, m, s, d), NULL_SKIND);
  EXPECT_EQ(t.hits + t.writes, 0u);
  EXPECT_EQ(t.misses, 1u);
}

TEST(TTable_Test, CollisionReplacesTheSlot) {
  TTable t(1);  // every position shares the one slot
  const Board a = fen(START);
  Board b = a;
  b.apply(find_move(a, "e2e4"));
  t.set(a, EXACT_VALUE, find_move(a, "d2d4"), 10, 3);
  t.set(a, EXACT_VALUE, find_move(a, "d2d4"), 11, 3);  // same position: no collision
  EXPECT_EQ(t.collisions, 0u);
  t.set(b, UPPER_BOUND, find_move(b, "e7e5"), -5, 2);
  EXPECT_EQ(t.collisions, 1u);
  EXPECT_EQ(t.writes, 3u);
  Move m;
  Score s;
  int d;
  EXPECT_EQ(t.lookup(a, m, s, d), NULL_SKIND);
  EXPECT_EQ(t.lookup(b, m, s, d), UPPER_BOUND);
  EXPECT_EQ(s, -5);
}

// ---------------------------------------------------------------- tt_try / tt_update

TEST_F(Search_Test, TtTryUsesDepthClockAndRepetition) {
  const Board b = fen(START);
  const Move e4 = find_move(b, "e2e4");
  se.tt.set(b, EXACT_VALUE, e4, 33, 3);
  struct Case {
    const char *name;
    int depth;
    int half_move_clock;
    int pushes;
    bool answers;
  };
  const Case cases[] = {
      {"deep enough", 3, 0, 0, true},
      {"shallower node", 2, 0, 0, true},
      {"deeper node", 4, 0, 0, false},
      {"clock 94", 3, 94, 0, true},
      {"clock 95", 3, 95, 0, false},
      {"position on the line", 3, 0, 1, false},
  };
  for (const Case &c : cases) {
    Board p = b;
    p.half_move_clock = static_cast<uint16>(c.half_move_clock);
    for (int i = 0; i < c.pushes; i++) se.rt_push(p);
    Move m = NULL_MOVE;
    Score s = 0;
    int alpha = -100, beta = 100;
    EXPECT_EQ(se.tt_try(p, c.depth, 0, m, s, alpha, beta), c.answers) << c.name;
    if (c.answers) {
      EXPECT_EQ(s, 33) << c.name;
      EXPECT_EQ(m, e4) << c.name;
    } else {
      EXPECT_EQ(m, NULL_MOVE) << c.name;
      EXPECT_EQ(alpha, -100) << c.name;
      EXPECT_EQ(beta, 100) << c.name;
    }
    for (int i = 0; i < c.pushes; i++) se.rt_pop(p);
  }
  // The move of a too-shallow entry still orders the moves.
  EXPECT_EQ(se.tt_move(b), e4);
}

TEST_F(Search_Test, TtUpdateBoundsNarrowTheWindow) {
  const Board b = fen(START);
  Move_Vector pv(find_move(b, "g1f3"));
  struct Case {
    Score s;
    SKind kind;
    int alpha_after, beta_after;
    bool answers;
  };
  // Stored with the window [-20, 20] at depth 4, probed with [-50, 50].
  const Case cases[] = {
      {30, LOWER_BOUND, 30, 50, false},
      {20, LOWER_BOUND, 20, 50, false},
      {5, EXACT_VALUE, -50, 50, true},
      {-20, UPPER_BOUND, -50, -20, false},
      {-45, UPPER_BOUND, -50, -45, false},
  };
  for (const Case &c : cases) {
    se.tt.clear();
    se.tt_update(b, -20, 20, pv, c.s, 4, 0);
    Move m;
    Score hs;
    int hd;
    EXPECT_EQ(se.tt.lookup(b, m, hs, hd), c.kind) << c.s;
    Score s = 0;
    int alpha = -50, beta = 50;
    m = NULL_MOVE;
    EXPECT_EQ(se.tt_try(b, 4, 0, m, s, alpha, beta), c.answers) << c.s;
    EXPECT_EQ(m, pv.move[0]) << c.s;
    EXPECT_EQ(alpha, c.alpha_after) << c.s;
    EXPECT_EQ(beta, c.beta_after) << c.s;
  }
}

TEST_F(Search_Test, MateScoresAreStoredRelativeToTheNode) {
  const Board b = fen(START);
  const Move_Vector pv(find_move(b, "e2e4"));
  const Score mate_10 = MATE - 10;
  for (Score sign : {1, -1}) {
    se.tt.clear();
    se.tt_update(b, -INFINITE_SCORE, INFINITE_SCORE, pv, sign * mate_10, 6, 4);
    Move m;
    Score stored;
    int d;
    ASSERT_EQ(se.tt.lookup(b, m, stored, d), EXACT_VALUE);
    EXPECT_EQ(stored, sign * (MATE - 6));
    Score s = 0;
    int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
    ASSERT_TRUE(se.tt_try(b, 6, 2, m, s, alpha, beta));
    EXPECT_EQ(s, sign * (MATE - 8));
  }
}

TEST_F(Search_Test, ResultWithoutMoveNeverDisplacesAnEntry) {
  const Board b = fen(START);
  const Move_Vector empty;
  Move m;
  Score s;
  int d;
  // Into a free slot: stored, with no move.
  se.tt_update(b, -10, 10, empty, -10, 2, 0);
  EXPECT_EQ(se.tt.lookup(b, m, s, d), UPPER_BOUND);
  EXPECT_EQ(m, NULL_MOVE);
  // Over an occupied slot, even of the same position: dropped.
  se.tt_update(b, -10, 10, Move_Vector(find_move(b, "d2d4")), 3, 5, 0);
  se.tt_update(b, -10, 10, empty, 7, 9, 0);
  EXPECT_EQ(se.tt.lookup(b, m, s, d), EXACT_VALUE);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(m, find_move(b, "d2d4"));
}

// ---------------------------------------------------------------- repetition table

TEST_F(Search_Test, RepetitionCounts) {
  const Board b = fen(START);
  EXPECT_EQ(se.rep_count(b), 0);
  EXPECT_FALSE(se.is_rep(b));
  se.rt_push(b);
  EXPECT_FALSE(se.is_rep(b));
  se.rt_push(b);
  EXPECT_TRUE(se.is_rep(b));
  se.rt_pop(b);
  EXPECT_EQ(se.rep_count(b), 1);
  se.rt_push(b);
  EXPECT_FALSE(se.is_triple_rep(b));
  se.rt_push(b);
  EXPECT_TRUE(se.is_triple_rep(b));
  se.rt_push(b);  // the game went on and came round again
  EXPECT_TRUE(se.is_triple_rep(b));
  for (int i = 0; i < 4; i++) se.rt_pop(b);
  EXPECT_EQ(se.rep_count(b), 0);
  EXPECT_TRUE(se.rep_table.empty());
}

TEST_F(Search_Test, RepetitionTableHasNoSizeLimit) {
  Board b = fen(START);
  const hash_t base = b.hash;
  for (int i = 0; i < 3000; i++) {
    b.hash = base + static_cast<hash_t>(i);
    se.rt_push(b);
    if (i % 3 == 0) se.rt_push(b);
  }
  EXPECT_EQ(se.rep_table.size(), 3000u);
  for (int i = 0; i < 3000; i++) {
    b.hash = base + static_cast<hash_t>(i);
    ASSERT_EQ(se.rep_count(b), i % 3 == 0 ? 2 : 1) << i;
  }
  se.reset();
  EXPECT_TRUE(se.rep_table.empty());
}

// Keys that share their first slots, removed in every order: whatever leaves,
// the others keep their counts (a removal must not cut a probe run short).
TEST(Rep_Table_Test, RemovalKeepsCollidingKeysFindable) {
  // Homes 5, 5, 6, 5 and 7 of a 1024-slot table, and one far away; the run
  // wraps round the end of the table too.
  const hash_t keys[] = {5, 1029, 6, 2053, 7, 500, 1023, 2047};
  const int n = sizeof keys / sizeof keys[0];
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  std::mt19937 rng(7);
  for (int round = 0; round < 200; round++) {
    std::shuffle(order.begin(), order.end(), rng);
    Rep_Table t;
    for (int i = 0; i < n; i++) t.add(keys[i], i + 1);
    std::vector<bool> present(n, true);
    for (int k : order) {
      EXPECT_EQ(t.take(keys[k]), k + 1);
      present[k] = false;
      for (int i = 0; i < n; i++) ASSERT_EQ(t.count(keys[i]), present[i] ? i + 1 : 0) << round;
    }
    EXPECT_TRUE(t.empty());
  }
  // Growing keeps every count; removing one occurrence at a time empties it.
  Rep_Table t;
  for (hash_t k = 0; k < 5000; k++) t.add(k * 1024);
  t.add(0);
  EXPECT_EQ(t.size(), 5000u);
  EXPECT_EQ(t.count(0), 2);
  for (hash_t k = 0; k < 5000; k++) t.remove(k * 1024);
  EXPECT_EQ(t.count(0), 1);
  t.remove(0);
  EXPECT_TRUE(t.empty());
}

// ---------------------------------------------------------------- static exchange evaluation

TEST_F(Search_Test, StaticExchange) {
  struct Case {
    const char *fen;
    const char *move;
    Score value;
  };
  const Case cases[] = {
      // pawn takes a knight defended by a pawn: 300 - 100
      {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 200},
      // queen takes a pawn defended by a pawn: 100 - 975
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -875},
      // undefended rook
      {"4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1", "e4d5", 500},
      // undefended piece taken by the queen
      {"4k3/8/8/3b4/8/8/8/3QK3 w - - 0 1", "d1d5", 325},
      // rook takes a pawn; doubled rooks on both sides: the rook behind
      // recaptures once the first has gone, and the exchange loses a rook
      {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -400},
      // en passant: the pawn passed over is worth a pawn
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
      // black to move: a pawn takes a pawn the king defends: 100 - 100
      {"4k3/8/8/4n3/8/5p2/4P1B1/4K3 b - - 0 1", "f3e2", 0},
      // a knight takes a pawn defended by a bishop far away: 100 - 300
      {"4k3/8/4n3/8/3P4/8/8/B3K3 b - - 0 1", "e6d4", -200},
  };
  for (const Case &c : cases) {
    const Board b = fen(c.fen);
    EXPECT_EQ(se.see(b, find_move(b, c.move)), c.value) << c.fen << " " << c.move;
  }
}

// ---------------------------------------------------------------- move ordering

// Best score first and, of equal scores, the earlier move first, both in the
// first picks (scanned) and in the rest (sorted once), negative scores and
// the hash move's large one included.
TEST(Move_Order_Test, BestFirstAndEqualScoresInGenerationOrder) {
  struct Case {
    std::vector<Score> scores;
    std::vector<int> order;
  };
  const Case cases[] = {
      {{7}, {0}},
      {{1, 5, 3}, {1, 2, 0}},
      {{4, 4, 4, 4, 4, 4}, {0, 1, 2, 3, 4, 5}},
      {{0, 9, 0, -3, 9, 2, 0, 1000000, -3, 2}, {7, 1, 4, 5, 9, 0, 2, 6, 3, 8}},
      {{-5, -1, -5, -1, 0, -2, 3, -1}, {6, 4, 1, 3, 7, 5, 0, 2}},
  };
  for (const Case &c : cases) {
    Move_Order order(c.scores.data(), static_cast<int>(c.scores.size()));
    std::vector<int> got;
    for (size_t i = 0; i < c.scores.size(); i++) got.push_back(order.next());
    EXPECT_EQ(got, c.order) << "first score " << c.scores[0] << ", " << c.scores.size() << " moves";
  }
  // A full list: indices up to 254 come back whole.
  std::vector<Score> many(255);
  for (int i = 0; i < 255; i++) many[i] = (i * 37) % 11 - 5;
  std::vector<int> expected(255);
  for (int i = 0; i < 255; i++) expected[i] = i;
  std::stable_sort(
      expected.begin(), expected.end(), [&](int a, int b) { return many[a] > many[b]; });
  Move_Order order(many.data(), 255);
  for (int i = 0; i < 255; i++) ASSERT_EQ(order.next(), expected[i]) << "pick " << i;
}

TEST_F(Search_Test, OrderingByCaptureValuePromotionAndHashMove) {
  struct Case {
    const char *fen;
    const char *first;  // expected first move, or empty
    const char *last;   // expected last move, or empty
  };
  const Case cases[] = {
      // a pawn taking an undefended queen beats everything
      {"4k3/8/8/3q4/4P3/8/8/R3K3 w - - 0 1", "e4d5", ""},
      // a queen taking a pawn defended by a pawn comes after the quiet moves
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "", "d1d5"},
      // queen promotion first; an under-promotion gets no bonus
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", ""},
  };
  for (const Case &c : cases) {
    const Board b = fen(c.fen);
    const Move_Vector moves = search_order(se, b, 1, 1);
    ASSERT_GT(moves.count, 1) << c.fen;
    if (*c.first) {
      EXPECT_EQ(moves.move[0], find_move(b, c.first)) << c.fen;
    }
    if (*c.last) {
      EXPECT_EQ(moves.move[moves.count - 1], find_move(b, c.last)) << c.fen;
    }
  }

  // The stored move goes first, whatever it is.
  const Board b = fen("4k3/8/8/3q4/4P3/8/8/R3K3 w - - 0 1");
  const Move quiet = find_move(b, "a1a2");
  se.tt.set(b, UPPER_BOUND, quiet, 0, 1);
  const Move_Vector moves = search_order(se, b, 1, 1);
  EXPECT_EQ(moves.move[0], quiet);
  EXPECT_EQ(moves.move[1], find_move(b, "e4d5"));
}

TEST_F(Search_Test, KillersLiftQuietMovesAndCaptures) {
  const Board b = fen(START);
  const Move a3 = find_move(b, "a2a3"), h3 = find_move(b, "h2h3");
  se.killers[7][0] = a3;
  se.killers[7][1] = h3;
  const Move_Vector moves = search_order(se, b, 1, 7);
  EXPECT_EQ(moves.move[0], a3);
  EXPECT_EQ(moves.move[1], h3);

  // A capture equal to a killer gets the bonus too: two captures of the
  // same value, the later-generated one lifted by the killer.
  const Board c = fen("4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1");
  const Move dxe5 = find_move(c, "d4e5");
  const Move_Vector caps = search_order(se, c, 1, 7);
  const Move plain_first = caps.move[0];
  se.killers[7][0] = plain_first == dxe5 ? find_move(c, "d4c5") : dxe5;
  const Move_Vector lifted = search_order(se, c, 1, 7);
  EXPECT_EQ(lifted.move[0], se.killers[7][0]);
}

TEST_F(Search_Test, KillerReplacementFollowsHistoryCounts) {
  const Board b = fen(START);
  const Move a = find_move(b, "g1f3"), m = find_move(b, "b1c3");
  const int ply = 5;
  se.collect_fail_high(ply, a);
  EXPECT_EQ(se.killers[ply][0], a);
  se.collect_fail_high(ply, m);  // 1 against 1: no change
  EXPECT_EQ(se.killers[ply][0], a);
  se.collect_pv_node(ply, m);  // 2 against 1
  EXPECT_EQ(se.killers[ply][0], m);
  EXPECT_EQ(se.killers[ply][1], a);
  EXPECT_EQ(se.history[ply][WHITE][m.from][m.to], 2u);

  // A capture counts in the history but never becomes a killer.
  const Board c = fen("4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1");
  const Move exd5 = find_move(c, "e4d5");
  se.collect_fail_high(ply + 1, exd5);
  EXPECT_EQ(se.history[ply + 1][WHITE][exd5.from][exd5.to], 1u);
  EXPECT_NE(se.killers[ply + 1][0], exd5);

  // Plies beyond the tables record nothing (and touch no memory out of range).
  se.collect_fail_high(MAX_PLY, a);
  se.collect_pv_node(MAX_PLY + 20, a);
  se.update_killers(MAX_PLY, a);
  const Move_Vector moves = search_order(se, b, 1, MAX_PLY + 3);
  EXPECT_EQ(moves.count, 20);

  // Clearing empties every ply written, the last one of the table included,
  // after a real search as after these updates.
  se.collect_fail_high(MAX_PLY - 1, a);
  Move_Vector v;
  se.search_with_memory(b, 4, 0, v, -INFINITE_SCORE, INFINITE_SCORE, true);
  se.clear_history();
  for (int p = 0; p < MAX_PLY; p++)
    for (int from = 0; from < 64; from++)
      for (int to = 0; to < 64; to++)
        ASSERT_EQ(se.history[p][WHITE][from][to] + se.history[p][BLACK][from][to], 0u)
            << "ply " << p << " " << from << "-" << to;
}

TEST_F(Search_Test, InternalSearchOnlyFromDepthThree) {
  const Board b = fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  search_order(se, b, 2, 1);
  EXPECT_EQ(se.stats.calls_to_search, 0u);

  // With no stored move at depth 3, the first move of a depth-1 search leads.
  Move_Vector v;
  se.search_with_memory(b, 1, 0, v, -INFINITE_SCORE, INFINITE_SCORE, true);
  ASSERT_GT(v.count, 0);
  const Move best = v.move[0];
  se.reset();
  const Move_Vector ordered = search_order(se, b, 3, 1);
  EXPECT_GT(se.stats.calls_to_search, 0u);
  EXPECT_EQ(ordered.move[0], best);
}

// ---------------------------------------------------------------- search on small positions

TEST_F(Search_Test, MatesAreFoundAndShown) {
  struct Case {
    const char *fen;
    const char *move;  // the only mating move, or empty when there are several
    const char *shown;
  };
  const Case cases[] = {
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", " +Mate 1"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "d5f6", " +Mate 3"},
      {"k7/8/8/2K5/8/8/8/1R6 w - - 0 1", "", " +Mate 5"},
  };
  for (const Case &c : cases) {
    se.reset();
    fixed_depth(6);
    Board b = fen(c.fen);
    Move m;
    std::string out;
    {
      Capture_Thinking cap(se);
      m = se.choose_move(b, 99);
      out = cap.str();
    }
    ASSERT_TRUE(is_legal(b, m)) << c.fen;
    if (*c.move) {
      EXPECT_EQ(m, find_move(b, c.move)) << c.fen;
    }
    const std::vector<std::string> lines = thinking_lines(out);
    ASSERT_FALSE(lines.empty()) << out;
    EXPECT_EQ(lines.back().substr(3, 8), c.shown) << out;
  }
}

TEST_F(Search_Test, NodesWithoutMovesAndDrawsByRule) {
  const Board stalemate = fen("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
  const Board mated = fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  Move_Vector pv;
  EXPECT_EQ(se.search_with_memory(stalemate, 1, 2, pv, -INFINITE_SCORE, INFINITE_SCORE, true), 0);
  // At the horizon a stalemate is not seen: the quiescence value comes back.
  se.tt.clear();
  pv.clear();
  EXPECT_LT(se.search_with_memory(stalemate, 0, 2, pv, -INFINITE_SCORE, INFINITE_SCORE, true),
            -500);
  for (int depth : {0, 2}) {
    pv.clear();
    EXPECT_EQ(se.search_with_memory(mated, depth, 3, pv, -INFINITE_SCORE, INFINITE_SCORE, true),
              3 - MATE)
        << depth;
  }
  // A mate given on the hundredth ply wins: it is no fifty-move draw.
  Board mated_late = mated;
  mated_late.half_move_clock = 100;
  pv.clear();
  EXPECT_EQ(se.search_with_memory(mated_late, 2, 3, pv, -INFINITE_SCORE, INFINITE_SCORE, true),
            3 - MATE);

  // A queen up once the checking rook is taken (which resets the clock): far
  // from 0 unless a draw rule applies to the node itself.
  struct Case {
    int half_move_clock;
    int pushes;
    bool draw;
  };
  const Case cases[] = {
      {0, 0, false}, {99, 0, false}, {100, 0, true}, {130, 0, true}, {0, 1, true}};
  for (const Case &c : cases) {
    se.reset();
    Board b = fen("4k3/8/8/8/8/8/4r3/3QK3 w - - 0 1");
    b.half_move_clock = static_cast<uint16>(c.half_move_clock);
    for (int i = 0; i < c.pushes; i++) se.rt_push(b);
    pv.clear();
    const Score s = se.search_with_memory(b, 2, 1, pv, -INFINITE_SCORE, INFINITE_SCORE, true);
    if (c.draw) {
      EXPECT_EQ(s, 0) << c.half_move_clock << " " << c.pushes;
      EXPECT_EQ(pv.count, 0);
    } else {
      EXPECT_GT(s, 500) << c.half_move_clock << " " << c.pushes;
    }
    for (int i = 0; i < c.pushes; i++) se.rt_pop(b);
    EXPECT_TRUE(se.rep_table.empty());
  }
}

TEST_F(Search_Test, NullMoveConditions) {
  struct Case {
    const char *name;
    const char *fen;
    int ply;
    bool do_null;
    uint64 expected;
  };
  const Case cases[] = {
      {"inside the tree", START, 1, true, 1},
      {"at the root", START, 0, true, 0},
      {"after a null move", START, 1, false, 0},
      {"in check", "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3", 1, true, 0},
      {"12 pieces with a knight", "4k3/pppp4/8/8/8/8/PPPPP3/4K1N1 w - - 0 1", 1, true, 1},
      {"11 pieces", "4k3/ppp5/8/8/8/8/PPPPP3/4K1N1 w - - 0 1", 1, true, 0},
      // Kings and pawns only for the side to move: zugzwang is common.
      {"12 pieces, pawns only", "4k3/ppppp3/8/8/8/8/PPPPP3/4K3 w - - 0 1", 1, true, 0},
      {"only the other side has a piece", "4k1n1/ppppp3/8/8/8/8/PPPPP3/4K3 w - - 0 1", 1, true, 0},
  };
  for (const Case &c : cases) {
    se.reset();
    const Board b = fen(c.fen);
    Move_Vector pv;
    // Any position beats this window: a null move that is tried cuts off. At
    // depth 1 no node below can cut off by a null move of its own: the
    // children search the reversed window, and in check they go no deeper.
    se.search_with_memory(b, 1, c.ply, pv, -400000, -399999, c.do_null);
    EXPECT_EQ(se.stats.null_count, c.expected) << c.name;
  }
}

TEST_F(Search_Test, NullMovePassesWithoutTheEnPassantSquare) {
  Board b = fen(START);
  b.apply(find_move(b, "e2e4"));
  b.make_null_move();
  EXPECT_EQ(b.flags.en_passant, 0);
  EXPECT_EQ(b.hash, b.gen_hash());
  EXPECT_EQ(b.hash, fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1").hash);
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++)
    EXPECT_FALSE(moves.move[i].en_passant) << b.to_calg(moves.move[i]);
}

TEST_F(Search_Test, RootSearchIsRepeatedOnlyWithAWiderWindow) {
  // A window far above the position's value: the root fails low. Without
  // stored bounds the window is the one it was given, and searching it again
  // would only repeat the same nodes.
  const Board b = fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  Move_Vector pv;
  se.search(b, 3, 0, pv, 5000, 5001, false);
  const uint64 once = se.stats.calls_to_search + se.stats.calls_to_qsearch;
  se.reset();
  pv.clear();
  se.search_with_memory(b, 3, 0, pv, 5000, 5001, false);
  EXPECT_EQ(se.stats.calls_to_search + se.stats.calls_to_qsearch, once);
}

TEST_F(Search_Test, FutilityAndRazoringMargins) {
  // White to move a rook up: e = 500.
  const Board b = fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  struct Case {
    int depth;
    Score alpha;
    uint64 Search_Stats::*counter;
    bool counted;
  };
  const Case cases[] = {
      {1, 801, &Search_Stats::futility_count, true},
      {1, 800, &Search_Stats::futility_count, false},
      {2, 1001, &Search_Stats::ext_futility_count, true},
      {2, 1000, &Search_Stats::ext_futility_count, false},
      {3, 1300, &Search_Stats::razor_count, true},
      {3, 1299, &Search_Stats::razor_count, false},
  };
  for (const Case &c : cases) {
    se.reset();
    Move_Vector pv;
    se.search_with_memory(b, c.depth, 1, pv, c.alpha, c.alpha + 1, false);
    const uint64 n = se.stats.*c.counter;
    if (!c.counted)
      EXPECT_EQ(n, 0u) << c.depth << " " << c.alpha;
    else if (c.depth == 3)  // the node goes on at depth 2: razored once
      EXPECT_EQ(n, 1u) << c.alpha;
    else
      EXPECT_GT(n, 0u) << c.depth << " " << c.alpha;
  }
}

// ---------------------------------------------------------------- choose_move and the clock

TEST_F(Search_Test, DeadlinesFromTheTimeControls) {
  // Each case: the controls, then the soft deadline (no new iteration after
  // it) and the hard one, in ms after the start, -1 for none. The clock
  // keeps 30 ms back for the interface.
  struct Case {
    const char *name;
    std::function<void()> set;
    int64 soft, hard;
  };
  const Case cases[] = {
      {"40 moves in 5 minutes",
       [&] { clock.set_level(40, 300000, 0); },
       299970 / 40,
       299970 * 3 / 40},
      {"sudden death", [&] { clock.set_level(0, 300000, 0); }, 9999, 29997},
      {"increment", [&] { clock.set_level(0, 60000, 1000); }, 1999 + 750, (1999 + 750) * 3},
      {"last move of a period",
       [&] {
         clock.set_level(40, 300000, 0);
         clock.moves_remaining = 1;
       },
       299970 * 3 / 4,
       299970 * 3 / 4},
      {"a clock of 10 ms",
       [&] {
         clock.set_level(0, 60000, 0);
         clock.set_time_remaining(10);
       },
       0,
       0},
      {"an increment never lends what the clock lacks",
       [&] {
         clock.set_level(0, 60000, 2000);
         clock.set_time_remaining(1000);
       },
       970 * 40 / 100,
       970 * 40 / 100},
      // A clock without a control is played as sudden death.
      {"clock only", [&] { clock.set_time_remaining(60000); }, 1999, 5997},
      // A tenth of a fixed time, at most 100 ms, is kept back for sending the move.
      {"fixed time", [&] { clock.set_fixed_time(1000); }, -1, 900},
      {"long fixed time", [&] { clock.set_fixed_time(60000); }, -1, 59900},
      {"fixed time 0", [&] { clock.set_fixed_time(0); }, -1, 0},
      {"nothing set", [] {}, -1, DEFAULT_MOVE_TIME_MS - 100},
      {"depth alone", [&] { clock.set_fixed_depth(6); }, -1, -1},
      {"nodes alone", [&] { se.controls.node_limit = 5000; }, -1, -1},
      {"analysis", [&] { se.controls.infinite = true; }, -1, -1},
  };
  const uint64 start = 1000000;
  for (const Case &c : cases) {
    se.reset();
    clock = Clock_Settings();
    c.set();
    // The search limits of the cases that set no clock, over those of the clock.
    const Search_Controls extra = se.controls;
    se.controls = clock.limits();
    se.controls.node_limit = extra.node_limit;
    se.controls.infinite = extra.infinite;
    se.allot_time(start);
    const int64 soft =
        se.controls.soft_deadline == 0 ? -1 : int64(se.controls.soft_deadline - start);
    const int64 hard = se.controls.deadline == 0 ? -1 : int64(se.controls.deadline - start);
    EXPECT_EQ(soft, c.soft) << c.name;
    EXPECT_EQ(hard, c.hard) << c.name;
  }
  clock = Clock_Settings();
  clock.set_level(40, 300000, 0);
  EXPECT_EQ(clock.limits().time_remaining, 300000);
  EXPECT_EQ(clock.limits().moves_remaining, 40);
}

TEST_F(Search_Test, AnIterationBegunOnlyWhenItIsExpectedToEndInTime) {
  // The next iteration is foreseen as the last one's time times the ratio of
  // the last two (3 when they are too short to tell, within 1.5 and 8).
  struct Case {
    int64 left_ms;  // to the deadline
    uint64 last_ms, before_last_ms;
    bool fixed_time;  // only the first root move has to fit
    bool begun;
  };
  // In seconds' worth of milliseconds, so that the test's own time does not count.
  const Case cases[] = {
      {100000, 10000, 5000, false, true},  // 20 s expected
      {15000, 10000, 5000, false, false},
      {35000, 10000, 2, false, true},  // too short to time: 30 s
      {25000, 10000, 2, false, false},
      {90000, 10000, 500, false, true},    // ratio 20 kept at 8: 80 s
      {50000, 10000, 10000, false, true},  // ratio 1 raised to 1.5: 15 s
      {15000, 10000, 5000, true, true},    // half of 20 s
      {9000, 10000, 5000, true, false},
  };

  for (const Case &c : cases) {
    se.reset();
    if (c.fixed_time) se.controls.fixed_time = 60000;
    se.controls.deadline = now_ms() + static_cast<uint64>(c.left_ms);
    se.controls.soft_deadline = 0;
    EXPECT_EQ(se.next_iteration_fits(c.last_ms, c.before_last_ms), c.begun)
        << c.left_ms << " " << c.last_ms << " " << c.before_last_ms << " " << c.fixed_time;
  }
  // Past the soft deadline nothing new begins.
  se.reset();
  se.controls.deadline = now_ms() + 100000;
  se.controls.soft_deadline = now_ms() - 1;
  EXPECT_FALSE(se.next_iteration_fits(1, 1));
}

TEST_F(Search_Test, NoTimeStillGivesALegalMoveAndTheDeadlineBindsTheFirstIteration) {
  const char *positions[] = {
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      // Captures without end for a capture search that ignored the clock.
      "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",
  };
  for (const char *f : positions) {
    for (int clock_ms : {0, 10}) {
      se.reset();
      clock = Clock_Settings();
      clock.set_level(0, 60000, 0);
      clock.set_time_remaining(clock_ms);
      se.controls = clock.limits();
      Board p = fen(f);
      Move m;
      {
        Capture_Thinking cap(se);
        m = se.choose_move(p, 99);
      }
      EXPECT_TRUE(is_legal(fen(f), m)) << f;
      EXPECT_TRUE(se.interrupt_search) << f;
      // Stopped within the first few polls, whatever the machine's speed.
      EXPECT_LT(se.nodes(), 1000000u) << f;
    }
  }
}

TEST_F(Search_Test, DepthLimits) {
  struct Case {
    int fixed_depth;
    long depth;
    size_t iterations;
  };
  const Case cases[] = {{4, 99, 4}, {0, 3, 3}, {-5, 2, 2}, {6, 2, 2}, {-1, 0, 1}};
  for (const Case &c : cases) {
    se.reset();
    se.controls.fixed_time = 1 << 20;
    se.controls.fixed_depth = c.fixed_depth;
    Board b = fen(START);
    std::string out;
    {
      Capture_Thinking cap(se);
      EXPECT_TRUE(is_legal(b, se.choose_move(b, c.depth)));
      out = cap.str();
    }
    EXPECT_EQ(thinking_lines(out).size(), c.iterations) << c.fixed_depth << " " << c.depth;
  }
}

TEST_F(Search_Test, PositionsWithoutLegalMoves) {
  for (const char *f : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "k7/8/1Q6/8/8/8/8/7K b - - 0 1"}) {
    se.reset();
    Board b = fen(f);
    std::string out;
    Move m;
    {
      Capture_Thinking cap(se);
      m = se.choose_move(b, 5);
      out = cap.str();
    }
    // No search and no thinking: the session says why there is no move.
    EXPECT_EQ(m, NULL_MOVE) << f;
    EXPECT_EQ(out, "") << f;
  }
}

TEST_F(Search_Test, RootOnTheGameLineOrPastTheFiftyMoveLimit) {
  struct Case {
    const char *name;
    const char *fen;
    int pushes;  // times the position already stands in the game's record
  };
  const Case cases[] = {
      {"twice in the record",
       "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
       2},
      {"clock 120", "4k3/8/8/8/8/8/4r3/3QK3 w - - 120 90", 0},
  };
  for (const Case &c : cases) {
    se.reset();
    fixed_depth(4);
    Board b = fen(c.fen);
    for (int i = 0; i < c.pushes; i++) se.rt_push(b);
    std::string out;
    Move m;
    {
      Capture_Thinking cap(se);
      m = se.choose_move(b, 99);
      out = cap.str();
    }
    // The root itself is searched: every iteration shows a variation.
    EXPECT_TRUE(is_legal(b, m)) << c.name;
    EXPECT_EQ(thinking_lines(out).size(), 4u) << c.name << "\n" << out;
    EXPECT_EQ(se.rep_count(b), c.pushes) << c.name;
    EXPECT_EQ(se.rep_table.size(), c.pushes > 0 ? 1u : 0u) << c.name;
  }
}

// ---------------------------------------------------------------- thinking output

TEST_F(Search_Test, ThreadsStartedJustBeforeASearchJoinIt) {
  // A helper whose thread begins to run only after the search has started
  // must still take part in it (and let it end): the search waits for it.
  const Board b = fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  for (int round = 0; round < 50; round++) {
    ASSERT_TRUE(engine.classic_threads.set_count(se, 2 + round % 3));
    fixed_depth(2);
    Board p = b;
    EXPECT_TRUE(is_legal(b, se.choose_move(p, 99)));
    ASSERT_TRUE(engine.classic_threads.set_count(se, 1));
  }
  EXPECT_EQ(se.helpers, nullptr);
}

TEST_F(Search_Test, ParallelSearchToADepthPlaysTheLineOfADeepEnoughThread) {
  // Whichever thread ends the search, the move played is the first of the
  // last line shown, that line is at least the depth asked for, and it was
  // found in this position, not the one searched before.
  const char *const positions[] = {
      "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
      "8/5k2/8/3K4/8/8/6P1/8 b - - 0 50",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      // A mate in one, which no deeper line may replace.
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
  };
  se.reset();
  ASSERT_TRUE(engine.classic_threads.set_count(se, 4));
  for (int round = 0; round < 8; round++) {
    const int depth = 3 + round % 3;
    fixed_depth(depth);
    Board b = fen(positions[round % 4]);
    const Board before = b;
    std::string out;
    Move m;
    {
      Capture_Thinking cap(se);
      m = se.choose_move(b, 99);
      out = cap.str();
    }
    ASSERT_TRUE(is_legal(before, m)) << out;
    // Every node that marked its position as being searched has cleared it.
    EXPECT_EQ(engine.classic_threads.busy_positions().marked(), 0u);
    const std::vector<std::string> lines = thinking_lines(out);
    ASSERT_FALSE(lines.empty()) << out;
    std::istringstream last(lines.back());
    int shown_depth = 0;
    std::string eval, time, nodes, qnodes, first;
    last >> shown_depth >> eval;
    if (eval.find("Mate") != std::string::npos) last >> eval;  // "+Mate 3"
    last >> time >> nodes >> qnodes >> first;
    EXPECT_EQ(first, before.to_san(m)) << out;
    if (round % 4 != 3) {
      EXPECT_GE(shown_depth, depth) << out;
    } else {  // the mate ends the search at once
      Board after = before;
      after.apply(m);
      EXPECT_TRUE(after.child_count() == 0 && after.in_check(after.to_move())) << out;
    }
  }
  ASSERT_TRUE(engine.classic_threads.set_count(se, 1));
}

TEST_F(Search_Test, ThinkingLines) {
  const Board b = fen(START);
  Board after_e4 = b;
  after_e4.apply(find_move(b, "e2e4"));
  Classic_Line l;
  l.pv.set(find_move(b, "e2e4"), Move_Vector(find_move(after_e4, "e7e5")));
  l.search_nodes = 1234;
  l.qsearch_nodes = 56789;
  l.nodes = 58023;
  l.elapsed_ms = l.iteration_ms = 2500;
  struct Case {
    Protocol protocol;
    int depth;
    Score s;
    const char *line;
  };
  const Case cases[] = {
      {NATIVE, 3, 74, "  3      74    2.50     1234    56789   e4 e5 \n"},
      {NATIVE, 12, -5, " 12      -5    2.50     1234    56789   e4 e5 \n"},
      {NATIVE, 5, MATE - 3, "  5 +Mate 3    2.50     1234    56789   e4 e5 \n"},
      // xboard: centipawns, or 100000 + N for a mate in N moves; centiseconds
      // and nodes since the search began.
      {XBOARD, 3, 74, "3 74 250 58023 e4 e5\n"},
      {XBOARD, 7, -(MATE - 2), "7 -100001 250 58023 e4 e5\n"},
      {XBOARD, 9, MATE - 11, "9 100006 250 58023 e4 e5\n"},
      {XBOARD, 9, MATE - 1, "9 100001 250 58023 e4 e5\n"},
      // UCI: mates in moves, the variation in coordinates.
      {UCI,
       3,
       74,
       "info depth 3 seldepth 3 score cp 74 nodes 58023 nps 23209 time 2500 pv e2e4 e7e5\n"},
      {UCI,
       7,
       -(MATE - 2),
       "info depth 7 seldepth 7 score mate -1 nodes 58023 nps 23209 time 2500 pv e2e4 e7e5\n"},
  };
  for (const Case &c : cases) {
    Classic_Thinking thinking;
    l.depth = c.depth;
    l.score = c.s;
    EXPECT_EQ(thinking.line(c.protocol, b, l), c.line);
  }
  // The deepest ply reached, when beyond the iteration's depth.
  l.depth = 3;
  l.score = 10;
  l.seldepth = 9;
  l.elapsed_ms = 0;
  Classic_Thinking thinking;
  EXPECT_EQ(thinking.line(UCI, b, l),
            "info depth 3 seldepth 9 score cp 10 nodes 58023 nps 0 time 0 pv e2e4 e7e5\n");

  struct Header {
    Protocol protocol;
    const char *fen;
    const char *text;
  };
  const Header headers[] = {
      {NATIVE, START, "w:1:0\nPly    Eval    Time    Nodes   QNodes   Principal Variation\n"},
      // Under a protocol, nothing but its own lines.
      {XBOARD, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", ""},
      {UCI, START, ""},
      {NATIVE,
       "4k3/8/8/8/8/8/8/3QK3 b - - 17 42",
       "b:42:17\nPly    Eval    Time    Nodes   QNodes   Principal Variation\n"},
  };
  for (const Header &h : headers) {
    std::string text;
    const Classic_Callbacks c =
        thinking.callbacks(h.protocol, [&](const std::string &t) { text += t; });
    if (c.begin) c.begin(fen(h.fen));
    EXPECT_EQ(text, h.text);
    // A summary under the native protocol alone.
    EXPECT_EQ(static_cast<bool>(c.end), h.protocol == NATIVE);
  }
}

TEST_F(Search_Test, StatisticsSummary) {
  const uint64 hist[10] = {1, 1, 2, 0, 0, 0, 0, 0, 0, 0};
  std::copy(hist, hist + 10, se.stats.hist_pv);
  se.stats.asp_hits = 7;
  se.stats.null_count = 1;
  se.stats.ext_count = 2;
  se.stats.razor_count = 3;
  se.stats.futility_count = 4;
  se.stats.ext_futility_count = 5;
  se.stats.lmr_count = 6;
  const Classic_Summary summary{se.stats, {1, 3, 4, 1}, {3, 1, 8, 2}};
  // The rates show in the number format the text before them left: the
  // default one before any line, two decimals after a line of the table.
  Classic_Thinking thinking;
  EXPECT_EQ(thinking.summary(summary),
            "\npv hist: 25% 25% 50% 0% 0% 0% 0% 0% 0% 0% \n"
            "qpv hist: 0% 0% 0% 0% 0% 0% 0% 0% 0% 0% \n"
            "tt hit rate 25%, coll rate 25%, ph hit 75%, ph coll 25%, asp: 7\n"
            "null: 1, ext: 2 rzr: 3, fut: 4, xft: 5, lmr: 6? knps.\n");
  se.stats.calls_for_depth[1] = 600;
  se.stats.calls_for_depth[MAX_DEPTH] = 400;
  se.stats.time_for_depth[2] = 4;
  Classic_Line l;
  l.depth = 1;
  thinking.line(NATIVE, fen(START), l);
  EXPECT_EQ(thinking.summary(summary),
            "\npv hist: 25.00% 25.00% 50.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% \n"
            "qpv hist: 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% \n"
            "tt hit rate 25.00%, coll rate 25.00%, ph hit 75.00%, ph coll 25.00%, asp: 7\n"
            "null: 1, ext: 2 rzr: 3, fut: 4, xft: 5, lmr: 6\n250.00 knps.\n");
}

TEST_F(Search_Test, BenchmarkOutputFromTheStartPosition) {
  fixed_depth(3);
  Board b = fen(START);
  std::string out;
  {
    Capture_Thinking cap(se);
    se.choose_move(b, 3);
    out = cap.str();
  }
  std::istringstream in(out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // The speed goes on a line of its own unless no time was measured at all.
  ASSERT_TRUE(lines.size() == 11u || lines.size() == 10u) << out;
  EXPECT_EQ(lines[0], "w:1:0");
  EXPECT_EQ(lines[1], "Ply    Eval    Time    Nodes   QNodes   Principal Variation");
  for (int i = 1; i <= 3; i++) {
    const std::string &l = lines[1 + i];
    ASSERT_GT(l.size(), 40u) << l;
    EXPECT_EQ(l.substr(0, 3), "  " + std::to_string(i));
    EXPECT_EQ(l.substr(37, 3), "   ") << l;
    EXPECT_NE(l[40], ' ') << l;
  }
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6].substr(0, 9), "pv hist: ");
  EXPECT_EQ(lines[7].substr(0, 10), "qpv hist: ");
  EXPECT_EQ(lines[8].substr(0, 12), "tt hit rate ");
  EXPECT_EQ(lines[9].substr(0, 6), "null: ");
  const std::string &last = lines.back();
  if (lines.size() == 10u)
    EXPECT_EQ(last.substr(last.size() - 7), "? knps.") << out;
  else
    EXPECT_EQ(last.substr(last.size() - 6), " knps.") << out;
}

}  // namespace
