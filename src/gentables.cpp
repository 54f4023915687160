// Builds every square table and the Zobrist keys once at start-up.
#include <cassert>

#include "board.h"
#include "util.h"

// Fills the lookup tables that turn a square and the occupancy of a line into attacked squares,
// along with the hash keys and pawn masks. precompute_tables builds them in order of need: the
// rotated square orders first, then the masks and diagonal geometry derived from them, then the
// diagonal attacks that read that geometry. The pointers stay null until it has run. LINES is
// separate and is filled by its own constructor.
bool Board::have_precomputed_tables = false;
coord *Board::rot_45 = nullptr;
coord *Board::rot_90 = nullptr;
coord *Board::rot_135 = nullptr;
bitboard *Board::masks_0 = nullptr;
bitboard *Board::masks_45 = nullptr;
bitboard *Board::masks_90 = nullptr;
bitboard *Board::masks_135 = nullptr;
byte *Board::diag_shifts_45 = nullptr;
byte *Board::diag_bitpos_45 = nullptr;
byte *Board::diag_widths_45 = nullptr;
byte *Board::diag_shifts_135 = nullptr;
byte *Board::diag_bitpos_135 = nullptr;
byte *Board::diag_widths_135 = nullptr;
bitboard *Board::RANK_ATTACKS_TBL = nullptr;
bitboard *Board::FILE_ATTACKS_TBL = nullptr;
bitboard *Board::DIAG_45_ATTACKS_TBL = nullptr;
bitboard *Board::DIAG_135_ATTACKS_TBL = nullptr;
bitboard *Board::KNIGHT_ATTACKS_TBL = nullptr;
bitboard *Board::KING_ATTACKS_TBL = nullptr;
bitboard *Board::pawn_attack_spans[2] = {nullptr, nullptr};
bitboard *Board::in_front_of[2] = {nullptr, nullptr};
bitboard *Board::adjacent_files = nullptr;

hash_t Board::zobrist_key_white_to_move = 0;
hash_t Board::zobrist_piece_keys[768];
hash_t Board::zobrist_enpassant_keys[64];
hash_t Board::zobrist_w_castle_q_key = 0;
hash_t Board::zobrist_w_castle_k_key = 0;
hash_t Board::zobrist_b_castle_q_key = 0;
hash_t Board::zobrist_b_castle_k_key = 0;

namespace {

// Each rotated order lists its lines one after another; these give, in bit
// position order, the squares of every line.
coord *init_rot_45() {
  coord *rot = new coord[64];
  int p = 0;
  // Runs down and to the right from the a-file, then from the top rank: a1; a2, b1; a3, b2, c1;
  // and so on. The first loop places 36 squares, up to the long diagonal from a8 to h1, and the
  // second the other 28.
  for (int start = 0; start <= 56; start += 8)
    for (int i = 0, sq = start; i <= start / 8; i++, sq -= 7) rot[p++] = sq;
  for (int start = 57; start <= 63; start++)
    for (int i = 0, sq = start; i < 8 - (start - 56); i++, sq -= 7) rot[p++] = sq;
  assert(p == 64);
  return rot;
}

coord *init_rot_90() {
  coord *rot = new coord[64];
  int p = 0;
  // Files follow one another from a to h, each read from rank 8 down, so bit 0 is a8 and bit 7 is
  // a1. init_file_attacks_tbl relies on this direction.
  for (int start = 56; start <= 63; start++)
    for (int sq = start; sq >= start - 56; sq -= 8) rot[p++] = sq;
  return rot;
}

coord *init_rot_135() {
  coord *rot = new coord[64];
  int p = 0;
  // Runs down and to the left, from the top rank and then from the h-file: a8; b8, a7; c8, b7, a6.
  // The long diagonal from h8 to a1 ends the first loop.
  for (int start = 56; start <= 63; start++)
    for (int i = 0, sq = start; i <= start - 56; i++, sq -= 9) rot[p++] = sq;
  for (int start = 55; start >= 7; start -= 8)
    for (int i = 0, sq = start; i <= (start >> 3); i++, sq -= 9) rot[p++] = sq;
  assert(p == 64);
  return rot;
}

bitboard *init_masks_0() {
  bitboard *m = new bitboard[64];
  for (int s = 0; s < 64; s++) m[s] = 1ULL << s;
  return m;
}

// Inverts rot: a square maps to its bit in the rotated occupancy. As rot_45[1] is a2 (8),
// masks_45[8] is 1 << 1.
bitboard *init_rotated_masks(const coord *rot) {
  bitboard *m = new bitboard[64];
  for (int p = 0; p < 64; p++) m[rot[p]] = 1ULL << p;
  return m;
}

// The diagonal geometry in bit position order is the same for both diagonal
// orders: lines of length 1, 2, ..., 8, 7, ..., 1.
enum Geometry { SHIFT, BITPOS, WIDTH };

// Gives, by square, one of three facts about its diagonal: the first bit, the square's place in
// it, or its length. For b2 in the 45 order, p is 4 on the line that starts at bit 3, so SHIFT is
// 3, BITPOS 1 and WIDTH 3. The caller owns the new array.
byte *init_diag_geometry(const coord *rot, Geometry what) {
  static byte unrotated[3][64];
  byte *rotated = new byte[64];
  int p = 0;
  for (int line = 0; line < 15; line++) {
    int width = line < 8 ? line + 1 : 15 - line;
    int start = p;
    for (int place = 0; place < width; place++, p++) {
      unrotated[SHIFT][p] = static_cast<byte>(start);
      unrotated[BITPOS][p] = static_cast<byte>(place);
      unrotated[WIDTH][p] = static_cast<byte>(width);
    }
  }
  for (int q = 0; q < 64; q++) rotated[rot[q]] = unrotated[what][q];
  return rotated;
}

bitboard *init_leaper_table(const int (*offsets)[2]) {
  bitboard *t = new bitboard[64];
  for (int s = 0; s < 64; s++) {
    int f = s & 7, r = s >> 3;
    t[s] = 0;
    for (int i = 0; i < 8; i++) {
      int nf = f + offsets[i][0], nr = r + offsets[i][1];
      // Testing rank and file apart drops steps that would wrap to the other edge. A knight on a1
      // keeps b3 (17) and c2 (10).
      if (Board::in_bounds(nr, nf)) t[s] |= 1ULL << (nr * 8 + nf);
    }
  }
  return t;
}

const int KNIGHT_OFFSETS[8][2] = {
    {2, 1}, {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2}, {1, -2}, {2, -1}};
const int KING_OFFSETS[8][2] = {
    {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// For every square s and every occupancy o of its rank (bit f for file f), the
// squares a rook on s attacks along the rank: each walk stops at the first
// occupied square, which it includes.
bitboard *init_rank_attacks_tbl() {
  bitboard *t = new bitboard[64 * 256];
  for (int s = 0; s < 64; s++)
    for (int o = 0; o < 256; o++) {
      bitboard a = 0;
      int f = s & 7;
      // The square's own bit is never read, so occupancies with and without it give the same set.
      // For a1 with d1 occupied the walks yield b1, c1 and d1, 0x0E.
      for (int nf = f - 1; nf >= 0; nf--) {
        a |= 1ULL << (s - f + nf);
        if (o & (1 << nf)) break;
      }
      for (int nf = f + 1; nf < 8; nf++) {
        a |= 1ULL << (s - f + nf);
        if (o & (1 << nf)) break;
      }
      t[s * 256 + o] = a;
    }
  return t;
}

// The same along the file, whose occupancy has bit 7 - r for rank r.
bitboard *init_file_attacks_tbl() {
  bitboard *t = new bitboard[64 * 256];
  for (int s = 0; s < 64; s++)
    for (int o = 0; o < 256; o++) {
      bitboard a = 0;
      for (int sq = s + 8; sq < 64; sq += 8) {
        a |= 1ULL << sq;
        // From a1, an occupied a3 is bit 5, and the upward walk ends after a2 and a3.
        if (o & (1 << (7 - (sq >> 3)))) break;
      }
      for (int sq = s - 8; sq >= 0; sq -= 8) {
        a |= 1ULL << sq;
        if (o & (1 << (7 - (sq >> 3)))) break;
      }
      t[s * 256 + o] = a;
    }
  return t;
}

// The same along a diagonal: step is the square difference between neighbours
// on it (7 or 9), bitpos a square's bit in its diagonal's occupancy and widths
// that diagonal's length.
bitboard *init_diag_attacks_tbl(const byte *bitpos, const byte *widths, int step) {
  bitboard *t = new bitboard[64 * 256];
  for (int s = 0; s < 64; s++)
    for (int o = 0; o < 256; o++) {
      bitboard a = 0;
      int place = bitpos[s], width = widths[s];
      // Places grow as squares fall, because the rotated orders list a diagonal by subtracting
      // step. From b2 with step 7, place 2 is c1 (2) and place 0 is a3 (16).
      for (int pl = place + 1, sq = s - step; pl < width; pl++, sq -= step) {
        a |= 1ULL << sq;
        if (o & (1 << pl)) break;
      }
      for (int pl = place - 1, sq = s + step; pl >= 0; pl--, sq += step) {
        a |= 1ULL << sq;
        if (o & (1 << pl)) break;
      }
      t[s * 256 + o] = a;
    }
  return t;
}

}  // namespace

const Line_Geometry LINES;

// Pairs of squares that share no line keep the zero of the initialisers, as does a square paired
// with itself.
Line_Geometry::Line_Geometry() : between(), line(), rook_rays(), bishop_rays() {
  // The order matters twice: opposite directions sit side by side, so d ^ 1 reverses d, and the
  // first four are the rook's, which the d < 4 test below uses.
  static const int DF[8] = {1, -1, 0, 0, 1, -1, 1, -1};
  static const int DR[8] = {0, 0, 1, -1, 1, -1, -1, 1};
  for (int a = 0; a < 64; a++) {
    for (int d = 0; d < 8; d++) {
      // Direction d and its opposite d ^ 1 make up one line.
      bitboard full = 1ULL << a;
      for (int e = d & ~1; e <= (d | 1); e++)
        for (int f = (a & 7) + DF[e], r = (a >> 3) + DR[e]; Board::in_bounds(r, f);
             f += DF[e], r += DR[e])
          full |= 1ULL << (r * 8 + f);
      bitboard passed = 0;
      for (int f = (a & 7) + DF[d], r = (a >> 3) + DR[d]; Board::in_bounds(r, f);
           f += DF[d], r += DR[d]) {
        int b = r * 8 + f;
        // Stored before b joins passed, so both ends are excluded. For a1 and d1 between is b1 and
        // c1, 0x06, while line is the whole first rank, 0xFF.
        between[a][b] = passed;
        line[a][b] = full;
        passed |= 1ULL << b;
      }
      (d < 4 ? rook_rays[a] : bishop_rays[a]) |= passed;
    }
  }
}

void Board::precompute_tables() {
  masks_0 = init_masks_0();
  rot_45 = init_rot_45();
  rot_90 = init_rot_90();
  rot_135 = init_rot_135();
  masks_45 = init_rotated_masks(rot_45);
  masks_90 = init_rotated_masks(rot_90);
  masks_135 = init_rotated_masks(rot_135);

  assert(Board::rot_45 != 0);
  diag_shifts_45 = init_diag_geometry(rot_45, SHIFT);
  diag_bitpos_45 = init_diag_geometry(rot_45, BITPOS);
  diag_widths_45 = init_diag_geometry(rot_45, WIDTH);
  assert(Board::rot_135 != 0);
  diag_shifts_135 = init_diag_geometry(rot_135, SHIFT);
  diag_bitpos_135 = init_diag_geometry(rot_135, BITPOS);
  diag_widths_135 = init_diag_geometry(rot_135, WIDTH);

  KNIGHT_ATTACKS_TBL = init_leaper_table(KNIGHT_OFFSETS);
  KING_ATTACKS_TBL = init_leaper_table(KING_OFFSETS);
  RANK_ATTACKS_TBL = init_rank_attacks_tbl();
  FILE_ATTACKS_TBL = init_file_attacks_tbl();
  // The step must match the order the geometry came from: 7 for rot_45, 9 for rot_135.
  DIAG_45_ATTACKS_TBL = init_diag_attacks_tbl(diag_bitpos_45, diag_widths_45, 7);
  DIAG_135_ATTACKS_TBL = init_diag_attacks_tbl(diag_bitpos_135, diag_widths_135, 9);

  zobrist_key_white_to_move = random64();
  for (int i = 0; i < 768; i++) zobrist_piece_keys[i] = random64();
  // Square 0 means no en passant, and a zero key leaves a hash unchanged when XORed in.
  zobrist_enpassant_keys[0] = 0;
  for (int i = 1; i < 64; i++) zobrist_enpassant_keys[i] = random64();
  zobrist_w_castle_q_key = random64();
  zobrist_w_castle_k_key = random64();
  zobrist_b_castle_q_key = random64();
  zobrist_b_castle_k_key = random64();

  for (int c = 0; c < 2; c++) {
    pawn_attack_spans[c] = new bitboard[64];
    in_front_of[c] = new bitboard[64];
  }
  adjacent_files = new bitboard[64];
  for (int s = 0; s < 64; s++) {
    int f = s & 7, r = s >> 3;
    // Edge files have a single neighbour: on the a-file this is the b-file alone.
    bitboard sides = (f > 0 ? file_mask(f - 1) : 0) | (f < 7 ? file_mask(f + 1) : 0);
    bitboard ahead_w = 0, ahead_b = 0;
    for (int nr = r + 1; nr < 8; nr++) ahead_w |= rank_mask(nr);
    for (int nr = r - 1; nr >= 0; nr--) ahead_b |= rank_mask(nr);
    // The squares a pawn could attack at some point of its advance: for White on e4, d5 to d8 and
    // f5 to f8.
    pawn_attack_spans[WHITE][s] = sides & ahead_w;
    pawn_attack_spans[BLACK][s] = sides & ahead_b;
    // Whole ranks ahead, not just the square's own file; empty for White on rank 8 and for Black
    // on rank 1.
    in_front_of[WHITE][s] = ahead_w;
    in_front_of[BLACK][s] = ahead_b;
    adjacent_files[s] = sides;
  }
  // Set last, so the flag is true only once the tables above are filled.
  have_precomputed_tables = true;
}
