// The pawn-structure hash table.
#pragma once

#include "base/common.h"
#include "chess/board.h"

class PHash {
 public:
  struct Entry {
    hash_t key;
    Score score;
  };

  uint32 slot_count;
  Entry *table;  // null until the first probe or store
  uint64 hits, misses, writes, collisions;

  explicit PHash(unsigned slot_count);
  ~PHash();
  PHash(const PHash &) = delete;
  PHash &operator=(const PHash &) = delete;

  // Inline: every evaluation asks twice, and nearly always finds it.
  bool lookup(const hash_t &key, Score &s) {
    allocate();
    const Entry &e = table[slot(key)];
    if (e.key == key) {
      hits++;
      s = e.score;
      return true;
    }
    misses++;
    return false;
  }
  void set(const hash_t &key, Score s);
  // Empties every slot and zeroes the counters.
  void clear();
  // Allocates the table when it is not yet; without the memory for it the
  // program ends with exit status 1. Only the main thread allocates so: a
  // helper's table is had when the helper starts (try_allocate).
  void allocate() {
    if (__builtin_expect(table == nullptr, 0)) allocate_or_exit();
  }
  // Allocates and clears a table of entries slots in place of the one there
  // is; false, and no table, when the memory cannot be had.
  bool try_allocate(uint32 entries);
  // A cleared table of entries slots, to be adopted (and then freed) by a
  // table of another thread; null when the memory cannot be had.
  static Entry *new_entries(uint32 entries);
  // Takes t, of entries slots, from new_entries as this table.
  void adopt(Entry *t, uint32 entries);
  // key mod slot_count; the table in use has a power-of-two size, where the remainder
  // is a mask and needs no division.
  uint64 slot(hash_t key) const {
    return (slot_count & (slot_count - 1)) == 0 ? key & (slot_count - 1) : key % slot_count;
  }
  // Starts loading the slot of key, once the table exists.
  void prefetch(hash_t key) const {
    if (table) __builtin_prefetch(&table[slot(key)]);
  }

 private:
  void allocate_or_exit();
};

// The sizes of the pawn table of a search's main thread (16 MiB, the
// engine's, which both of its searches share, allocated when first used)
// and of each helper thread's (had when the thread count is set).
const uint32 MAIN_PAWN_ENTRIES = 0x100000;
const uint32 HELPER_PAWN_ENTRIES = 0x10000;
