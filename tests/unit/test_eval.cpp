// The static evaluation: exact scores of hand-worked positions, the pawn
// structure term, the pawn hash and the running sums the evaluation reads.
//
// In the comments below W-B lists White's value minus Black's for each term;
// the score is 10 + W-B with White to move and 10 - W-B with Black to move.
// King squares use the endgame table unless a side has more than three
// rooks, knights, bishops and queens together.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "eval/eval.h"
#include "eval/phash.h"

namespace {

enum Castled { NONE, WHITE_K, WHITE_K_BLACK_Q };

Board position(const std::string &fen, Castled castled = NONE) {
  Board b = Board::from_fen(fen, false);
  // Castling history cannot be written in FEN; set the bits as castling would.
  if (castled != NONE) b.flags.w_has_k_castled = 1;
  if (castled == WHITE_K_BLACK_Q) b.flags.b_has_q_castled = 1;
  return b;
}

Score score_of(const Board &b) {
  PHash pawns(1024);
  return Eval(b, pawns).score();
}

TEST(EvalScore, HandWorkedPositions) {
  struct Case {
    const char *name;
    const char *fen;
    Castled castled;
    Score expected;
  };
  const Case cases[] = {
      // Every term cancels; only the side to move's 10 is left.
      {"start, white", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", NONE, 10},
      {"start, black", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", NONE, 10},
      // After 1.e4. psq: pawn e2 -25 -> e4 +13 = 38. Mobility: Bf1 2 -> 6 squares
      // (+32), Qd1 5 -> 8 (+12): 44. Pawns, rooks, bishops, queens, kings cancel.
      // W-B = 82.
      {"1.e4, white", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", NONE, 92},
      {"1.e4, black", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", NONE, -72},

      // Not enough material to mate: 0 whatever else the terms say.
      {"K v K", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", NONE, 0},
      {"K v K, black", "8/8/8/4k3/8/8/8/4K3 b - - 0 1", NONE, 0},
      {"KN v K", "8/8/8/4k3/8/8/8/1N2K3 w - - 0 1", NONE, 0},
      {"KB v K", "8/8/8/4k3/8/8/8/4KB2 w - - 0 1", NONE, 0},
      {"K v KB", "8/8/8/4k3/8/3b4/8/4K3 b - - 0 1", NONE, 0},
      {"KN v KB", "8/3b4/8/4k3/8/8/8/1N2K3 w - - 0 1", NONE, 0},
      {"KN v KN", "1n6/8/8/4k3/8/8/8/1N2K3 b - - 0 1", NONE, 0},
      {"KB v KB", "2b5/8/8/4k3/8/8/8/4KB2 w - - 0 1", NONE, 0},

      // Enough material. Kings e1 30, e5 60 in all four: -30.
      // material 625, psq Nb1 -40 Bf1 -10, mobility Nb1 3x6 + Bf1 7x8 = 74.
      {"KBN v K", "8/8/8/4k3/8/8/8/1N2KB2 w - - 0 1", NONE, 629},
      // material 600, psq -80, mobility 2 x 3x6 = 36.
      {"KNN v K", "8/8/8/4k3/8/8/8/1N2K1N1 w - - 0 1", NONE, 536},
      // material 100, psq e2 -25, pawn e2 isolated -5 and passed +10.
      {"KP v K", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", NONE, 60},
      // material 500, mobility Ra1 (b1-e1, a2-a8) 11x4 = 44, rook on a file
      // without own pawns 40.
      {"KR v K", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", NONE, 564},

      // Three pieces each: endgame. Everything cancels (both bishop pairs,
      // mobility 130 each, psq -60 each) except the kings: g1 10, e8 30.
      {"3 v 3 pieces", "1nb1kb2/8/8/8/8/8/8/1NB2BK1 w - - 0 1", NONE, -10},
      // A fourth white piece, Nh3: opening. material 300, psq -30, mobility
      // 4x6 = 24, kings g1 40, e8 0.
      {"4 v 3 pieces", "1nb1kb2/8/8/8/8/7N/8/1NB2BK1 w - - 0 1", NONE, 344},
      // A fourth black piece, Nh6, instead: opening as well.
      {"3 v 4 pieces", "1nb1kb2/8/7n/8/8/8/8/1NB2BK1 w - - 0 1", NONE, -244},

      // Trapped bishops. Ba7 v pb6: material 225, psq Ba7 -10 pb6 1 = -11,
      // mobility Ba7 2x8 = 16, black b6 isolated and passed on the sixth
      // rank +5, trap -150. W-B = 75.
      {"white bishop a7 trapped by b6", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", NONE, 85},
      // Bb8 costs nothing: mobility 7x8 = 56. W-B = 265.
      {"white bishop b8, b6 pawn", "1B2k3/8/1p6/8/8/8/8/4K3 w - - 0 1", NONE, 275},
      // Ba3 v Pb4, Black to move: material -225, psq Pb4 3 Ba3 -10 = 13,
      // mobility -3x8 = -24, white b4 isolated and passed on the fourth rank
      // +20, Black's trap -75. W-B = -141.
      {"black bishop a3 trapped by b4", "4k3/8/8/8/1P6/b7/8/4K3 b - - 0 1", NONE, 151},

      // Castling. The position is a mirror image: every term cancels but the
      // castling bonus. Four pieces each: opening, kings g1 and g8 40 each.
      {"mirror, nobody castled", "rnb2rk1/8/8/8/8/8/8/RNB2RK1 w - - 0 1", NONE, 10},
      {"white castled king side", "rnb2rk1/8/8/8/8/8/8/RNB2RK1 w - - 0 1", WHITE_K, 75},
      {"and black queen side", "rnb2rk1/8/8/8/8/8/8/RNB2RK1 w - - 0 1", WHITE_K_BLACK_Q, 50},
      // Only White keeps a castling right: 10 for White alone.
      {"start, only K right", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K - 0 1", NONE, 20},
      {"start, only K right, black",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b K - 0 1",
       NONE,
       0},

      // Rook on the seventh of a file without own pawns, a black pawn on it:
      // material 400, psq pd5 13, mobility Rd7 10x4 = 40, black d5 isolated
      // and passed on the fifth rank +20, rook 40 + 50, kings e1 30, h8 0.
      {"rook on the seventh", "7k/3R4/8/3p4/8/8/8/4K3 w - - 0 1", NONE, 537},
      // Queens: material -100, psq Qd1 -5, Qd8 -5, pd7 -25 = 25, mobility
      // Qd1 17x4 - Qd8 12x4 = 20, black d7 isolated and passed +5, queen files
      // 20 (no own pawn) - 10 (one own pawn).
      {"queens on open and closed files", "3qk3/3p4/8/8/8/8/8/3QK3 w - - 0 1", NONE, -40},

      // Pawns c4 d2 v e5: material 100, psq c4 3 d2 -25 e5 13 = -35, pawn
      // structure 21 - (-5) = 26. W-B = 91.
      {"c4 d2 v e5, white", "4k3/8/8/4p3/2P5/8/3P4/4K3 w - - 0 1", NONE, 101},
      {"c4 d2 v e5, black", "4k3/8/8/4p3/2P5/8/3P4/4K3 b - - 0 1", NONE, -81},
  };
  for (const Case &c : cases) EXPECT_EQ(score_of(position(c.fen, c.castled)), c.expected) << c.name;
}

// Structures with their pawn terms for White and for Black.
TEST(EvalPawns, StructureTerms) {
  struct Case {
    const char *name;
    const char *fen;
    Score white, black;
  };
  const Case cases[] = {
      {"no pawns", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
      // isolated -5, passed on rank index 1 +10
      {"lone a2", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 5, 0},
      // isolated -5, passed on rank index 6 +175
      {"lone a7", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 170, 0},
      // isolated only: each blocks the other
      {"a2 v a7", "4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", -5, -5},
      // doubled only: a2 and a3 -5 each; nothing isolated or passed
      {"a2 a3 b2 v a7 b7", "4k3/pp6/8/8/8/P7/PP6/4K3 w - - 0 1", -10, 0},
      // isolated, doubled and passed on both: (-5 -5 +10) x 2
      {"e2 e3", "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", 0, 0},
      // isolated and doubled, not passed; e7 isolated
      {"e2 e3 v e7", "4k3/4p3/8/8/8/4P3/4P3/4K3 w - - 0 1", -20, -5},
      // d2 backward (d3 is in e5's span, c4 does not cover it) -4, c4 passed +25;
      // e5 isolated, not passed because of d2
      {"c4 d2 v e5", "4k3/8/8/4p3/2P5/8/3P4/4K3 w - - 0 1", 21, -5},
      // c2 covers d3, d2 covers c3: nobody is backward; c2 passed +10
      {"c2 d2 v e5", "4k3/8/8/4p3/8/8/2PP4/4K3 w - - 0 1", 10, -5},
      // the same seen from the other side
      {"c5 d7 v e4", "4k3/3p4/8/2p5/4P3/8/8/4K3 w - - 0 1", -5, 21},
      // backward alone: d2 -4; c5 and e4 isolated, not passed
      {"c3 d2 v c5 e4", "4k3/8/8/2p5/4p3/2P5/3P4/4K3 w - - 0 1", -4, -10},
      // pawns level with (d5) or behind (f4) on an adjacent file do not stop
      // e5: +75; f4 passed +75, d5 and f4 isolated -5 each
      {"e5 d4 v d5 f4", "4k3/8/8/3pP3/3P1p2/8/8/4K3 w - - 0 1", 75, 65},
  };
  for (const Case &c : cases) {
    const Board b = position(c.fen);
    PHash pawns(1024);
    EXPECT_EQ(Eval(b, pawns).eval_pawns(WHITE), c.white) << c.name << " white";
    EXPECT_EQ(Eval(b, pawns).eval_pawns(BLACK), c.black) << c.name << " black";
    // Asked again, in the other order: the cache keeps the colours apart.
    EXPECT_EQ(Eval(b, pawns).eval_pawns(BLACK), c.black) << c.name << " black, cached";
    EXPECT_EQ(Eval(b, pawns).eval_pawns(WHITE), c.white) << c.name << " white, cached";
  }
}

TEST(EvalPawns, AllAttackSpansAreTheUnionOfSingleSpans) {
  std::mt19937_64 rng(42);
  for (int trial = 0; trial < 200; trial++) {
    const bitboard pawns = trial == 0 ? 0 : rng() & rng() & rng();
    for (Color c : {WHITE, BLACK}) {
      bitboard expected = 0;
      for (bitboard p = pawns; p; p = clear_lsb(p))
        expected |= Board::pawn_attack_spans[c][bit_idx(p)];
      EXPECT_EQ(pawn_all_attack_spans(pawns, c), expected) << "pawns " << pawns << " colour " << c;
    }
  }
}

TEST(EvalTerms, KingAndPhase) {
  PHash pawns(64);
  Eval castled(position("rnb2rk1/8/8/8/8/8/8/RNB2RK1 w - - 0 1", WHITE_K), pawns);
  EXPECT_EQ(castled.get_phase(), OPENING);
  EXPECT_EQ(castled.eval_king(WHITE), 65 + 40);
  Eval start(Board::startpos(), pawns);
  EXPECT_EQ(start.eval_king(WHITE), 10);
  EXPECT_EQ(start.eval_rooks(WHITE), 40);
  EXPECT_EQ(start.eval_queens(BLACK), 10);
  EXPECT_EQ(start.eval_bishops(BLACK), 50);
  Eval endgame(position("1nb1kb2/8/8/8/8/8/8/1NB2BK1 w - - 0 1"), pawns);
  EXPECT_EQ(endgame.get_phase(), ENDGAME);
  EXPECT_EQ(endgame.eval_king(BLACK), 30);
  Eval kingless(position("8/8/8/8/8/8/8/R7 w - - 0 1"), pawns);
  EXPECT_EQ(kingless.eval_king(WHITE), 0);
}

TEST(EvalTerms, MaterialAndMoveGain) {
  const Board start = Board::startpos();
  EXPECT_EQ(start.material_balance(), 0);
  const Board up_a_knight = position("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(up_a_knight.material_balance(), 300);
  const Board up_a_knight_black =
      position("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(up_a_knight_black.material_balance(), -300);

  EXPECT_EQ(Eval::psq_value(start, Move(G1, F3, WHITE, KNIGHT, NULL_KIND, NULL_KIND, false)), 50);
  EXPECT_EQ(Eval::psq_value(start, Move(E2, E4, WHITE, PAWN, NULL_KIND, NULL_KIND, false)), 38);
  EXPECT_EQ(Eval::psq_value(start, Move(E1, E2, WHITE, KING, NULL_KIND, NULL_KIND, false)), 0);
  const Board black_to_move =
      position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(
      Eval::psq_value(black_to_move, Move(B8, C6, BLACK, KNIGHT, NULL_KIND, NULL_KIND, false)),
      10 - (-40));
}

// ---------------------------------------------------------------- pawn hash

struct Counters {
  uint64 hits, misses, writes, collisions;
};

Counters counters(const PHash &t) { return {t.hits, t.misses, t.writes, t.collisions}; }

TEST(PawnHash, CountersPerCall) {
  // A table of the engine's size, empty: the first call is uncached.
  PHash pawns(MAIN_PAWN_ENTRIES);
  // b4 c2 v d5: White 21 (c2 backward, b4 passed), Black -5.
  const Board b = position("4k3/8/8/3p4/1P6/8/2P5/4K3 w - - 0 1");
  struct Call {
    const char *name;
    Color c;
    Score expected;
    bool hit;
  };
  const Call calls[] = {
      {"white, uncached", WHITE, 21, false},
      {"white again", WHITE, 21, true},
      {"black, same pawns", BLACK, -5, false},
      {"black again", BLACK, -5, true},
      {"white once more", WHITE, 21, true},
  };
  for (const Call &call : calls) {
    const Counters before = counters(pawns);
    EXPECT_EQ(Eval(b, pawns).eval_pawns(call.c), call.expected) << call.name;
    const Counters after = counters(pawns);
    EXPECT_EQ(after.hits - before.hits, call.hit ? 1u : 0u) << call.name;
    EXPECT_EQ(after.misses - before.misses, call.hit ? 0u : 1u) << call.name;
    EXPECT_EQ(after.writes - before.writes, call.hit ? 0u : 1u) << call.name;
    EXPECT_LE(after.collisions - before.collisions, call.hit ? 0u : 1u) << call.name;
  }
}

TEST(PawnHash, TableSemantics) {
  PHash t(8);
  Score s = 99;
  EXPECT_TRUE(t.lookup(0, s)) << "key 0 matches a free slot";
  EXPECT_EQ(s, 0);
  EXPECT_FALSE(t.lookup(3, s));
  t.set(3, -7);
  EXPECT_TRUE(t.lookup(3, s));
  EXPECT_EQ(s, -7);
  t.set(3, 12);  // same key: no collision
  t.set(11, 5);  // same slot, other key: replaces it
  EXPECT_FALSE(t.lookup(3, s));
  EXPECT_TRUE(t.lookup(11, s));
  EXPECT_EQ(s, 5);
  EXPECT_EQ(t.writes, 3u);
  EXPECT_EQ(t.collisions, 1u);
  EXPECT_EQ(t.hits, 3u);
  EXPECT_EQ(t.misses, 2u);
}

// ---------------------------------------------------------------- running sums

// Along random legal games, the board's running sums equal sums recomputed
// from the piece sets.
TEST(EvalSums, RunningSumsAlongRandomGames) {
  const char *roots[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
  };
  const Kind kinds[] = {PAWN, ROOK, KNIGHT, BISHOP, QUEEN, KING};
  std::mt19937 rng(1234567);
  int plies = 0;
  for (const char *fen : roots) {
    for (int game = 0; game < 6; game++) {
      Board b = Board::from_fen(fen, false);
      for (int ply = 0; ply < 250; ply++) {
        const Move_Vector moves(b);
        std::vector<Board> children;
        for (int i = 0; i < moves.count; i++) {
          Board child = b;
          if (child.apply(moves.move[i])) children.push_back(child);
        }
        if (children.empty()) break;
        b = children[rng() % children.size()];
        plies++;

        ASSERT_EQ(Eval::sum_piece_squares(b), b.psquares[WHITE] - b.psquares[BLACK])
            << fen << " ply " << ply;
        Score material[2] = {0, 0};
        hash_t pawn_key = 0;
        for (Kind k : kinds)
          for (int c = 0; c < 2; c++)
            for (bitboard p = b.kind_to_board(k) & b.color_to_board(static_cast<Color>(c)); p;
                 p = clear_lsb(p)) {
              material[c] += Eval::eval_piece(k);
              if (k == PAWN)
                pawn_key ^= Board::get_zobrist_piece_key(static_cast<Color>(c), k, bit_idx(p));
            }
        ASSERT_EQ(b.material[WHITE], material[WHITE]) << fen << " ply " << ply;
        ASSERT_EQ(b.material[BLACK], material[BLACK]) << fen << " ply " << ply;
        ASSERT_EQ(b.phash, pawn_key) << fen << " ply " << ply;
        PHash pawns(64);
        const Eval e(b, pawns);
        ASSERT_EQ(e.piece_counts[WHITE][PAWN] + e.piece_counts[BLACK][PAWN], pop_count(b.pawns));
      }
    }
  }
  EXPECT_GT(plies, 3000);
}

}  // namespace
