// The transposition table.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/common.h"
#include "chess/board.h"
#include "chess/move.h"

// Aligned to a cache line, and its counts on a line of their own: every
// thread of a parallel search reads the size, memory and generation at every
// probe, while the owner writes the counts at every probe.
class alignas(64) TTable {
 public:
  // Four words, each read and written whole: the key mixed with the other
  // three, the move, score and depth, kind and the table's generation when
  // stored (any other generation is an empty slot). Zeroed memory is empty.
  struct Entry {
    std::atomic<uint64> check;
    std::atomic<uint64> move;
    std::atomic<uint64> value;
    std::atomic<uint64> info;
  };

  uint32 slot_count;  // entries
  // Null until the first store or probe maps it (or a resize of a mapped table).
  Entry *table;

 private:
  uint32 generation;  // never 0, the generation of fresh (zero-filled) memory
  // The bytes of the table's mapping, unmapped with that size whatever the
  // entry count has been set to since; 0 when it came from the heap.
  std::size_t table_bytes;

 public:
  alignas(64) uint64 hits;
  uint64 misses, writes, collisions;

  explicit TTable(unsigned slot_count);
  ~TTable();
  TTable(const TTable &) = delete;
  TTable &operator=(const TTable &) = delete;

  // Maps the table when it is not yet; without the memory for it the program
  // ends with exit status 1.
  void allocate() {
    if (__builtin_expect(table == nullptr, 0)) allocate_or_exit();
  }
  // Sets the size to the largest power-of-two number of entries that fits in
  // megabytes MiB (at least one MiB), emptying the table. The new table is
  // mapped and touched at once; when it cannot be had the old one stays and
  // the answer is false.
  bool resize(unsigned megabytes);
  // Maps the table when it is not yet and touches every page of it, so that
  // the first search does not pay for the memory it finds: done when a game
  // begins, before any clock runs.
  void prepare();
  // Unmaps the table and sets the size for megabytes MiB: the table is
  // mapped again when first used.
  void unmap(unsigned megabytes);
  static uint32 entries_for(unsigned megabytes);

  // A store and two probes; each counts in the statistics when count is
  // set. Only the thread that owns the statistics counts: the threads that
  // help it would race on them.
  void set(const Board &b, SKind k, Move m, Score s, int depth, bool count = true);
  SKind lookup(const Board &b, Move &m, Score &s, int &depth, bool count = true);
  Move get_move(const Board &b, bool count = true);
  // The slot of a position: hash mod slot_count, a mask when slot_count is a power of two.
  // The table must have been mapped.
  Entry &slot(hash_t h) const {
    return table[(slot_count & (slot_count - 1)) == 0 ? (h & (slot_count - 1)) : (h % slot_count)];
  }
  // Starts loading the slot of a position that is about to be probed.
  void prefetch(hash_t h) const {
    if (table) __builtin_prefetch(&slot(h));
  }
  bool free_entry(const Board &b) const;
  // Empties the table. A new generation makes every stored entry an empty
  // slot; only when the generation count wraps round is the memory cleared.
  void clear();
  void clear_statistics() { hits = misses = writes = collisions = 0; }

 private:
  void allocate_or_exit();
  // A zeroed table of entries, mapped on huge pages when large (mapped_bytes
  // is then its size, else 0); null when the memory cannot be had.
  static Entry *map_entries(uint32 entries, std::size_t &mapped_bytes);
  static void release(Entry *table, std::size_t mapped_bytes);
};
