// Syzygy tablebases. A table file starts with a magic number and a byte of
// flags, then, for each side to move it stores (or for each of the four
// files of the leading pawn, and each side), the order of its pieces and how
// the groups of like pieces are indexed. The values, in index order, are
// compressed by a grammar of symbol pairs whose symbols are coded by a
// canonical Huffman code, in blocks; an index table and a block size table
// find the block of an index. Every read is checked against the file's size:
// a damaged file gives "not in the tables", never a read outside it.
#include "chess/syzygy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

Tablebases TABLEBASES;
Tablebase_Settings TB_SETTINGS;

namespace Syzygy {

namespace {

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

const King_Pairs &king_pairs() {
  static const King_Pairs kp;
  return kp;
}
const Combinatorics &combinatorics() {
  static const Combinatorics c;
  return c;
}

int off_diagonal(int sq) { return (sq >> 3) - (sq & 7); }
int flip_diagonal(int sq) { return ((sq >> 3) | (sq << 3)) & 63; }

// The kind of a piece code of the files (1 pawn, 2 knight, 3 bishop, 4 rook,
// 5 queen, 6 king; 8 more for black).
Kind code_kind(int code) {
  static const Kind kinds[8] = {NULL_KIND, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING, NULL_KIND};
  return kinds[code & 7];
}

// The material of one side as the table names write it.
std::string side_name(const Board &b, Color c) {
  std::string s;
  const Kind order[6] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
  for (Kind k : order) s.append(pop_count(b.kind_to_board(k) & b.color_to_board(c)), to_char(k));
  return s;
}

int char_index(char c) {
  const char *p = std::strchr(PIECE_CHARS, c);
  return p && c ? static_cast<int>(p - PIECE_CHARS) : -1;
}

// The name written by the strongest side first, each side's pieces in
// KQRBNP order; mirror gives the name with the sides swapped.
std::string normal_name(const std::string &name, bool mirror) {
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
std::string codes_name(const uint8_t *pieces, int n, bool mirror) {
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

}  // namespace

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

namespace {

std::string open_map(const std::string &file, Mapping &m) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "is not a regular file";
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return "is empty";
  }
  if (size % 64 != 16) {
    ::close(fd);
    return "has a size (" + std::to_string(size) + " bytes) no table has: truncated?";
  }
  void *p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return std::string("cannot be mapped (") + std::strerror(errno) + ")";
#ifdef MADV_RANDOM
  madvise(p, size, MADV_RANDOM);
#endif
  m.base = p;
  m.length = size;
  m.bytes.p = static_cast<const uint8_t *>(p);
  m.bytes.n = size;
  return "";
}

// Reads the compression header at at for values of count indices; next is
// where the following header starts.
bool setup_pairs(const Bytes &d, size_t at, uint64_t count, bool wdl, Pairs &p, size_t &next) {
  unsigned flags, v;
  if (!d.u8(at, flags)) return false;
  p.flags = flags;
  if (flags & 0x80) {
    p.constant = true;
    if (wdl) {
      if (!d.u8(at + 1, v)) return false;
      p.min_len = v;
    } else {
      p.min_len = 0;
    }
    next = at + 2;
    return true;
  }
  unsigned extra, max_len, min_len;
  if (!d.u8(at + 1, p.block_bits) || !d.u8(at + 2, p.idx_bits) || !d.u8(at + 3, extra) ||
      !d.u32le(at + 4, p.real_blocks) || !d.u8(at + 8, max_len) || !d.u8(at + 9, min_len))
    return false;
  if (p.idx_bits == 0 || p.idx_bits > 40 || p.block_bits > 30 || min_len == 0 || max_len > 32 ||
      max_len < min_len)
    return false;
  p.blocks = p.real_blocks + extra;
  const unsigned h = max_len - min_len + 1;
  if (!d.u16le(at + 10 + 2 * h, p.num_syms)) return false;
  if (p.num_syms == 0 || p.num_syms > 4096) return false;
  p.lowest_sym = at + 10;
  p.sym_pat = at + 12 + 2 * h;
  p.min_len = min_len;
  next = at + 12 + 2 * h + 3 * size_t(p.num_syms) + (p.num_syms & 1);
  if (next > d.n) return false;

  const uint64_t indices = (count + (uint64_t(1) << p.idx_bits) - 1) >> p.idx_bits;
  p.index_size = 6 * indices;
  p.size_size = 2 * p.blocks;
  p.data_size = (uint64_t(1) << p.block_bits) * p.real_blocks;

  // The length of each symbol, its pairs resolved depth first; a symbol
  // met again before its length is known makes a cycle: damaged.
  p.sym_len.assign(p.num_syms, 0);
  std::vector<uint8_t> state(p.num_syms, 0);  // 0 new, 1 being resolved, 2 done
  std::vector<std::pair<unsigned, int>> stack;
  for (unsigned s0 = 0; s0 < p.num_syms; s0++) {
    if (state[s0]) continue;
    stack.push_back({s0, 0});
    state[s0] = 1;
    while (!stack.empty()) {
      const unsigned s = stack.back().first;
      const size_t w = p.sym_pat + 3 * size_t(s);
      unsigned b0, b1, b2;
      if (!d.u8(w, b0) || !d.u8(w + 1, b1) || !d.u8(w + 2, b2)) return false;
      const unsigned left = ((b1 & 0xF) << 8) | b0, right = (b2 << 4) | (b1 >> 4);
      if (right == 0xFFF) {
        p.sym_len[s] = 0;
        state[s] = 2;
        stack.pop_back();
        continue;
      }
      if (left >= p.num_syms || right >= p.num_syms) return false;
      bool pushed = false;
      for (unsigned child : {left, right}) {
        if (state[child] == 1) return false;
        if (state[child] == 0) {
          state[child] = 1;
          stack.push_back({child, 0});
          pushed = true;
          break;
        }
      }
      if (pushed) continue;
      p.sym_len[s] = p.sym_len[left] + p.sym_len[right] + 1;
      state[s] = 2;
      stack.pop_back();
    }
  }

  p.base.assign(h, 0);
  for (int i = int(h) - 2; i >= 0; i--) {
    unsigned a, b;
    if (!d.u16le(p.lowest_sym + 2 * i, a) || !d.u16le(p.lowest_sym + 2 * i + 2, b)) return false;
    p.base[i] = (p.base[i + 1] + a - b) / 2;
  }
  for (unsigned i = 0; i < h; i++) {
    const unsigned shift = 64 - (min_len + i);
    p.base[i] = shift >= 64 ? 0 : p.base[i] << shift;
  }
  return true;
}

// Places the index, size and data tables of a header after at; false when
// they run past the end of the file.
bool place_tables(const Bytes &d, Pairs &p, size_t &at, int part) {
  if (p.constant) return true;
  if (part == 0) {
    p.index_table = at;
    at += p.index_size;
  } else if (part == 1) {
    p.size_table = at;
    at += p.size_size;
  } else {
    at = (at + 0x3F) & ~size_t(0x3F);
    p.data = at;
    at += p.data_size;
  }
  return at <= d.n;
}

void set_norm_pieces(const Table &t, Coding &c) {
  for (int i = 0; i < t.num; i++) c.norm[i] = 0;
  c.norm[0] = t.enc_type == 0 ? 3 : 2;
  for (int i = c.norm[0]; i < t.num; i += c.norm[i])
    for (int j = i; j < t.num && c.pieces[j] == c.pieces[i]; j++) c.norm[i]++;
}

void set_norm_pawns(const Table &t, Coding &c) {
  for (int i = 0; i < t.num; i++) c.norm[i] = 0;
  c.norm[0] = t.pawns[0];
  if (t.pawns[1]) c.norm[t.pawns[0]] = t.pawns[1];
  for (int i = t.pawns[0] + t.pawns[1]; i < t.num; i += c.norm[i])
    for (int j = i; j < t.num && c.pieces[j] == c.pieces[i]; j++) c.norm[i]++;
}

// The multipliers of the groups, in the order the file gives; false when
// that order leaves a group out.
bool factors_pieces(const Table &t, Coding &c, unsigned order) {
  const uint64_t pivots[3] = {31332, 0, 462};
  const auto &cm = combinatorics();
  int n = 64 - c.norm[0];
  uint64_t f = 1;
  bool placed = false;
  for (int i = c.norm[0], k = 0; (i < t.num || k == int(order)) && k < 16; k++) {
    if (k == int(order)) {
      c.factor[0] = f;
      f *= pivots[t.enc_type];
      placed = true;
    } else {
      c.factor[i] = f;
      f *= cm.choose(n, c.norm[i]);
      n -= c.norm[i];
      i += c.norm[i];
    }
  }
  c.size = f;
  return placed;
}

bool factors_pawns(const Table &t, Coding &c, unsigned order, unsigned order2, int file) {
  const auto &cm = combinatorics();
  int i = c.norm[0];
  if (order2 < 0xF) i += c.norm[i];
  int n = 64 - i;
  uint64_t f = 1;
  bool placed = false, placed2 = order2 >= 0xF;
  for (int k = 0; (i < t.num || k == int(order) || k == int(order2)) && k < 16; k++) {
    if (k == int(order)) {
      c.factor[0] = f;
      f *= cm.pawn_factor[c.norm[0] - 1][file];
      placed = true;
    } else if (k == int(order2)) {
      c.factor[c.norm[0]] = f;
      f *= cm.choose(48 - c.norm[0], c.norm[c.norm[0]]);
      placed2 = true;
    } else {
      c.factor[i] = f;
      f *= cm.choose(n, c.norm[i]);
      n -= c.norm[i];
      i += c.norm[i];
    }
  }
  c.size = f;
  return placed && placed2;
}

// The piece codes must be those of the table's material.
bool pieces_match(const Table &t, const Coding &c) {
  for (int i = 0; i < t.num; i++)
    if (code_kind(c.pieces[i]) == NULL_KIND || (c.pieces[i] & 0x70)) return false;
  uint8_t codes[MAX_PIECES];
  for (int i = 0; i < t.num; i++) codes[i] = static_cast<uint8_t>(c.pieces[i]);
  const std::string name = codes_name(codes, t.num, false);
  return normal_name(name, false) == normal_name(t.name, false);
}

std::string load_wdl(Table &t) {
  const Bytes &d = t.wdl_map.bytes;
  if (std::memcmp(d.p, WDL_MAGIC, 4) != 0) return "is not a WDL table (wrong magic)";
  unsigned flags;
  d.u8(4, flags);
  const bool split = flags & 1;
  t.files = (flags & 2) ? 4 : 1;
  if (t.has_pawns != (t.files == 4)) return "has a header that does not match its name";
  size_t at = 5;
  const int pawn_bytes = 1 + (t.pawns[1] > 0);
  const int setups = t.has_pawns ? 4 : 1;
  for (int f = 0; f < setups; f++) {
    const int head = t.has_pawns ? pawn_bytes : 1;
    unsigned order, order2 = 0xFF, code;
    if (!d.u8(at, order)) return "is truncated";
    if (t.has_pawns && t.pawns[1] && !d.u8(at + 1, order2)) return "is truncated";
    for (int side = 0; side < 2; side++) {
      Coding &c = t.wdl[f][side];
      for (int i = 0; i < t.num; i++) {
        if (!d.u8(at + head + i, code)) return "is truncated";
        c.pieces[i] = side ? code >> 4 : code & 0xF;
      }
      if (!pieces_match(t, c)) return "has pieces that do not match its name";
      const unsigned o = side ? order >> 4 : order & 0xF;
      bool ok;
      if (t.has_pawns) {
        set_norm_pawns(t, c);
        const unsigned o2 = t.pawns[1] ? (side ? order2 >> 4 : order2 & 0xF) : 0xF;
        ok = factors_pawns(t, c, o, o2, f);
      } else {
        set_norm_pieces(t, c);
        ok = factors_pieces(t, c, o);
      }
      if (!ok) return "has a damaged piece order";
    }
    at += t.num + head;
  }
  at += at & 1;
  const int sides = split ? 2 : 1;
  for (int f = 0; f < t.files; f++)
    for (int side = 0; side < sides; side++) {
      Coding &c = t.wdl[f][side];
      size_t next;
      if (!setup_pairs(d, at, c.size, true, c.pairs, next)) return "has a damaged header";
      c.present = true;
      at = next;
    }
  for (int part = 0; part < 3; part++)
    for (int f = 0; f < t.files; f++)
      for (int side = 0; side < sides; side++)
        if (!place_tables(d, t.wdl[f][side].pairs, at, part)) return "is truncated";
  uint8_t codes[MAX_PIECES];
  for (int i = 0; i < t.num; i++) codes[i] = static_cast<uint8_t>(t.wdl[0][0].pieces[i]);
  t.key = codes_name(codes, t.num, false);
  t.mirrored_key = codes_name(codes, t.num, true);
  return "";
}

std::string load_dtz(Table &t) {
  const Bytes &d = t.dtz_map.bytes;
  if (std::memcmp(d.p, DTZ_MAGIC, 4) != 0) return "is not a DTZ table (wrong magic)";
  unsigned flags;
  d.u8(4, flags);
  const int files = (flags & 2) ? 4 : 1;
  if (files != t.files) return "has a header that does not match its name";
  size_t at = 5;
  const int head = t.has_pawns ? 1 + (t.pawns[1] > 0) : 1;
  for (int f = 0; f < files; f++) {
    Coding &c = t.dtz[f];
    unsigned order, order2 = 0xFF, code;
    if (!d.u8(at, order)) return "is truncated";
    if (t.has_pawns && t.pawns[1] && !d.u8(at + 1, order2)) return "is truncated";
    for (int i = 0; i < t.num; i++) {
      if (!d.u8(at + head + i, code)) return "is truncated";
      c.pieces[i] = code & 0xF;
    }
    if (!pieces_match(t, c)) return "has pieces that do not match its name";
    bool ok;
    if (t.has_pawns) {
      set_norm_pawns(t, c);
      ok = factors_pawns(t, c, order & 0xF, t.pawns[1] ? order2 & 0xF : 0xF, f);
    } else {
      set_norm_pieces(t, c);
      ok = factors_pieces(t, c, order & 0xF);
    }
    if (!ok) return "has a damaged piece order";
    at += t.num + head;
  }
  at += at & 1;
  for (int f = 0; f < files; f++) {
    size_t next;
    if (!setup_pairs(d, at, t.dtz[f].size, false, t.dtz[f].pairs, next))
      return "has a damaged header";
    t.dtz[f].present = true;
    t.dtz_flags[f] = t.dtz[f].pairs.flags;
    at = next;
  }
  t.dtz_map_base = at;
  for (int f = 0; f < files; f++) {
    if (!(t.dtz_flags[f] & 2)) continue;
    if (!(t.dtz_flags[f] & 16)) {
      for (int i = 0; i < 4; i++) {
        unsigned len;
        if (!d.u8(at, len)) return "is truncated";
        t.dtz_map_idx[f][i] = at + 1 - t.dtz_map_base;
        at += 1 + len;
      }
    } else {
      at += at & 1;
      for (int i = 0; i < 4; i++) {
        unsigned len;
        if (!d.u16le(at, len)) return "is truncated";
        t.dtz_map_idx[f][i] = (at + 2 - t.dtz_map_base) / 2;
        at += 2 + 2 * size_t(len);
      }
    }
  }
  at += at & 1;
  for (int part = 0; part < 3; part++)
    for (int f = 0; f < files; f++)
      if (!place_tables(d, t.dtz[f].pairs, at, part)) return "is truncated";
  uint8_t codes[MAX_PIECES];
  for (int i = 0; i < t.num; i++) codes[i] = static_cast<uint8_t>(t.dtz[0].pieces[i]);
  t.dtz_key = codes_name(codes, t.num, false);
  return "";
}

// The value at index idx, or false when the file is damaged there.
bool decompress(const Bytes &d, const Pairs &p, uint64_t idx, bool wdl, unsigned &value) {
  if (p.constant) {
    value = p.min_len;
    return true;
  }
  const uint64_t main_idx = idx >> p.idx_bits;
  int64_t lit = int64_t(idx & ((uint64_t(1) << p.idx_bits) - 1)) - (int64_t(1) << (p.idx_bits - 1));
  uint64_t block;
  unsigned off;
  if (main_idx * 6 + 6 > p.index_size) return false;
  if (!d.u32le(p.index_table + 6 * main_idx, block) ||
      !d.u16le(p.index_table + 6 * main_idx + 4, off))
    return false;
  lit += off;
  unsigned len;
  if (lit < 0) {
    while (lit < 0) {
      if (block == 0) return false;
      block--;
      if (!d.u16le(p.size_table + 2 * block, len)) return false;
      lit += len + 1;
    }
  } else {
    for (;;) {
      if (block >= p.blocks || !d.u16le(p.size_table + 2 * block, len)) return false;
      if (lit <= int64_t(len)) break;
      lit -= len + 1;
      block++;
    }
  }
  if (block >= p.real_blocks) return false;
  size_t ptr = p.data + (size_t(block) << p.block_bits);
  uint64_t code;
  if (!d.u64be(ptr, code)) return false;
  ptr += 8;
  const unsigned m = p.min_len, h = static_cast<unsigned>(p.base.size());
  unsigned bits = 0, sym;
  for (;;) {
    unsigned l = m;
    while (code < p.base[l - m]) {
      l++;
      if (l - m >= h) return false;
    }
    unsigned first;
    if (!d.u16le(p.lowest_sym + 2 * size_t(l) - 2 * size_t(m), first)) return false;
    sym = first + static_cast<unsigned>((code - p.base[l - m]) >> (64 - l));
    if (sym >= p.num_syms) return false;
    if (lit < int64_t(p.sym_len[sym]) + 1) break;
    lit -= p.sym_len[sym] + 1;
    code <<= l;
    bits += l;
    if (bits >= 32) {
      bits -= 32;
      uint64_t more;
      if (!d.u32be(ptr, more)) return false;
      code |= more << bits;
      ptr += 4;
    }
  }
  while (p.sym_len[sym]) {
    const size_t w = p.sym_pat + 3 * size_t(sym);
    unsigned b0, b1, b2;
    if (!d.u8(w, b0) || !d.u8(w + 1, b1) || !d.u8(w + 2, b2)) return false;
    const unsigned left = ((b1 & 0xF) << 8) | b0;
    if (lit < int64_t(p.sym_len[left]) + 1) {
      sym = left;
    } else {
      lit -= p.sym_len[left] + 1;
      sym = (b2 << 4) | (b1 >> 4);
    }
    if (sym >= p.num_syms) return false;
  }
  const size_t w = p.sym_pat + 3 * size_t(sym);
  unsigned b0, b1;
  if (!d.u8(w, b0) || !d.u8(w + 1, b1)) return false;
  value = wdl ? b0 : ((b1 & 0xF) << 8) | b0;
  return true;
}

}  // namespace

// The index of the squares pos (in the coding's piece order) in the table.
bool Table::encode(const Coding &c, int *pos, uint64_t &idx) const {
  const auto &cm = combinatorics();
  const int n = num;
  int i;
  if (!has_pawns) {
    if (pos[0] & 4)
      for (int k = 0; k < n; k++) pos[k] ^= 7;
    if (pos[0] & 0x20)
      for (int k = 0; k < n; k++) pos[k] ^= 0x38;
    for (i = 0; i < n; i++)
      if (off_diagonal(pos[i])) break;
    if (i < n && i < (enc_type == 0 ? 3 : 2) && off_diagonal(pos[i]) > 0)
      for (int k = 0; k < n; k++) pos[k] = flip_diagonal(pos[k]);
    if (enc_type == 0) {
      const int a = pos[1] > pos[0];
      const int b = (pos[2] > pos[0]) + (pos[2] > pos[1]);
      if (off_diagonal(pos[0]))
        idx = TRIANGLE[pos[0]] * 63 * 62 + (pos[1] - a) * 62 + (pos[2] - b);
      else if (off_diagonal(pos[1]))
        idx = 6 * 63 * 62 + DIAG[pos[0]] * 28 * 62 + LOWER[pos[1]] * 62 + pos[2] - b;
      else if (off_diagonal(pos[2]))
        idx = 6 * 63 * 62 + 4 * 28 * 62 + DIAG[pos[0]] * 7 * 28 + (DIAG[pos[1]] - a) * 28 +
              LOWER[pos[2]];
      else
        idx = 6 * 63 * 62 + 4 * 28 * 62 + 4 * 7 * 28 + DIAG[pos[0]] * 7 * 6 +
              (DIAG[pos[1]] - a) * 6 + (DIAG[pos[2]] - b);
      i = 3;
    } else {
      const int k = king_pairs().idx[TRIANGLE[pos[0]]][pos[1]];
      if (k < 0) return false;
      idx = static_cast<uint64_t>(k);
      i = 2;
    }
    idx *= c.factor[0];
  } else {
    if (pos[0] & 4)
      for (int k = 0; k < n; k++) pos[k] ^= 7;
    const int lead = pawns[0];
    for (int a = 1; a < lead; a++)
      for (int b = a + 1; b < lead; b++)
        if (PTWIST[pos[a]] < PTWIST[pos[b]]) std::swap(pos[a], pos[b]);
    const int t = lead - 1;
    idx = cm.pawn_idx[t][FLAP[pos[0]]];
    for (int a = t; a > 0; a--) idx += cm.choose(PTWIST[pos[a]], t - a + 1);
    idx *= c.factor[0];
    i = lead;
    const int end = i + pawns[1];
    if (end > i) {
      std::sort(pos + i, pos + end);
      uint64_t s = 0;
      for (int m = i; m < end; m++) {
        int below = 0;
        for (int k = 0; k < i; k++) below += pos[m] > pos[k];
        s += cm.choose(pos[m] - below - 8, m - i + 1);
      }
      idx += s * c.factor[i];
      i = end;
    }
  }
  while (i < n) {
    const int t = c.norm[i];
    if (t <= 0 || i + t > n) return false;
    std::sort(pos + i, pos + i + t);
    uint64_t s = 0;
    for (int m = i; m < i + t; m++) {
      int below = 0;
      for (int k = 0; k < i; k++) below += pos[m] > pos[k];
      s += cm.choose(pos[m] - below, m - i + 1);
    }
    idx += s * c.factor[i];
    i += t;
  }
  return idx < c.size;
}

}  // namespace Syzygy

using namespace Syzygy;

Tablebases::Tablebases() {}
Tablebases::~Tablebases() {}

void Tablebases::clear() {
  by_key.clear();
  tables.clear();
  largest = 0;
}

namespace {

// A table name: each side a king and then pieces, seven at most in all.
bool table_name(const std::string &name) {
  const size_t v = name.find('v');
  if (v == std::string::npos || name.find('v', v + 1) != std::string::npos) return false;
  const std::string w = name.substr(0, v), b = name.substr(v + 1);
  if (w.empty() || b.empty() || w.size() + b.size() > size_t(MAX_PIECES)) return false;
  for (const std::string *s : {&w, &b}) {
    if ((*s)[0] != 'K') return false;
    for (size_t i = 1; i < s->size(); i++)
      if ((*s)[i] == 'K' || char_index((*s)[i]) < 0) return false;
  }
  return true;
}

}  // namespace

bool Tablebases::init(const std::string &path, std::vector<std::string> &messages) {
  clear();
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  {
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, ':'))
      if (!part.empty()) folders.push_back(part);
  }
  int wdl_count = 0, dtz_count = 0;
  for (const std::string &folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      messages.push_back("Syzygy folder " + folder + " is not a folder that can be read");
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() > 5 && file.compare(file.size() - 5, 5, ".rtbw") == 0)
        names.push_back(file.substr(0, file.size() - 5));
    }
    if (ec) messages.push_back("Syzygy folder " + folder + " could not be listed: " + ec.message());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
      const std::string file = (fs::path(folder) / (name + ".rtbw")).string();
      if (!table_name(name)) {
        messages.push_back("Syzygy file " + file + " refused: its name is not a table's");
        continue;
      }
      const std::string key = normal_name(name, false);
      if (by_key.count(key)) {
        messages.push_back("Syzygy file " + file + " ignored: " + key + " was found before");
        continue;
      }
      auto t = std::make_unique<Table>();
      t->name = name;
      t->num = static_cast<int>(name.size()) - 1;
      t->has_pawns = name.find('P') != std::string::npos;
      t->symmetric = normal_name(name, false) == normal_name(name, true);
      const size_t v = name.find('v');
      const std::string first = name.substr(0, v), second = name.substr(v + 1);
      if (t->has_pawns) {
        const int a = static_cast<int>(std::count(first.begin(), first.end(), 'P'));
        const int b = static_cast<int>(std::count(second.begin(), second.end(), 'P'));
        t->pawns[0] = b;
        t->pawns[1] = a;
        if (t->pawns[1] > 0 && (t->pawns[0] == 0 || t->pawns[1] < t->pawns[0]))
          std::swap(t->pawns[0], t->pawns[1]);
      } else {
        int unique = 0;
        for (const char *c = PIECE_CHARS; *c; c++) {
          unique += std::count(first.begin(), first.end(), *c) == 1;
          unique += std::count(second.begin(), second.end(), *c) == 1;
        }
        t->enc_type = unique >= 3 ? 0 : 2;
      }
      std::string problem = open_map(file, t->wdl_map);
      if (problem.empty()) problem = load_wdl(*t);
      if (!problem.empty()) {
        messages.push_back("Syzygy file " + file + " refused: it " + problem);
        continue;
      }
      wdl_count++;
      const std::string dtz_file = (fs::path(folder) / (name + ".rtbz")).string();
      if (fs::exists(dtz_file, ec)) {
        problem = open_map(dtz_file, t->dtz_map);
        if (problem.empty()) problem = load_dtz(*t);
        if (problem.empty()) {
          t->has_dtz = true;
          dtz_count++;
        } else {
          messages.push_back("Syzygy file " + dtz_file + " refused: it " + problem);
          t->dtz_map = Mapping();
        }
      }
      largest = std::max(largest, t->num);
      by_key[normal_name(name, false)] = t.get();
      by_key[normal_name(name, true)] = t.get();
      tables.push_back(std::move(t));
    }
  }
  if (!folders.empty())
    messages.push_back("Syzygy tables: " + std::to_string(wdl_count) + " WDL and " +
                       std::to_string(dtz_count) + " DTZ, up to " + std::to_string(largest) +
                       " pieces");
  return wdl_count > 0;
}

const Table *Tablebases::find(const Board &b) const {
  const auto it = by_key.find(side_name(b, WHITE) + "v" + side_name(b, BLACK));
  return it == by_key.end() ? nullptr : it->second;
}

namespace {

// Where the pieces of b stand, in the order of the coding's pieces.
bool gather(const Board &b, const Coding &c, int num, int colour_flip, int square_flip, int *pos,
            int from) {
  int i = from;
  while (i < num) {
    const int code = c.pieces[i];
    const Color col = static_cast<Color>((code ^ colour_flip) >> 3);
    bitboard bb = b.kind_to_board(code_kind(code)) & b.color_to_board(col);
    if (!bb) return false;
    for (; bb; bb &= bb - 1) {
      if (i >= num) return false;
      pos[i++] = __builtin_ctzll(bb) ^ square_flip;
    }
  }
  return i == num;
}

}  // namespace

bool Tablebases::table_wdl(const Board &b, int &wdl) const {
  if (b.occupied == b.kings) {
    wdl = 0;
    return true;
  }
  const Table *t = find(b);
  if (!t) return false;
  const std::string key = side_name(b, WHITE) + "v" + side_name(b, BLACK);
  const bool black = b.to_move() == BLACK;
  int cmirror, mirror, bside;
  if (!t->symmetric) {
    const bool flip = key != t->key;
    cmirror = flip ? 8 : 0;
    mirror = flip ? 0x38 : 0;
    bside = flip ? !black : black;
  } else {
    cmirror = black ? 8 : 0;
    mirror = black ? 0x38 : 0;
    bside = 0;
  }
  int pos[MAX_PIECES];
  const Coding *c;
  if (!t->has_pawns) {
    c = &t->wdl[0][bside];
    if (!gather(b, *c, t->num, cmirror, 0, pos, 0)) return false;
  } else {
    const int lead = t->wdl[0][0].pieces[0] ^ cmirror;
    bitboard bb = b.kind_to_board(code_kind(lead)) & b.color_to_board(Color(lead >> 3));
    int i = 0;
    for (; bb && i < t->pawns[0]; bb &= bb - 1) pos[i++] = __builtin_ctzll(bb) ^ mirror;
    if (bb || i != t->pawns[0]) return false;
    for (int k = 1; k < t->pawns[0]; k++)
      if (FLAP[pos[0]] > FLAP[pos[k]]) std::swap(pos[0], pos[k]);
    const int f = FILE_TO_FILE[pos[0] & 7];
    c = &t->wdl[f][bside];
    if (!gather(b, *c, t->num, cmirror, mirror, pos, i)) return false;
  }
  if (!c->present) return false;
  uint64_t idx;
  if (!t->encode(*c, pos, idx)) return false;
  unsigned v;
  if (!decompress(t->wdl_map.bytes, c->pairs, idx, true, v) || v > 4) return false;
  wdl = static_cast<int>(v) - 2;
  return true;
}

bool Tablebases::table_dtz(const Board &b, int wdl, int &dtz, bool &stored) const {
  const Table *t = find(b);
  if (!t || !t->has_dtz) return false;
  const std::string key = side_name(b, WHITE) + "v" + side_name(b, BLACK);
  const bool black = b.to_move() == BLACK;
  int cmirror, mirror, bside;
  if (!t->symmetric) {
    const bool flip = key != t->dtz_key;
    cmirror = flip ? 8 : 0;
    mirror = flip ? 0x38 : 0;
    bside = flip ? !black : black;
  } else {
    cmirror = black ? 8 : 0;
    mirror = black ? 0x38 : 0;
    bside = 0;
  }
  int pos[MAX_PIECES];
  int f = 0;
  if (!t->has_pawns) {
    if (int(t->dtz_flags[0] & 1) != bside && !t->symmetric) {
      stored = false;
      return true;
    }
    if (!gather(b, t->dtz[0], t->num, cmirror, 0, pos, 0)) return false;
  } else {
    const int lead = t->dtz[0].pieces[0] ^ cmirror;
    bitboard bb = b.kind_to_board(code_kind(lead)) & b.color_to_board(Color(lead >> 3));
    int i = 0;
    for (; bb && i < t->pawns[0]; bb &= bb - 1) pos[i++] = __builtin_ctzll(bb) ^ mirror;
    if (bb || i != t->pawns[0]) return false;
    for (int k = 1; k < t->pawns[0]; k++)
      if (FLAP[pos[0]] > FLAP[pos[k]]) std::swap(pos[0], pos[k]);
    f = FILE_TO_FILE[pos[0] & 7];
    if (int(t->dtz_flags[f] & 1) != bside) {
      stored = false;
      return true;
    }
    if (!gather(b, t->dtz[f], t->num, cmirror, mirror, pos, i)) return false;
  }
  const Coding &c = t->dtz[f];
  uint64_t idx;
  if (!t->encode(c, pos, idx)) return false;
  const Bytes &d = t->dtz_map.bytes;
  unsigned v;
  if (!decompress(d, c.pairs, idx, false, v)) return false;
  const unsigned flags = t->dtz_flags[f];
  const int to_map[5] = {1, 3, 0, 2, 0};
  const unsigned pa_flags[5] = {8, 0, 0, 0, 4};
  if (flags & 2) {
    const size_t m = t->dtz_map_idx[f][to_map[wdl + 2]];
    if (!(flags & 16)) {
      if (!d.u8(t->dtz_map_base + m + v, v)) return false;
    } else {
      if (!d.u16le(t->dtz_map_base + 2 * (m + v), v)) return false;
    }
  }
  int r = static_cast<int>(v);
  if (!(flags & pa_flags[wdl + 2]) || (wdl & 1)) r *= 2;
  dtz = r;
  stored = true;
  return true;
}

namespace {

template <class F>
void for_each_legal(const Board &b, F &&visit) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (!c.apply(moves.move[i])) continue;
    if (!visit(moves.move[i], c)) return;
  }
}

bool is_capture(const Board &b, const Move &m) {
  return !m.is_en_passant() && (b.other_pieces() & (1ULL << m.to));
}

bool has_castling(const Board &b) {
  return b.flags.w_can_k_castle || b.flags.w_can_q_castle || b.flags.b_can_k_castle ||
         b.flags.b_can_q_castle;
}

int dtz_before_zeroing(int wdl) {
  return wdl == 0 ? 0 : (wdl > 0 ? 1 : -1) * (wdl == 2 || wdl == -2 ? 1 : 101);
}

}  // namespace

// The result of b resolving the captures first, as a search with alpha and
// beta: success 2 when a capture decides it, 1 when the table does.
bool Tablebases::probe_ab(const Board &b, int alpha, int beta, int &v, int &success) const {
  if (pop_count(b.occupied) > largest + 1) return false;
  bool ok = true, cut = false;
  Board local = b;
  local.set_network(false);
  for_each_legal(local, [&](const Move &m, Board &after) {
    if (!is_capture(local, m)) return true;
    int cv, cs;
    if (!probe_ab(after, -beta, -alpha, cv, cs)) {
      ok = false;
      return false;
    }
    cv = -cv;
    if (cv > alpha) {
      if (cv >= beta) {
        v = cv;
        success = 2;
        cut = true;
        return false;
      }
      alpha = cv;
    }
    return true;
  });
  if (!ok) return false;
  if (cut) return true;
  int tv;
  if (!table_wdl(local, tv)) return false;
  if (alpha >= tv) {
    v = alpha;
    success = 1 + (alpha > 0);
  } else {
    v = tv;
    success = 1;
  }
  return true;
}

bool Tablebases::probe_wdl(const Board &b, int &wdl) const {
  if (largest == 0 || pop_count(b.occupied) > largest || has_castling(b)) return false;
  Board root = b;
  root.set_network(false);
  int v, success;
  if (!probe_ab(root, -2, 2, v, success)) return false;
  if (!root.en_passant_target()) {
    wdl = v;
    return true;
  }
  int v1 = -3;
  bool ok = true, other_moves = false;
  for_each_legal(root, [&](const Move &m, Board &after) {
    if (!m.is_en_passant()) {
      other_moves = true;
      return true;
    }
    int cv, cs;
    if (!probe_ab(after, -2, 2, cv, cs)) {
      ok = false;
      return false;
    }
    v1 = std::max(v1, -cv);
    return true;
  });
  if (!ok) return false;
  if (v1 > -3) {
    if (v1 >= v)
      v = v1;
    else if (v == 0 && !other_moves)
      v = v1;
  }
  wdl = v;
  return true;
}

bool Tablebases::probe_dtz_no_ep(const Board &b, int &dtz) const {
  int wdl, success;
  if (!probe_ab(b, -2, 2, wdl, success)) return false;
  if (wdl == 0) {
    dtz = 0;
    return true;
  }
  if (success == 2) {
    dtz = dtz_before_zeroing(wdl);
    return true;
  }
  bool ok = true, found = false;
  if (wdl > 0) {
    // A pawn move that keeps the result zeroes the counter at once.
    for_each_legal(b, [&](const Move &m, Board &after) {
      if (m.get_kind() != PAWN || m.is_en_passant() || is_capture(b, m)) return true;
      int v;
      if (!probe_wdl(after, v)) {
        ok = false;
        return false;
      }
      if (-v == wdl) {
        dtz = wdl == 2 ? 1 : 101;
        found = true;
        return false;
      }
      return true;
    });
    if (!ok) return false;
    if (found) return true;
  }
  int stored_dtz;
  bool stored;
  if (!table_dtz(b, wdl, stored_dtz, stored)) return false;
  if (stored) {
    dtz = dtz_before_zeroing(wdl) + (wdl > 0 ? stored_dtz : -stored_dtz);
    return true;
  }
  // The table holds the other side to move: one ply of search.
  if (wdl > 0) {
    int best = 0xFFFF;
    for_each_legal(b, [&](const Move &m, Board &after) {
      if (m.get_kind() == PAWN || is_capture(b, m)) return true;
      int v;
      if (!probe_dtz(after, v)) {
        ok = false;
        return false;
      }
      v = -v;
      if (v == 1 && after.in_check(after.to_move()) && after.child_count() == 0)
        best = 1;
      else if (v > 0 && v + 1 < best)
        best = v + 1;
      return true;
    });
    if (!ok) return false;
    dtz = best;
    return true;
  }
  int best = -1;
  for_each_legal(b, [&](const Move &, Board &after) {
    int v;
    if (after.half_move_clock == 0) {
      if (wdl == -2) {
        v = -1;
      } else {
        int s;
        if (!probe_ab(after, 1, 2, v, s)) {
          ok = false;
          return false;
        }
        v = v == 2 ? 0 : -101;
      }
    } else {
      if (!probe_dtz(after, v)) {
        ok = false;
        return false;
      }
      v = -v - 1;
    }
    best = std::min(best, v);
    return true;
  });
  if (!ok) return false;
  dtz = best;
  return true;
}

bool Tablebases::probe_dtz(const Board &b, int &dtz) const {
  if (largest == 0 || pop_count(b.occupied) > largest || has_castling(b)) return false;
  Board root = b;
  root.set_network(false);
  root.half_move_clock = 0;
  int v;
  if (!probe_dtz_no_ep(root, v)) return false;
  if (!root.en_passant_target()) {
    dtz = v;
    return true;
  }
  int v1 = -3;
  bool ok = true, other_moves = false;
  for_each_legal(root, [&](const Move &m, Board &after) {
    if (!m.is_en_passant()) {
      other_moves = true;
      return true;
    }
    int cv, cs;
    if (!probe_ab(after, -2, 2, cv, cs)) {
      ok = false;
      return false;
    }
    v1 = std::max(v1, -cv);
    return true;
  });
  if (!ok) return false;
  if (v1 > -3) {
    const int wdl_to_dtz[5] = {-1, -101, 0, 101, 1};
    v1 = wdl_to_dtz[v1 + 2];
    if (v < -100) {
      if (v1 >= 0) v = v1;
    } else if (v < 0) {
      if (v1 >= 0 || v1 < -100) v = v1;
    } else if (v > 100) {
      if (v1 > 0) v = v1;
    } else if (v > 0) {
      if (v1 == 1) v = v1;
    } else if (v1 >= 0) {
      v = v1;
    } else if (!other_moves) {
      v = v1;
    }
  }
  dtz = v;
  return true;
}

bool Tablebases::root_moves(const Board &b, bool fifty_move_rule, std::vector<Move> &keep,
                            int &wdl) const {
  if (largest == 0 || pop_count(b.occupied) > largest || has_castling(b)) return false;
  Board root = b;
  root.set_network(false);
  const int clock = b.half_move_clock;
  struct Ranked {
    Move move;
    int rank, dtz;
  };
  std::vector<Ranked> ranked;
  // By DTZ: the plies to the next zeroing move after each move, against
  // the plies the fifty-move rule leaves.
  bool ok = true;
  for_each_legal(root, [&](const Move &m, Board &after) {
    int d;
    if (after.half_move_clock == 0) {
      int w;
      if (!probe_wdl(after, w)) return ok = false;
      d = dtz_before_zeroing(-w);
    } else if (after.in_check(after.to_move()) && after.child_count() == 0) {
      d = 1;
    } else {
      int cd;
      if (!probe_dtz(after, cd)) return ok = false;
      d = cd < 0 ? 1 - cd : cd > 0 ? -cd - 1 : 0;
    }
    int rank = 0;
    if (d > 0) rank = !fifty_move_rule || d + clock <= 100 ? 2 : 1;
    if (d < 0) rank = !fifty_move_rule || -d + clock <= 100 ? -2 : -1;
    ranked.push_back({m, rank, d});
    return true;
  });
  if (!ok) {
    // Without DTZ, by WDL alone.
    ranked.clear();
    ok = true;
    for_each_legal(root, [&](const Move &m, Board &after) {
      int w;
      if (!probe_wdl(after, w)) return ok = false;
      w = -w;
      if (!fifty_move_rule && (w == 1 || w == -1)) w *= 2;
      ranked.push_back({m, w, 0});
      return true;
    });
    if (!ok) return false;
  }
  if (ranked.empty()) return false;
  int best = -3;
  for (const Ranked &r : ranked) best = std::max(best, r.rank);
  // A win is played by the shortest way to its next zeroing move (a win
  // merely kept in reach of the rule, move after move, can run the clock
  // out); likewise the shortest way to a spoiled win, the longest to a loss.
  // A draw keeps every drawing move.
  int best_dtz = 0;
  bool first = true;
  for (const Ranked &r : ranked)
    if (r.rank == best && best != 0) {
      if (first || r.dtz < best_dtz) best_dtz = r.dtz;
      first = false;
    }
  keep.clear();
  for (const Ranked &r : ranked)
    if (r.rank == best && (best == 0 || r.dtz == best_dtz)) keep.push_back(r.move);
  wdl = best;
  return true;
}
