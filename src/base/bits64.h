// Operations on 64-bit words used as square sets (bit i = square i).
#pragma once

#include "base/common.h"

typedef uint64 bits64;

inline bool test_bit(bits64 w, coord i) { return (w & (1ULL << i)) != 0; }
inline bits64 set_bit(bits64 w, coord i) { return w | (1ULL << i); }
inline bits64 clear_lsb(bits64 w) { return w & (w - 1); }
inline bits64 lsb(bits64 w) { return w & (0 - w); }

// Index of the lowest set bit; only called on non-empty words.
inline coord bit_idx(bits64 w) {
  return static_cast<coord>(__builtin_ffsll(static_cast<long long>(w)) - 1);
}

inline int pop_count(bits64 w) { return __builtin_popcountll(w); }

inline byte get_byte(bits64 w, int n) { return static_cast<byte>((w >> (8 * n)) & 0xFF); }
