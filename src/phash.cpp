// The pawn-structure hash table.
#include "phash.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each thread has its own table, so probes need no lock. The argument counts entries, not bytes,
// and the constructor allocates nothing.
thread_local PHash ph(0x100000);

PHash::PHash(unsigned size)
    : sz(size), table(nullptr), hits(0), misses(0), writes(0), collisions(0) {}

void PHash::allocate_or_exit() {
  // Every evaluation probes a random slot: on huge pages that costs no TLB
  // miss. aligned_alloc wants a multiple of the alignment for its size.
  const std::size_t HUGE_PAGE = std::size_t(2) << 20;
  const std::size_t bytes = static_cast<std::size_t>(sz) * sizeof(Entry);
  const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  table = static_cast<Entry *>(std::aligned_alloc(HUGE_PAGE, rounded));
  if (table) {
#ifdef MADV_HUGEPAGE
    madvise(table, rounded, MADV_HUGEPAGE);
#endif
    std::memset(static_cast<void *>(table), 0, bytes);
  }
  if (!table) {
    fprintf(stderr, "Cannot allocate the hash tables.\n");
    std::exit(1);
  }
}

PHash::~PHash() { std::free(table); }

void PHash::clear() {
  if (table) std::memset(static_cast<void *>(table), 0, sizeof(Entry) * sz);
  hits = misses = writes = collisions = 0;
}

void PHash::set(const hash_t &key, Score s) {
  allocate();
  Entry &e = table[slot(key)];
  writes++;
  // Key 0 marks an empty slot. Only displacing a different position counts as a collision; the
  // newcomer replaces it regardless.
  if (e.key != 0 && e.key != key) collisions++;
  e.key = key;
  e.score = s;
}
