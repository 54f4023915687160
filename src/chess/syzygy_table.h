// The inside of the Syzygy tables, shared by their reading (syzygy_file.cpp)
// and their probing (syzygy.cpp): the index arithmetic, names, the file
// views and the tables' codings.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chess/board.h"

namespace Syzygy {

const uint8_t WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
const uint8_t DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};
const int MAX_PIECES = 7;
const char PIECE_CHARS[] = "KQRBNP";

// clang-format off
const int TRIANGLE[64] = {
  6, 0, 1, 2, 2, 1, 0, 6,
  0, 7, 3, 4, 4, 3, 7, 0,
  1, 3, 8, 5, 5, 8, 3, 1,
  2, 4, 5, 9, 9, 5, 4, 2,
  2, 4, 5, 9, 9, 5, 4, 2,
  1, 3, 8, 5, 5, 8, 3, 1,
  0, 7, 3, 4, 4, 3, 7, 0,
  6, 0, 1, 2, 2, 1, 0, 6,
};
const int LOWER[64] = {
  28,  0,  1,  2,  3,  4,  5,  6,
   0, 29,  7,  8,  9, 10, 11, 12,
   1,  7, 30, 13, 14, 15, 16, 17,
   2,  8, 13, 31, 18, 19, 20, 21,
   3,  9, 14, 18, 32, 22, 23, 24,
   4, 10, 15, 19, 22, 33, 25, 26,
   5, 11, 16, 20, 23, 25, 34, 27,
   6, 12, 17, 21, 24, 26, 27, 35,
};
const int DIAG[64] = {
   0,  0,  0,  0,  0,  0,  0,  8,
   0,  1,  0,  0,  0,  0,  9,  0,
   0,  0,  2,  0,  0, 10,  0,  0,
   0,  0,  0,  3, 11,  0,  0,  0,
   0,  0,  0, 12,  4,  0,  0,  0,
   0,  0, 13,  0,  0,  5,  0,  0,
   0, 14,  0,  0,  0,  0,  6,  0,
  15,  0,  0,  0,  0,  0,  0,  7,
};
const int FLAP[64] = {
  0,  0,  0,  0,  0,  0,  0, 0,
  0,  6, 12, 18, 18, 12,  6, 0,
  1,  7, 13, 19, 19, 13,  7, 1,
  2,  8, 14, 20, 20, 14,  8, 2,
  3,  9, 15, 21, 21, 15,  9, 3,
  4, 10, 16, 22, 22, 16, 10, 4,
  5, 11, 17, 23, 23, 17, 11, 5,
  0,  0,  0,  0,  0,  0,  0, 0,
};
const int PTWIST[64] = {
   0,  0,  0,  0,  0,  0,  0,  0,
  47, 35, 23, 11, 10, 22, 34, 46,
  45, 33, 21,  9,  8, 20, 32, 44,
  43, 31, 19,  7,  6, 18, 30, 42,
  41, 29, 17,  5,  4, 16, 28, 40,
  39, 27, 15,  3,  2, 14, 26, 38,
  37, 25, 13,  1,  0, 12, 24, 36,
   0,  0,  0,  0,  0,  0,  0,  0,
};
const int INVFLAP[24] = {
   8, 16, 24, 32, 40, 48,
   9, 17, 25, 33, 41, 49,
  10, 18, 26, 34, 42, 50,
  11, 19, 27, 35, 43, 51,
};
const int FILE_TO_FILE[8] = {0, 1, 2, 3, 3, 2, 1, 0};
// clang-format on

// The index of the two kings of a pawnless table with no other unique
// piece: the first king in the triangle a1-d1-d4, the second anywhere not
// next to it (-1 where it cannot stand).
struct King_Pairs {
  int idx[10][64];
  King_Pairs() {
    int n = 0;
    for (int t = 0; t < 10; t++)
      for (int s = 0; s < 64; s++) idx[t][s] = -1;
    // The triangle's squares in the order of their TRIANGLE number, first
    // those off the diagonal, then those on it (where the second king keeps
    // below or on the diagonal).
    const int first_square[10] = {B1, C1, D1, C2, D2, D3, A1, B2, C3, D4};
    for (int t = 0; t < 10; t++) {
      const int k1 = first_square[t];
      const bool on_diag = t >= 6;
      for (int s = 0; s < 64; s++) {
        const int dr = std::abs((s >> 3) - (k1 >> 3)), df = std::abs((s & 7) - (k1 & 7));
        if (dr <= 1 && df <= 1) continue;
        if (on_diag && (s >> 3) > (s & 7)) continue;   // above the diagonal
        if (on_diag && (s >> 3) == (s & 7)) continue;  // on it: numbered last
        idx[t][s] = n++;
      }
    }
    for (int t = 6; t < 10; t++) {
      const int k1 = first_square[t];
      for (int s = 0; s < 64; s++) {
        const int dr = std::abs((s >> 3) - (k1 >> 3)), df = std::abs((s & 7) - (k1 & 7));
        if (dr <= 1 && df <= 1) continue;
        if ((s >> 3) == (s & 7)) idx[t][s] = n++;
      }
    }
  }
};

struct Combinatorics {
  uint64_t binom[64][8];  // n choose k
  uint64_t pawn_idx[5][24];
  uint64_t pawn_factor[5][4];
  Combinatorics() {
    for (int n = 0; n < 64; n++)
      for (int k = 0; k < 8; k++) {
        if (k > n)
          binom[n][k] = 0;
        else if (k == 0 || k == n)
          binom[n][k] = 1;
        else
          binom[n][k] = binom[n - 1][k - 1] + (k <= n - 1 ? binom[n - 1][k] : 0);
      }
    for (int i = 0; i < 5; i++) {
      int j = 0;
      for (int f = 0; f < 4; f++) {
        uint64_t s = 0;
        for (; j < 6 * (f + 1); j++) {
          pawn_idx[i][j] = s;
          s += i == 0 ? 1 : binom[PTWIST[INVFLAP[j]]][i];
        }
        pawn_factor[i][f] = s;
      }
    }
  }
  uint64_t choose(int n, int k) const {
    if (n < 0 || n >= 64 || k < 0 || k >= 8) return 0;
    return binom[n][k];
  }
};

inline const King_Pairs &king_pairs() {
  static const King_Pairs kp;
  return kp;
}
inline const Combinatorics &combinatorics() {
  static const Combinatorics c;
  return c;
}

inline int off_diagonal(int sq) { return (sq >> 3) - (sq & 7); }
inline int flip_diagonal(int sq) { return ((sq >> 3) | (sq << 3)) & 63; }

// The kind of a piece code of the files (1 pawn, 2 knight, 3 bishop, 4 rook,
// 5 queen, 6 king; 8 more for black).
inline Kind code_kind(int code) {
  static const Kind kinds[8] = {NULL_KIND, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING, NULL_KIND};
  return kinds[code & 7];
}

// The material of one side as the table names write it.
inline std::string side_name(const Board &b, Color c) {
  std::string s;
  const Kind order[6] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
  for (Kind k : order) s.append(pop_count(b.kind_to_board(k) & b.color_to_board(c)), to_char(k));
  return s;
}

inline int char_index(char c) {
  const char *p = std::strchr(PIECE_CHARS, c);
  return p && c ? static_cast<int>(p - PIECE_CHARS) : -1;
}

// The name written by the strongest side first, each side's pieces in
// KQRBNP order; mirror gives the name with the sides swapped.
inline std::string normal_name(const std::string &name, bool mirror) {
  const size_t v = name.find('v');
  std::string w = name.substr(0, v), b = name.substr(v + 1);
  auto by_kind = [](char x, char y) { return char_index(x) < char_index(y); };
  std::sort(w.begin(), w.end(), by_kind);
  std::sort(b.begin(), b.end(), by_kind);
  std::vector<int> wi, bi;
  for (char c : w) wi.push_back(char_index(c));
  for (char c : b) bi.push_back(char_index(c));
  const bool swap = std::make_pair(w.size(), bi) < std::make_pair(b.size(), wi);
  return (mirror != swap) ? b + "v" + w : w + "v" + b;
}

// The name of the material of a list of piece codes.
inline std::string codes_name(const uint8_t *pieces, int n, bool mirror) {
  std::string s;
  for (int side = 0; side < 2; side++) {
    const int colour = side ^ (mirror ? 1 : 0);
    if (side) s += 'v';
    const int order[6] = {6, 5, 4, 3, 2, 1};
    for (int t : order)
      for (int i = 0; i < n; i++)
        if (pieces[i] == (t | (colour << 3))) s += PIECE_CHARS[6 - t];
  }
  return s;
}

// A read-only view of a mapped file; every read says whether it was inside.
struct Bytes {
  const uint8_t *p = nullptr;
  size_t n = 0;
  bool u8(size_t at, unsigned &v) const {
    if (at >= n) return false;
    v = p[at];
    return true;
  }
  bool u16le(size_t at, unsigned &v) const {
    if (at > n || n - at < 2) return false;
    v = p[at] | (p[at + 1] << 8);
    return true;
  }
  bool u32le(size_t at, uint64_t &v) const {
    if (at > n || n - at < 4) return false;
    v = uint64_t(p[at]) | uint64_t(p[at + 1]) << 8 | uint64_t(p[at + 2]) << 16 |
        uint64_t(p[at + 3]) << 24;
    return true;
  }
  bool u32be(size_t at, uint64_t &v) const {
    if (at > n || n - at < 4) return false;
    v = uint64_t(p[at]) << 24 | uint64_t(p[at + 1]) << 16 | uint64_t(p[at + 2]) << 8 |
        uint64_t(p[at + 3]);
    return true;
  }
  bool u64be(size_t at, uint64_t &v) const {
    uint64_t hi, lo;
    if (!u32be(at, hi) || !u32be(at + 4, lo)) return false;
    v = hi << 32 | lo;
    return true;
  }
};

// How the values of one side (and one pawn file) are compressed.
struct Pairs {
  bool constant = false;  // one value for every index: min_len
  unsigned min_len = 0;
  unsigned flags = 0;
  unsigned block_bits = 0, idx_bits = 0;
  uint64_t real_blocks = 0, blocks = 0;
  size_t lowest_sym = 0;  // the first symbol of each code length (offset 2 * length)
  size_t sym_pat = 0;     // each symbol's pair, 3 bytes
  unsigned num_syms = 0;
  size_t index_table = 0, size_table = 0, data = 0;
  uint64_t index_size = 0, size_size = 0, data_size = 0;
  std::vector<unsigned> sym_len;  // how many values a symbol stands for, less one
  std::vector<uint64_t> base;     // the smallest code of each length, left-aligned
};

// The order and indexing of the pieces of one side (and pawn file).
struct Coding {
  int pieces[MAX_PIECES] = {};  // piece codes in index order
  int norm[MAX_PIECES] = {};    // the size of the group starting at a place, else 0
  uint64_t factor[MAX_PIECES] = {};
  uint64_t size = 0;
  Pairs pairs;
  bool present = false;
};

struct Mapping {
  Bytes bytes;
  void *base = nullptr;
  size_t length = 0;
  ~Mapping() {
    if (base) munmap(base, length);
  }
};

struct Table {
  std::string name, key, mirrored_key;  // key: the name in the file's colours
  int num = 0;
  bool has_pawns = false;
  bool symmetric = false;
  int pawns[2] = {0, 0};  // the leading colour's pawns, then the other's
  int enc_type = 0;       // pawnless: 0 with three unique pieces, 2 with two
  Mapping wdl_map, dtz_map;
  bool has_dtz = false;
  std::string dtz_key;
  int files = 1;
  Coding wdl[4][2];
  Coding dtz[4];
  unsigned dtz_flags[4] = {};
  size_t dtz_map_base = 0;
  size_t dtz_map_idx[4][4] = {};

  bool encode(const Coding &c, int *pos, uint64_t &idx) const;
};

// A table's file mapped (an empty text) or why not.
std::string open_map(const std::string &file, Mapping &m);
// The WDL and DTZ parts of a table read from its mapped file: an empty text,
// or why the file cannot be used.
std::string load_wdl(Table &t);
std::string load_dtz(Table &t);
// The value at index idx of a part: false when the file does not hold it.
bool decompress(const Bytes &d, const Pairs &p, uint64_t idx, bool wdl, unsigned &value);

}  // namespace Syzygy
