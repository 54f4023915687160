// Syzygy tablebases. A table file starts with a magic number and a byte of
// flags, then, for each side to move it stores (or for each of the four
// files of the leading pawn, and each side), the order of its pieces and how
// the groups of like pieces are indexed. The values, in index order, are
// compressed by a grammar of symbol pairs whose symbols are coded by a
// canonical Huffman code, in blocks; an index table and a block size table
// find the block of an index. Every read is checked against the file's size:
// a damaged file gives "not in the tables", never a read outside it.
#include "chess/syzygy_table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Syzygy {

// Returns an empty string on success, else a reason worded to follow the file's name. m is filled
// only on the last lines, so a refused file leaves it as it was.
std::string open_map(const std::string &file, Mapping &m) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "is not a regular file";
  }
  const size_t size = static_cast<size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file is caught here, with a clearer reason.
  if (size == 0) {
    ::close(fd);
    return "is empty";
  }
  // A size of 80 bytes (64 + 16) passes, 100 is refused. The least size that passes is 16, which
  // is why the loaders can read the magic and the flags byte at offset 4 without checking the
  // length.
  if (size % 64 != 16) {
    ::close(fd);
    return "has a size (" + std::to_string(size) + " bytes) no table has: truncated?";
  }
  // The mapping outlives the descriptor, which can be closed at once whether or not mmap
  // succeeded.
  void *p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return std::string("cannot be mapped (") + std::strerror(errno) + ")";
#ifdef MADV_RANDOM
  // Probes jump about the file, so reading ahead would mostly fetch pages nobody wants. It is only
  // a hint, and its result is ignored.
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
  // A constant table has a header of two bytes and no index, sizes or data. Its one value is kept
  // in min_len, where decompress finds it; for DTZ that value is 0.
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
  // decompress depends on these bounds: it shifts by idx_bits - 1, it shifts by 64 - length
  // (undefined for a length of 0), and its window is sure to hold only 33 unread bits, so a code
  // may not be longer than 32.
  if (p.idx_bits == 0 || p.idx_bits > 40 || p.block_bits > 30 || min_len == 0 || max_len > 32 ||
      max_len < min_len)
    return false;
  p.blocks = p.real_blocks + extra;
  // The number of code lengths, each with a 16-bit lowest symbol. Lengths 3 to 7 give h = 5: the
  // lowest symbols take at + 10 to at + 19, the symbol count is at at + 20 and the pairs start at
  // at + 22.
  const unsigned h = max_len - min_len + 1;
  if (!d.u16le(at + 10 + 2 * h, p.num_syms)) return false;
  // Pairs name their symbols in 12 bits, so more than 4096 could not be referred to.
  if (p.num_syms == 0 || p.num_syms > 4096) return false;
  p.lowest_sym = at + 10;
  p.sym_pat = at + 12 + 2 * h;
  p.min_len = min_len;
  // Three bytes a symbol, and a padding byte after an odd number of them: 5 symbols take 16 bytes.
  // An even at thus gives an even next.
  next = at + 12 + 2 * h + 3 * size_t(p.num_syms) + (p.num_syms & 1);
  if (next > d.n) return false;

  // One index entry of 6 bytes for every 2^idx_bits indices, rounded up: 2500 indices with
  // idx_bits 10 need 3 entries, 18 bytes.
  const uint64_t indices = (count + (uint64_t(1) << p.idx_bits) - 1) >> p.idx_bits;
  p.index_size = 6 * indices;
  // The size table also covers the extra blocks, while the data holds the real ones only.
  p.size_size = 2 * p.blocks;
  p.data_size = (uint64_t(1) << p.block_bits) * p.real_blocks;

  // The length of each symbol, its pairs resolved depth first; a symbol
  // met again before its length is known makes a cycle: damaged.
  p.sym_len.assign(p.num_syms, 0);
  std::vector<uint8_t> state(p.num_syms, 0);  // 0 new, 1 being resolved, 2 done
  // An explicit stack, since a chain of pairs can be as deep as there are symbols.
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
      // Two 12-bit numbers in three bytes: 0x34 0x12 0x05 gives left 0x234 and right 0x051.
      const unsigned left = ((b1 & 0xF) << 8) | b0, right = (b2 << 4) | (b1 >> 4);
      // A right half of 0xFFF marks a symbol that is a value itself. sym_len is the number of
      // values less one, hence 0 here; a pair of two such symbols gets 0 + 0 + 1 = 1.
      if (right == 0xFFF) {
        p.sym_len[s] = 0;
        state[s] = 2;
        stack.pop_back();
        continue;
      }
      if (left >= p.num_syms || right >= p.num_syms) return false;
      bool pushed = false;
      // One child is pushed at a time, so that state 1 marks exactly the chain of symbols above
      // the current one. Pushing both at once would make a symbol shared by two branches look like
      // a cycle.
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

  // The first code of each length, worked out from the longest (0) to the shortest. With lengths 1
  // and 2 and lowest symbols 2 and 0, base[1] = 0 and base[0] = (0 + 2 - 0) / 2 = 1: codes 00 and
  // 01 are symbols 0 and 1, code 1 is symbol 2.
  p.base.assign(h, 0);
  for (int i = int(h) - 2; i >= 0; i--) {
    unsigned a, b;
    if (!d.u16le(p.lowest_sym + 2 * i, a) || !d.u16le(p.lowest_sym + 2 * i + 2, b)) return false;
    p.base[i] = (p.base[i + 1] + a - b) / 2;
  }
  // Aligns each first code to the top of 64 bits, so that decompress can compare it with its
  // window directly.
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
  // The callers run part 0 for every file and side, then part 1, then part 2, as the tables lie in
  // that order; at carries the position from call to call.
  if (part == 0) {
    p.index_table = at;
    at += p.index_size;
  } else if (part == 1) {
    p.size_table = at;
    at += p.size_size;
  } else {
    // Each data table starts at a multiple of 64 from the start of the file: 100 becomes 128.
    at = (at + 0x3F) & ~size_t(0x3F);
    p.data = at;
    at += p.data_size;
  }
  return at <= d.n;
}

// norm holds the size of a group at its first piece and 0 at the others. The leading group is 3 or
// 2 pieces whatever they are, the rest are runs of equal codes: five pieces with enc_type 0 and
// the last two alike give 3, 0, 0, 2, 0.
void set_norm_pieces(const Table &t, Coding &c) {
  for (int i = 0; i < t.num; i++) c.norm[i] = 0;
  c.norm[0] = t.enc_type == 0 ? 3 : 2;
  for (int i = c.norm[0]; i < t.num; i += c.norm[i])
    for (int j = i; j < t.num && c.pieces[j] == c.pieces[i]; j++) c.norm[i]++;
}

// The leading pawns come first, then the other side's pawns if there are any, then runs of equal
// codes. Pawns 2 and 1 with two kings give 2, 0, 1, 1, 1.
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
  // The number of placements of the leading group, by enc_type. 31332 is the sum of the four cases
  // in encode: 23436 + 6944 + 784 + 168.
  const uint64_t pivots[3] = {31332, 0, 462};
  const auto &cm = combinatorics();
  int n = 64 - c.norm[0];
  uint64_t f = 1;
  bool placed = false;
  // Each group's factor is the product of the sizes of those placed before it, and order is the
  // turn of the leading group. Four pieces with enc_type 0 and order 1: the single piece gets
  // factor 1 and has 61 squares, the leading group gets factor 61, and the size is 61 * 31332 =
  // 1911252. An order beyond the last group is never reached, and placed stays false.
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

// As factors_pieces, with a second turn, order2, for the other side's pawns; 0xF means there are
// none. The size depends on file, as the leading pawns have a different number of placements on
// each.
bool factors_pawns(const Table &t, Coding &c, unsigned order, unsigned order2, int file) {
  const auto &cm = combinatorics();
  int i = c.norm[0];
  if (order2 < 0xF) i += c.norm[i];
  // Squares left for the pieces once all pawns stand, even when a group of pieces takes its turn
  // before them: encode numbers the pieces after the pawns too.
  int n = 64 - i;
  uint64_t f = 1;
  bool placed = false, placed2 = order2 >= 0xF;
  for (int k = 0; (i < t.num || k == int(order) || k == int(order2)) && k < 16; k++) {
    // When order and order2 are equal, the second pawn group never gets its turn and the table is
    // refused.
    if (k == int(order)) {
      c.factor[0] = f;
      f *= cm.pawn_factor[c.norm[0] - 1][file];
      placed = true;
    } else if (k == int(order2)) {
      c.factor[c.norm[0]] = f;
      // Pawns have 48 squares, less those of the leading pawns.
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

// Returns an empty string or the reason for refusal. It must run before load_dtz, which compares
// its header with the t.files set here.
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
        // One byte serves both sides: 0x91 gives side 0 the code 1 and side 1 the code 9. That is
        // why at moves on only once, after both.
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
  // The headers start at an even offset: five pieces without pawns end at 5 + 6 = 11, so the first
  // header is at 12.
  at += at & 1;
  // Without the split flag only side 0 has values; side 1 has got its pieces and factors but is
  // not marked present here.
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

// Follows the steps of load_wdl, but with one coding per file of the leading pawn, taken from the
// low four bits, and with value maps between the headers and the tables.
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
    // Four maps, each a length and its entries. The index kept is that of the first entry, past
    // the length, counted from dtz_map_base: if the first map has 5 entries, the first two indices
    // are 1 and 7.
    if (!(t.dtz_flags[f] & 16)) {
      for (int i = 0; i < 4; i++) {
        unsigned len;
        if (!d.u8(at, len)) return "is truncated";
        t.dtz_map_idx[f][i] = at + 1 - t.dtz_map_base;
        at += 1 + len;
      }
    } else {
      // With 16-bit entries the index counts entries, not bytes: after a first map of 3 entries
      // the first two indices are 1 and 5. dtz_map_base is even, so once at is even too the
      // division is exact.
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
  // An index entry describes the middle of its span, so lit starts as the distance from there. For
  // idx 2500 and idx_bits 10 the entry is 2 and lit is 452 - 512 = -60.
  int64_t lit = int64_t(idx & ((uint64_t(1) << p.idx_bits) - 1)) - (int64_t(1) << (p.idx_bits - 1));
  uint64_t block;
  unsigned off;
  // An entry past the index table could still lie inside the file, where the read itself would not
  // fail.
  if (main_idx * 6 + 6 > p.index_size) return false;
  if (!d.u32le(p.index_table + 6 * main_idx, block) ||
      !d.u16le(p.index_table + 6 * main_idx + 4, off))
    return false;
  // off is the middle's place within the block. With off 20, lit goes from -60 to -40: the value
  // is in an earlier block. If that one holds 100 values (stored as 99), lit becomes 60, counted
  // from its start.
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
  // The extra blocks have sizes but no data.
  if (block >= p.real_blocks) return false;
  size_t ptr = p.data + (size_t(block) << p.block_bits);
  uint64_t code;
  if (!d.u64be(ptr, code)) return false;
  ptr += 8;
  const unsigned m = p.min_len, h = static_cast<unsigned>(p.base.size());
  unsigned bits = 0, sym;
  for (;;) {
    unsigned l = m;
    // Longer codes are numerically smaller once aligned, so the first base not above the window
    // gives the length. The last base is 0, which ends the search.
    while (code < p.base[l - m]) {
      l++;
      if (l - m >= h) return false;
    }
    unsigned first;
    if (!d.u16le(p.lowest_sym + 2 * size_t(l) - 2 * size_t(m), first)) return false;
    sym = first + static_cast<unsigned>((code - p.base[l - m]) >> (64 - l));
    if (sym >= p.num_syms) return false;
    // A symbol stands for sym_len + 1 values; those that end before lit are skipped whole.
    if (lit < int64_t(p.sym_len[sym]) + 1) break;
    lit -= p.sym_len[sym] + 1;
    code <<= l;
    bits += l;
    // bits counts the used bits not yet replaced. From 30, a code of 5 bits makes 35: the next 32
    // bits go in shifted left by 3, just below the 29 still unread.
    if (bits >= 32) {
      bits -= 32;
      uint64_t more;
      if (!d.u32be(ptr, more)) return false;
      code |= more << bits;
      ptr += 4;
    }
  }
  // Walks down the pairs to a single value. In a symbol of 3 values whose left half has 2, lit 2
  // goes to the right half with lit 0.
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

// The index of the squares pos (in the coding's piece order) in the table.
bool Table::encode(const Coding &c, int *pos, uint64_t &idx) const {
  // pos is mirrored and sorted in place, so the caller's array changes.
  const auto &cm = combinatorics();
  const int n = num;
  int i;
  if (!has_pawns) {
    // Mirrors the board until the first piece is in one quarter: 62 becomes 57, then 1.
    if (pos[0] & 4)
      for (int k = 0; k < n; k++) pos[k] ^= 7;
    if (pos[0] & 0x20)
      for (int k = 0; k < n; k++) pos[k] ^= 0x38;
    // The first piece off the diagonal decides the flip, as those before it are not moved by it.
    // If it comes after the leading group, nothing is flipped.
    for (i = 0; i < n; i++)
      if (off_diagonal(pos[i])) break;
    if (i < n && i < (enc_type == 0 ? 3 : 2) && off_diagonal(pos[i]) > 0)
      for (int k = 0; k < n; k++) pos[k] = flip_diagonal(pos[k]);
    if (enc_type == 0) {
      // a and b take out the squares already used, which leaves 63 choices for the second piece
      // and 62 for the third: squares 5, 9 and 20 count as 5, 8 and 18.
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
      // A negative entry marks a pair of squares that has no index.
      if (k < 0) return false;
      idx = static_cast<uint64_t>(k);
      i = 2;
    }
    idx *= c.factor[0];
  } else {
    // Pawns have a direction, so only left and right can be exchanged. The caller must put the
    // leading pawn in pos[0], as the sort below leaves it there, and pass the coding of its file.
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
        // The 8 squares of the first row hold no pawns, so square 8 counts as 0.
        s += cm.choose(pos[m] - below - 8, m - i + 1);
      }
      idx += s * c.factor[i];
      i = end;
    }
  }
  while (i < n) {
    const int t = c.norm[i];
    // A group size of 0 would loop for ever, and one too large would read past pos.
    if (t <= 0 || i + t > n) return false;
    // Like pieces are sorted so that exchanging them gives the same index. Two on 10 and 20, with
    // earlier pieces on 0, 5 and 15, count as 8 and 17: s = 8 + 17 * 16 / 2 = 144.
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
