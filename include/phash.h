// The pawn-structure hash table and the pawn set helpers.
#pragma once

#include "board.h"
#include "common.h"

class PHash {
 public:
  struct Entry {
    hash_t key;
    Score score;
  };

  uint32 sz;
  Entry *table;  // null until the first probe or store
  uint64 hits, misses, writes, collisions;

  explicit PHash(unsigned sz);
  ~PHash();
  PHash(const PHash &) = delete;
  PHash &operator=(const PHash &) = delete;

  bool lookup(const hash_t &key, Score &s);
  void set(const hash_t &key, Score s);
  // Empties every slot and zeroes the counters.
  void clear();
  // Allocates the table when it is not yet; without the memory for it the
  // program ends with exit status 1.
  void allocate() {
    if (__builtin_expect(table == nullptr, 0)) allocate_or_exit();
  }

 private:
  void allocate_or_exit();
};

// The pawn hash (16 MiB) of each searching thread, allocated when first used.
extern thread_local PHash ph;

inline bitboard pawn_forward_rank(bitboard pawns, Color c) {
  return c == WHITE ? pawns << 8 : pawns >> 8;
}
inline bitboard pawn_backward_rank(bitboard pawns, Color c) {
  return c == WHITE ? pawns >> 8 : pawns << 8;
}
inline bitboard pawn_attacks(bitboard pawns, Color c) {
  if (c == WHITE) return ((pawns & ~FILE_H_MASK) << 9) | ((pawns & ~FILE_A_MASK) << 7);
  return ((pawns & ~FILE_A_MASK) >> 9) | ((pawns & ~FILE_H_MASK) >> 7);
}
bitboard pawn_all_attack_spans(bitboard pawns, Color c);
