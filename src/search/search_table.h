// The transposition table of the default search: kept from move to move,
// its entries aged by the search that wrote them, shared by all threads.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/common.h"

// A stored result: its move (from, to and promotion, in 16 bits), score and
// static evaluation, depth, bound and the age of the search that wrote it.
struct Table_Hit {
  uint16 move = 0;
  int16 score = 0;
  int16 eval = 0;
  int depth = 0;
  SKind bound = NULL_SKIND;
};

class Search_Table {
 public:
  // The depth of an entry that holds only a static evaluation, and the
  // least depth stored (the quiescence search's).
  static const int DEPTH_NONE = -2;

  explicit Search_Table(unsigned megabytes = 16);
  ~Search_Table();
  Search_Table(const Search_Table &) = delete;
  Search_Table &operator=(const Search_Table &) = delete;

  // Sets the size in MiB (at least 1), emptying the table; false, and the
  // table stays as it was, when the memory cannot be had.
  bool resize(unsigned megabytes);
  unsigned megabytes() const { return size_mb; }
  // Gives the memory back: the table is had again, megabytes MiB of it,
  // when ensure() is next called.
  void release(unsigned megabytes);
  bool allocated() const { return memory != nullptr; }
  // Has the memory of a released table: its size, or (when that cannot be
  // had) the largest halving of it that can; false when not even 1 MiB can.
  bool ensure();
  // Empties the table (the memory is zeroed).
  void clear();
  // A new search: entries written before it age.
  void new_search() { age = (age + 1) & AGE_MASK; }

  bool probe(hash_t key, Table_Hit &hit) const;
  void store(hash_t key, uint16 move, int score, int eval, int depth, SKind bound);
  void prefetch(hash_t key) const { __builtin_prefetch(&cluster(key)); }
  // Entries of the current search per mille, from a sample of the table.
  int hashfull() const;

 private:
  // Each entry is two words read and written whole: the key mixed with the
  // data, and the data. A torn pair (two threads writing at once) fails the
  // key check and reads as a miss.
  struct Entry {
    std::atomic<uint64> check;
    std::atomic<uint64> data;
  };
  static const int CLUSTER = 4;
  struct alignas(64) Cluster {
    Entry entry[CLUSTER];
  };
  static const unsigned AGE_MASK = 63;

  Cluster &cluster(hash_t key) const {
    return clusters[static_cast<std::size_t>((static_cast<unsigned __int128>(key) * count) >> 64)];
  }

  // A zeroed block of bytes (memory as allocated, mapped its size when it
  // was mapped, else 0; clusters where the table starts), false when it
  // cannot be had; free_memory gives it back.
  static bool allocate(std::size_t bytes, void *&memory, std::size_t &mapped, Cluster *&clusters);
  static void free_memory(void *memory, std::size_t mapped);

  // As allocated: mapped (of mapped_bytes) with clusters at its first huge
  // page, else from calloc (mapped_bytes 0) with them at its first cache line.
  void *memory = nullptr;
  std::size_t mapped_bytes = 0;
  Cluster *clusters = nullptr;
  uint64 count = 0;
  unsigned size_mb = 0;
  unsigned age = 0;
};
