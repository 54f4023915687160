// The pawn-structure hash table.
#include "eval/phash.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps one entry per slot, overwritten by a later store, in a table allocated on first use.
// new_entries makes zeroed memory, adopt frees the old table and takes ownership of the new one,
// and the destructor frees the last.
PHash::PHash(unsigned size)
    : slot_count(size), table(nullptr), hits(0), misses(0), writes(0), collisions(0) {}

PHash::Entry *PHash::new_entries(uint32 entries) {
  // Every evaluation probes a random slot: on huge pages that costs no TLB
  // miss. aligned_alloc wants a multiple of the alignment for its size.
  const std::size_t HUGE_PAGE = std::size_t(2) << 20;
  const std::size_t bytes = static_cast<std::size_t>(entries) * sizeof(Entry);
  const std::size_t align = bytes >= HUGE_PAGE ? HUGE_PAGE : 64;
  // Rounds up to a multiple of align: 100 bytes at 64 become 128.
  const std::size_t rounded = (bytes + align - 1) / align * align;
  Entry *t = static_cast<Entry *>(std::aligned_alloc(align, rounded));
  if (!t) return nullptr;
#ifdef MADV_HUGEPAGE
  if (align == HUGE_PAGE) madvise(t, rounded, MADV_HUGEPAGE);
#endif
  std::memset(static_cast<void *>(t), 0, bytes);
  return t;
}

void PHash::adopt(Entry *t, uint32 entries) {
  std::free(table);
  table = t;
  slot_count = entries;
  hits = misses = writes = collisions = 0;
}

bool PHash::try_allocate(uint32 entries) {
  Entry *t = new_entries(entries);
  // On failure the table in use and its counters stay as they were.
  if (!t) return false;
  adopt(t, entries);
  return true;
}

void PHash::allocate_or_exit() {
  if (!try_allocate(slot_count)) {
    fprintf(stderr, "Cannot allocate the hash tables.\n");
    std::exit(1);
  }
}

PHash::~PHash() { std::free(table); }

void PHash::clear() {
  if (table) std::memset(static_cast<void *>(table), 0, sizeof(Entry) * slot_count);
  hits = misses = writes = collisions = 0;
}

void PHash::set(const hash_t &key, Score s) {
  allocate();
  Entry &e = table[slot(key)];
  writes++;
  // Storing the same key again is no collision, nor is filling a slot whose key is zero.
  if (e.key != 0 && e.key != key) collisions++;
  e.key = key;
  e.score = s;
}
