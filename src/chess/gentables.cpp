// Builds every square table and the Zobrist keys once at start-up.
#include <algorithm>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <cassert>
#include <limits>

#include "base/util.h"
#include "chess/board.h"

bool Board::have_precomputed_tables = false;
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

bitboard *init_leaper_table(const int (*offsets)[2]) {
  bitboard *t = new bitboard[64];
  for (int s = 0; s < 64; s++) {
    int f = s & 7, r = s >> 3;
    t[s] = 0;
    for (int i = 0; i < 8; i++) {
      int nf = f + offsets[i][0], nr = r + offsets[i][1];
      if (Board::in_bounds(nr, nf)) t[s] |= 1ULL << (nr * 8 + nf);
    }
  }
  return t;
}

const int KNIGHT_OFFSETS[8][2] = {
    {2, 1}, {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2}, {1, -2}, {2, -1}};
const int KING_OFFSETS[8][2] = {
    {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// The squares a slider on s reaches along the directions dirs, each walk
// stopping at the first square of occupied, which it includes.
bitboard ray_walk(bitboard occupied, int s, const int (*dirs)[2]) {
  bitboard a = 0;
  for (int d = 0; d < 4; d++)
    for (int f = (s & 7) + dirs[d][0], r = (s >> 3) + dirs[d][1]; Board::in_bounds(r, f);
         f += dirs[d][0], r += dirs[d][1]) {
      a |= 1ULL << (r * 8 + f);
      if (occupied & (1ULL << (r * 8 + f))) break;
    }
  return a;
}

const int ROOK_DIRECTIONS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BISHOP_DIRECTIONS[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

// The entries of every square's run: 2^(squares in its mask) each, summed over
// the board.
const int ROOK_TABLE_SIZE = 102400;
const int BISHOP_TABLE_SIZE = 5248;
bitboard slider_table[ROOK_TABLE_SIZE + BISHOP_TABLE_SIZE];

// The magic numbers, as search_slider_magics finds them (bench/magic_search
// prints this table).
// clang-format off
const uint64 ROOK_MAGIC_NUMBERS[64] = {
    0x1080004008801020ULL, 0x0840092002C03000ULL, 0x1900200010400900ULL, 0x0880100008000480ULL,
    0x4200100420080200ULL, 0x8100020100080400ULL, 0x0200040110886200ULL, 0x0200008040220411ULL,
    0x0404800084400220ULL, 0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000A001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL, 0x0442000102105084ULL,
    0x9080010020804100ULL, 0x0040404000201009ULL, 0x0000808010002009ULL, 0x2200090021D00100ULL,
    0x0008008008040080ULL, 0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000A0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL, 0x1000100080080080ULL,
    0x0442000A00049020ULL, 0x2100040080020080ULL, 0x0800120400900148ULL, 0x0010040A00128541ULL,
    0x2800804000800030ULL, 0x1010002000400041ULL, 0x4000200011004100ULL, 0x0610008410800800ULL,
    0x0400802402800800ULL, 0xC100020080800400ULL, 0x0002000802000401ULL, 0x0182085882000401ULL,
    0x0220204000808000ULL, 0x2860100040024022ULL, 0x0001002004110040ULL, 0x99101042000A0020ULL,
    0x0004080004008080ULL, 0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040A00300ULL, 0x0801100280080480ULL,
    0x0242009008200600ULL, 0x1002000489500200ULL, 0x0040800200010080ULL, 0x0091800041000080ULL,
    0x0000209300488001ULL, 0x04C1002414824001ULL, 0x020020000B001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084C0007ULL, 0x0888221800813004ULL, 0x4000002840840112ULL,
};
const uint64 BISHOP_MAGIC_NUMBERS[64] = {
    0x10102002004A1420ULL, 0x8020040400584008ULL, 0x10510800811201C8ULL, 0x5204042080000088ULL,
    0x2204106880000002ULL, 0x1401042004000000ULL, 0x0400880410042004ULL, 0x0028208200A02020ULL,
    0x1500241990010E00ULL, 0x8001200182020A40ULL, 0x40004101030B0000ULL, 0x8002041042000100ULL,
    0x4010011041020038ULL, 0x0000010421044000ULL, 0x1500210808020A00ULL, 0x8000088400880520ULL,
    0x0405004010040100ULL, 0x1005823210040108ULL, 0x2708008102040011ULL, 0x4048200404009100ULL,
    0x0018104101400024ULL, 0x0003000601190101ULL, 0x8004803108491000ULL, 0x8014241200820800ULL,
    0x0006E080100C3040ULL, 0x0501044A11041800ULL, 0x9020300008004045ULL, 0x0894080000220040ULL,
    0x1001010083104000ULL, 0x5004030040900080ULL, 0x000400422C012400ULL, 0x0002128698404812ULL,
    0x1010108404900440ULL, 0x0928021182084100ULL, 0x2006080409020024ULL, 0x1010202020180080ULL,
    0xA010008200202200ULL, 0x2098015100019004ULL, 0x0002041440810811ULL, 0x802A02020000B098ULL,
    0x0009015090004060ULL, 0x4000821082081001ULL, 0x0100210040420800ULL, 0x0800004010488A00ULL,
    0x2000081104004040ULL, 0x4C8E029015000082ULL, 0x0420340322224842ULL, 0x1298260043400210ULL,
    0x0000822802400008ULL, 0x00008A0101600000ULL, 0x3040003412080021ULL, 0x3040290220884800ULL,
    0x4A1500401041004AULL, 0x8010200282020781ULL, 0x0020203142209091ULL, 0x0070300600902110ULL,
    0x0040808800B62048ULL, 0x0000810400C44420ULL, 0x00080400440C0441ULL, 0x8340080020840411ULL,
    0x0000000104208200ULL, 0x0000800810D00080ULL, 0x0400530411080200ULL, 0x4040702400932244ULL,
};
// clang-format on

// The squares that can block a slider on s: its rays, less the last square of
// each. The edges of the board a ray runs along block; only the edges across
// it are dropped.
bitboard blocker_mask(int s, const int (*dirs)[2]) {
  const bitboard edges = ((Board::rank_mask(0) | Board::rank_mask(7)) & ~Board::rank_mask(s >> 3)) |
                         ((FILE_A_MASK | FILE_H_MASK) & ~Board::file_mask(s & 7));
  return ray_walk(0, s, dirs) & ~edges;
}

// Every subset of mask, by the carry-rippler enumeration, with the attack set
// of a slider on s for each; returns how many there are.
int blocker_patterns(bitboard mask, int s, const int (*dirs)[2], bitboard *occupancy,
                     bitboard *attacks) {
  int n = 0;
  bitboard o = 0;
  do {
    occupancy[n] = o;
    attacks[n++] = ray_walk(o, s, dirs);
    o = (o - mask) & mask;
  } while (o);
  return n;
}

// Sets up the lookups of every square from its magic number, each square's run
// following the last in table; returns the number of entries used. An attack
// set is never empty, so an empty entry is a free one.
int init_slider_magics(Slider_Magic *magics, const int (*dirs)[2], const uint64 *numbers,
                       bitboard *table) {
  static bitboard occupancy[4096], reference[4096];
  int used = 0;
  for (int s = 0; s < 64; s++) {
    Slider_Magic &m = magics[s];
    m.mask = blocker_mask(s, dirs);
    m.magic = numbers[s];
    m.shift = static_cast<unsigned>(64 - pop_count(m.mask));
    bitboard *run = table + used;
    m.attacks = run;
    const int n = blocker_patterns(m.mask, s, dirs, occupancy, reference);
    std::fill(run, run + n, 0);
    for (int i = 0; i < n; i++) {
      bitboard &entry = run[m.index(occupancy[i])];
      assert(entry == 0 || entry == reference[i]);
      entry = reference[i];
    }
    used += n;
  }
  return used;
}

// A fixed sequence of trial numbers (xorshift64*).
struct Trial_Numbers {
  uint64 state = 0x9E3779B97F4A7C15ULL;
  uint64 next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  // Numbers with few bits set make good multipliers far more often.
  uint64 sparse() { return next() & next() & next(); }
};

}  // namespace

Slider_Magic ROOK_MAGICS[64], BISHOP_MAGICS[64];

void search_slider_magics(Kind slider, uint64 magics[64]) {
  const int(*dirs)[2] = slider == ROOK ? ROOK_DIRECTIONS : BISHOP_DIRECTIONS;
  static bitboard occupancy[4096], reference[4096], run[4096];
  // The trial that last wrote each entry of run.
  static int stamp[4096];
  Trial_Numbers trials;
  for (int s = 0; s < 64; s++) {
    const bitboard mask = blocker_mask(s, dirs);
    const unsigned shift = static_cast<unsigned>(64 - pop_count(mask));
    const int n = blocker_patterns(mask, s, dirs, occupancy, reference);
    std::fill(stamp, stamp + 4096, 0);
    for (int trial = 1;; trial++) {
      const uint64 magic = trials.sparse();
      // The top byte of the product needs enough bits for a spread of indices.
      if (pop_count((mask * magic) >> 56) < 6) continue;
      int i = 0;
      for (; i < n; i++) {
        const unsigned idx = static_cast<unsigned>((occupancy[i] * magic) >> shift);
        if (stamp[idx] != trial) {
          stamp[idx] = trial;
          run[idx] = reference[i];
        } else if (run[idx] != reference[i]) {
          break;
        }
      }
      if (i == n) {
        magics[s] = magic;
        break;
      }
    }
  }
}

const Line_Geometry LINES;

Line_Geometry::Line_Geometry() : between(), line(), rook_rays(), bishop_rays() {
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
        between[a][b] = passed;
        line[a][b] = full;
        passed |= 1ULL << b;
      }
      (d < 4 ? rook_rays[a] : bishop_rays[a]) |= passed;
    }
  }
}

void Board::precompute_tables() {
  KNIGHT_ATTACKS_TBL = init_leaper_table(KNIGHT_OFFSETS);
  KING_ATTACKS_TBL = init_leaper_table(KING_OFFSETS);
  const int rook_entries =
      init_slider_magics(ROOK_MAGICS, ROOK_DIRECTIONS, ROOK_MAGIC_NUMBERS, slider_table);
  const int bishop_entries = init_slider_magics(
      BISHOP_MAGICS, BISHOP_DIRECTIONS, BISHOP_MAGIC_NUMBERS, slider_table + ROOK_TABLE_SIZE);
  assert(rook_entries == ROOK_TABLE_SIZE && bishop_entries == BISHOP_TABLE_SIZE);
  (void)rook_entries;
  (void)bishop_entries;

  // The keys come from a generator of a fixed seed: the same keys in every
  // run and on every machine, so that a search repeated with the same
  // commands visits the same nodes.
  const uint32 KEY_SEED = 0x5eed2026;
  boost::random::mt19937 generator(KEY_SEED);
  boost::random::uniform_int_distribution<uint64> distribution(0,
                                                               std::numeric_limits<uint64>::max());
  auto random64 = [&] { return distribution(generator); };
  zobrist_key_white_to_move = random64();
  for (int i = 0; i < 768; i++) zobrist_piece_keys[i] = random64();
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
    bitboard sides = (f > 0 ? file_mask(f - 1) : 0) | (f < 7 ? file_mask(f + 1) : 0);
    bitboard ahead_w = 0, ahead_b = 0;
    for (int nr = r + 1; nr < 8; nr++) ahead_w |= rank_mask(nr);
    for (int nr = r - 1; nr >= 0; nr--) ahead_b |= rank_mask(nr);
    pawn_attack_spans[WHITE][s] = sides & ahead_w;
    pawn_attack_spans[BLACK][s] = sides & ahead_b;
    in_front_of[WHITE][s] = ahead_w;
    in_front_of[BLACK][s] = ahead_b;
    adjacent_files[s] = sides;
  }
  have_precomputed_tables = true;
}
