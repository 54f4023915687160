// The square tables built at start-up: rotated orders, diagonal geometry,
// slider and leaper attack tables, pawn-structure masks and Zobrist keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "board.h"

namespace {

bitboard squares(std::initializer_list<int> list) {
  bitboard b = 0;
  for (int s : list) b |= 1ULL << s;
  return b;
}

bitboard bit(int p) { return 1ULL << p; }

// Bit position where the line with index `line` (0..14, lengths 1..8..1) starts.
int line_start(int line) {
  return line <= 7 ? line * (line + 1) / 2 : 64 - (15 - line) * (16 - line) / 2;
}

// Every rotated table against positions derived from board coordinates alone:
// anti-diagonals (rank + file = d) start on file a or rank 8 and step toward h1;
// diagonals (file - rank = e) start on rank 8 or file h and step toward a1.
TEST(RotationMaps, EveryOrderFollowsTheBoardGeometry) {
  for (int s = 0; s < 64; s++) {
    SCOPED_TRACE(s);
    const int f = s & 7, r = s >> 3;
    EXPECT_EQ(Board::masks_0[s], bit(s));
    EXPECT_EQ(Board::masks_90[s], bit(f * 8 + 7 - r));

    const int d = r + f;
    const int place45 = f - (d > 7 ? d - 7 : 0);
    const int width45 = d < 8 ? d + 1 : 15 - d;
    EXPECT_EQ(Board::diag_shifts_45[s], line_start(d));
    EXPECT_EQ(Board::diag_bitpos_45[s], place45);
    EXPECT_EQ(Board::diag_widths_45[s], width45);
    EXPECT_EQ(Board::masks_45[s], bit(line_start(d) + place45));

    const int e = f - r;
    const int place135 = (e <= 0 ? 7 : 7 - e) - r;
    const int width135 = 8 - std::abs(e);
    EXPECT_EQ(Board::diag_shifts_135[s], line_start(e + 7));
    EXPECT_EQ(Board::diag_bitpos_135[s], place135);
    EXPECT_EQ(Board::diag_widths_135[s], width135);
    EXPECT_EQ(Board::masks_135[s], bit(line_start(e + 7) + place135));

    EXPECT_EQ(Board::rot_45[bit_idx(Board::masks_45[s])], s);
    EXPECT_EQ(Board::rot_90[bit_idx(Board::masks_90[s])], s);
    EXPECT_EQ(Board::rot_135[bit_idx(Board::masks_135[s])], s);
  }
}

TEST(SliderTables, EntriesWithBlockers) {
  struct Case {
    const char *table;
    const bitboard *tbl;
    int square;
    int occupancy;
    bitboard expected;
  };
  const Case cases[] = {
      {"rank", Board::RANK_ATTACKS_TBL, D4, (1 << 1) | (1 << 6), squares({B4, C4, E4, F4, G4})},
      {"rank", Board::RANK_ATTACKS_TBL, D4, 0, squares({A4, B4, C4, E4, F4, G4, H4})},
      // The square's own bit is never looked at.
      {"rank", Board::RANK_ATTACKS_TBL, A1, 0x01, squares({B1, C1, D1, E1, F1, G1, H1})},
      {"rank", Board::RANK_ATTACKS_TBL, H8, 0xFF, squares({G8})},
      {"file", Board::FILE_ATTACKS_TBL, A1, 0, squares({A2, A3, A4, A5, A6, A7, A8})},
      // File byte: bit 0 is the eighth rank, so bit 3 is rank 5 and bit 6 rank 2.
      {"file", Board::FILE_ATTACKS_TBL, E4, (1 << 3) | (1 << 6), squares({E5, E3, E2})},
      {"file", Board::FILE_ATTACKS_TBL, H8, 0xFF, squares({H7})},
      // a8-h1: e4 has place 4; blockers c6 (place 2) and g2 (place 6).
      {"45", Board::DIAG_45_ATTACKS_TBL, E4, 0, squares({A8, B7, C6, D5, F3, G2, H1})},
      {"45", Board::DIAG_45_ATTACKS_TBL, E4, (1 << 2) | (1 << 6), squares({C6, D5, F3, G2})},
      // Short line {a2 b1}: bits beyond its length are never examined.
      {"45", Board::DIAG_45_ATTACKS_TBL, A2, 0xFF, squares({B1})},
      {"45", Board::DIAG_45_ATTACKS_TBL, B1, 0xFC, squares({A2})},
      {"45", Board::DIAG_45_ATTACKS_TBL, H8, 0xFF, 0},
      // h7-b1: e4 has place 3; blockers g6 (place 1) and c2 (place 5).
      {"135", Board::DIAG_135_ATTACKS_TBL, E4, 0, squares({H7, G6, F5, D3, C2, B1})},
      {"135", Board::DIAG_135_ATTACKS_TBL, E4, (1 << 1) | (1 << 5), squares({G6, F5, D3, C2})},
      {"135", Board::DIAG_135_ATTACKS_TBL, A1, 0, squares({B2, C3, D4, E5, F6, G7, H8})},
      {"135", Board::DIAG_135_ATTACKS_TBL, G1, 0xFE, squares({H2})},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.tbl[c.square * 256 + c.occupancy], c.expected)
        << c.table << " square " << c.square << " occupancy " << c.occupancy;
}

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

// Occupancy extraction, rotated occupancies and the four tables together,
// against a plain walk along the rays.
TEST(SliderTables, LookupsMatchRayWalksOnRandomOccupancies) {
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
