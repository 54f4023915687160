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
  Entry *table;
  uint64 hits, misses, writes, collisions;

  explicit PHash(unsigned sz);
  ~PHash();
  PHash(const PHash &) = delete;
  PHash &operator=(const PHash &) = delete;

  bool lookup(const hash_t &key, Score &s);
  void set(const hash_t &key, Score s);
};

// The process-wide pawn hash (16 MiB); table is null when it could not be allocated.
extern PHash ph;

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
