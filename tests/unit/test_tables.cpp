// The square tables built at start-up: slider and leaper attack tables, line
// geometry, pawn-structure masks and Zobrist keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "chess/board.h"

namespace {

bitboard squares(std::initializer_list<int> list) {
  bitboard b = 0;
  for (int s : list) b |= 1ULL << s;
  return b;
}

bitboard bit(int p) { return 1ULL << p; }

const int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BISHOP_DIRS[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

bitboard ray_walk(bitboard occupied, int s, const int (*dirs)[2]) {
  bitboard a = 0;
  for (int i = 0; i < 4; i++) {
    int f = (s & 7) + dirs[i][0], r = (s >> 3) + dirs[i][1];
    for (; Board::in_bounds(r, f); f += dirs[i][0], r += dirs[i][1]) {
      a |= bit(r * 8 + f);
      if (occupied & bit(r * 8 + f)) break;
    }
  }
  return a;
}

// Every pattern of pieces on a slider's own lines, with pieces elsewhere or
// none, against a plain walk along the rays: a magic number that sends two
// patterns of different attack sets to one entry fails here.
TEST(SliderTables, LookupsMatchRayWalksForEveryBlockerPattern) {
  std::mt19937_64 rng(20240611);
  for (int s = 0; s < 64; s++) {
    SCOPED_TRACE(s);
    struct Slider {
      const int (*dirs)[2];
      bitboard (*attacks)(bitboard, coord);
    };
    const Slider sliders[] = {{ROOK_DIRS, rook_attacks_in}, {BISHOP_DIRS, bishop_attacks_in}};
    for (const Slider &slider : sliders) {
      const bitboard lines = ray_walk(0, s, slider.dirs);
      bitboard o = 0;
      do {
        // Pieces off the lines never change the answer, nor the slider's own square.
        const bitboard elsewhere = rng() & rng() & ~lines;
        ASSERT_EQ(slider.attacks(o | elsewhere, s), ray_walk(o, s, slider.dirs)) << "occ " << o;
        ASSERT_EQ(slider.attacks(o | bit(s), s), ray_walk(o, s, slider.dirs)) << "occ " << o;
        o = (o - lines) & lines;
      } while (o);
    }
  }
}

// The board's lookups read its own occupancy, kept by placing the pieces.
TEST(SliderTables, BoardLookupsMatchRayWalksOnRandomOccupancies) {
  std::mt19937_64 rng(20240611);
  for (int trial = 0; trial < 300; trial++) {
    // Sparse and dense sets alike.
    bitboard occ = rng() & rng();
    if (trial % 3 == 1) occ = rng();
    if (trial % 3 == 2) occ |= rng() | rng();
    Board b;
    Board::common_init(b);
    for (bitboard o = occ; o; o = clear_lsb(o)) b.set_piece(PAWN, WHITE, bit_idx(o));
    for (int s = 0; s < 64; s++) {
      ASSERT_EQ(b.rook_attacks(s), ray_walk(occ, s, ROOK_DIRS)) << "square " << s << " occ " << occ;
      ASSERT_EQ(b.bishop_attacks(s), ray_walk(occ, s, BISHOP_DIRS))
          << "square " << s << " occ " << occ;
    }
  }
}

// Squares between and lines through two squares, against ray walks: between
// a and b lies what a slider on each, the other square alone standing,
// reaches in common; the line is what both reach on an empty board, and the
// two squares.
TEST(LineTables, BetweenAndLinesMatchRayWalks) {
  for (int a = 0; a < 64; a++) {
    ASSERT_EQ(LINES.rook_rays[a], ray_walk(0, a, ROOK_DIRS)) << "square " << a;
    ASSERT_EQ(LINES.bishop_rays[a], ray_walk(0, a, BISHOP_DIRS)) << "square " << a;
    for (int b = 0; b < 64; b++) {
      bitboard between = 0, line = 0;
      for (const auto *dirs : {ROOK_DIRS, BISHOP_DIRS}) {
        if (a == b || !(ray_walk(0, a, dirs) & bit(b))) continue;
        between = ray_walk(bit(b), a, dirs) & ray_walk(bit(a), b, dirs);
        line = (ray_walk(0, a, dirs) & ray_walk(0, b, dirs)) | bit(a) | bit(b);
      }
      ASSERT_EQ(LINES.between[a][b], between) << "squares " << a << " " << b;
      ASSERT_EQ(LINES.line[a][b], line) << "squares " << a << " " << b;
    }
  }
  EXPECT_EQ(LINES.between[A1][H8], squares({B2, C3, D4, E5, F6, G7}));
  EXPECT_EQ(LINES.between[E1][E2], 0u);
  EXPECT_EQ(LINES.line[E1][E2], Board::file_mask(4));
  EXPECT_EQ(LINES.line[B1][C3], 0u);
}

TEST(LeaperTables, KnightAndKing) {
  struct Case {
    const char *table;
    const bitboard *tbl;
    int square;
    bitboard expected;
  };
  const Case cases[] = {
      {"knight", Board::KNIGHT_ATTACKS_TBL, A1, squares({B3, C2})},
      {"knight", Board::KNIGHT_ATTACKS_TBL, H8, squares({G6, F7})},
      {"knight", Board::KNIGHT_ATTACKS_TBL, B1, squares({A3, C3, D2})},
      {"knight", Board::KNIGHT_ATTACKS_TBL, H4, squares({G2, F3, F5, G6})},
      {"knight", Board::KNIGHT_ATTACKS_TBL, E4, squares({D2, F2, C3, G3, C5, G5, D6, F6})},
      {"king", Board::KING_ATTACKS_TBL, A1, squares({A2, B1, B2})},
      {"king", Board::KING_ATTACKS_TBL, H8, squares({G8, G7, H7})},
      {"king", Board::KING_ATTACKS_TBL, A5, squares({A4, B4, B5, B6, A6})},
      {"king", Board::KING_ATTACKS_TBL, E4, squares({D3, E3, F3, D4, F4, D5, E5, F5})},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.tbl[c.square], c.expected) << c.table << " square " << c.square;

  // No move wraps round an edge: the board has 336 knight and 420 king moves.
  int knight_moves = 0, king_moves = 0;
  for (int s = 0; s < 64; s++) {
    knight_moves += pop_count(Board::KNIGHT_ATTACKS_TBL[s]);
    king_moves += pop_count(Board::KING_ATTACKS_TBL[s]);
  }
  EXPECT_EQ(knight_moves, 336);
  EXPECT_EQ(king_moves, 420);
}

TEST(PawnMasks, SpansFrontsAndAdjacentFiles) {
  const bitboard file_b = Board::file_mask(B), file_c = Board::file_mask(C);
  const bitboard file_d = Board::file_mask(D), file_e = Board::file_mask(E);
  const bitboard file_f = Board::file_mask(F);
  const bitboard ranks_3_to_8 = ~0ULL << 16;
  struct Case {
    const char *name;
    bitboard actual, expected;
  };
  const Case cases[] = {
      {"span white e2", Board::pawn_attack_spans[WHITE][E2], (file_d | file_f) & ranks_3_to_8},
      {"span black a7",
       Board::pawn_attack_spans[BLACK][A7],
       file_b & ~Board::rank_mask(6) & ~Board::rank_mask(7)},
      {"span white h8", Board::pawn_attack_spans[WHITE][H8], 0},
      {"span black h1", Board::pawn_attack_spans[BLACK][H1], 0},
      {"span white a6", Board::pawn_attack_spans[WHITE][A6], squares({B7, B8})},
      {"front black a1", Board::in_front_of[BLACK][A1], 0},
      {"front white h8", Board::in_front_of[WHITE][H8], 0},
      {"front white a1", Board::in_front_of[WHITE][A1], ~0ULL << 8},
      {"front black d3", Board::in_front_of[BLACK][D3], 0xFFFFULL},
      {"adjacent a5", Board::adjacent_files[A5], file_b},
      {"adjacent d1", Board::adjacent_files[D1], file_c | file_e},
      {"adjacent h3", Board::adjacent_files[H3], Board::file_mask(G)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(ZobristKeys, DistinctAndNoEnPassantKeyForNone) {
  EXPECT_EQ(Board::zobrist_enpassant_keys[0], 0u);
  std::set<hash_t> keys(Board::zobrist_piece_keys, Board::zobrist_piece_keys + 768);
  keys.insert(Board::zobrist_enpassant_keys + 1, Board::zobrist_enpassant_keys + 64);
  keys.insert({Board::zobrist_key_white_to_move,
               Board::zobrist_w_castle_q_key,
               Board::zobrist_w_castle_k_key,
               Board::zobrist_b_castle_q_key,
               Board::zobrist_b_castle_k_key});
  EXPECT_EQ(keys.size(), 768u + 63u + 5u);
  EXPECT_EQ(keys.count(0), 0u);
}

}  // namespace
