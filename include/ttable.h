// The transposition table.
#pragma once

#include "board.h"
#include "common.h"
#include "move.h"

class TTable {
 public:
  struct Entry {
    hash_t key;
    Move move;
    Score score;
    int32 depth;
    SKind skind;
    int32 pad;
  };

  uint32 sz;
  Entry *table;
  uint64 hits, misses, writes, collisions;

  explicit TTable(unsigned sz);
  ~TTable();
  TTable(const TTable &) = delete;
  TTable &operator=(const TTable &) = delete;

  void set(const Board &b, SKind k, Move m, Score s, int depth);
  SKind lookup(const Board &b, Move &m, Score &s, int &depth);
  Move get_move(const Board &b);
  // The slot of a position: hash mod sz, a mask when sz is a power of two.
  Entry &slot(hash_t h) const {
    return table[(sz & (sz - 1)) == 0 ? (h & (sz - 1)) : (h % sz)];
  }
  // Starts loading the slot of a position that is about to be probed.
  void prefetch(hash_t h) const { __builtin_prefetch(&slot(h)); }
  bool free_entry(const Board &b) const { return slot(b.hash).key == 0; }
  void clear();
  void clear_statistics() { hits = misses = writes = collisions = 0; }
};
