// The default search's transposition table.
#include "search/search_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The data word: move 0-15, score 16-31, eval 32-47, depth 48-55 (offset by
// 2 so that DEPTH_NONE is 0), bound 56-57, age 58-63.
uint64 pack(uint16 move, int score, int eval, int depth, SKind bound, unsigned age) {
  return static_cast<uint64>(move) | static_cast<uint64>(static_cast<uint16>(score)) << 16 |
         static_cast<uint64>(static_cast<uint16>(eval)) << 32 |
         static_cast<uint64>(static_cast<uint8>(depth + 2)) << 48 |
         static_cast<uint64>(bound) << 56 | static_cast<uint64>(age) << 58;
}
int depth_of(uint64 d) { return static_cast<int>((d >> 48) & 0xFF) - 2; }
unsigned age_of(uint64 d) { return static_cast<unsigned>(d >> 58); }

}  // namespace

Search_Table::Search_Table(unsigned megabytes) {
  if (!resize(megabytes)) throw std::bad_alloc();
}

Search_Table::~Search_Table() {
  if (memory) free_memory(memory, mapped_bytes);
}

bool Search_Table::allocate(std::size_t bytes, void *&memory, std::size_t &mapped,
                            Cluster *&clusters) {
#if defined(__linux__)
  // Mapped memory is zeroed as each page is first touched. Aligned to 2 MiB
  // and marked, the table can be held in huge pages where the system gives
  // them: far fewer address translations to miss on a probe. Where it does
  // not, the mark does nothing and the pages are the ordinary ones.
  const std::size_t huge_page = 2 * 1024 * 1024;
  const std::size_t size = bytes + huge_page;
  void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block != MAP_FAILED) {
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(block) + huge_page - 1) &
                              ~static_cast<std::uintptr_t>(huge_page - 1);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void *>(at), bytes, MADV_HUGEPAGE);
#endif
    memory = block;
    mapped = size;
    clusters = reinterpret_cast<Cluster *>(at);
    return true;
  }
#endif
  // Zeroed memory is an empty table; a large calloc maps fresh pages, which
  // the system zeroes only when they are first touched.
  void *fresh = std::calloc(bytes + 64, 1);
  if (!fresh) return false;
  memory = fresh;
  mapped = 0;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(fresh);
  clusters = reinterpret_cast<Cluster *>((at + 63) & ~static_cast<std::uintptr_t>(63));
  return true;
}

void Search_Table::free_memory(void *memory, std::size_t mapped) {
#if defined(__linux__)
  if (mapped > 0) {
    munmap(memory, mapped);
    return;
  }
#endif
  std::free(memory);
}

bool Search_Table::resize(unsigned megabytes) {
  if (megabytes < 1) megabytes = 1;
  const uint64 n = static_cast<uint64>(megabytes) * 1024 * 1024 / sizeof(Cluster);
  void *fresh;
  std::size_t fresh_mapped;
  Cluster *fresh_clusters;
  if (!allocate(n * sizeof(Cluster), fresh, fresh_mapped, fresh_clusters)) return false;
  if (memory) free_memory(memory, mapped_bytes);
  memory = fresh;
  mapped_bytes = fresh_mapped;
  clusters = fresh_clusters;
  count = n;
  size_mb = megabytes;
  age = 0;
  return true;
}

void Search_Table::release(unsigned megabytes) {
  if (memory) free_memory(memory, mapped_bytes);
  memory = nullptr;
  mapped_bytes = 0;
  clusters = nullptr;
  count = 0;
  size_mb = std::max(megabytes, 1u);
  age = 0;
}

bool Search_Table::ensure() {
  for (unsigned mb = size_mb; !memory && mb >= 1; mb /= 2) resize(mb);
  return memory != nullptr;
}

void Search_Table::clear() {
  if (clusters) std::memset(static_cast<void *>(clusters), 0, count * sizeof(Cluster));
  age = 0;
}

bool Search_Table::probe(hash_t key, Table_Hit &hit) const {
  const Cluster &c = cluster(key);
  for (const Entry &e : c.entry) {
    const uint64 d = e.data.load(std::memory_order_relaxed);
    if ((e.check.load(std::memory_order_relaxed) ^ d) != key || d == 0) continue;
    hit.move = static_cast<uint16>(d);
    hit.score = static_cast<int16>(d >> 16);
    hit.eval = static_cast<int16>(d >> 32);
    hit.depth = depth_of(d);
    hit.bound = static_cast<SKind>((d >> 56) & 3);
    return true;
  }
  return false;
}

void Search_Table::store(hash_t key, uint16 move, int score, int eval, int depth, SKind bound) {
  Cluster &c = cluster(key);
  Entry *target = nullptr;
  int worst = 0;
  for (Entry &e : c.entry) {
    const uint64 d = e.data.load(std::memory_order_relaxed);
    if ((e.check.load(std::memory_order_relaxed) ^ d) == key && d != 0) {
      // The same position: keep its move when the new result has none, and
      // a deeper result of this search unless the new one is exact.
      if (move == 0) move = static_cast<uint16>(d);
      if (bound != EXACT_VALUE && age_of(d) == age && depth_of(d) > depth + 3) return;
      target = &e;
      break;
    }
    // Otherwise the shallowest entry, older searches' first.
    const int value = depth_of(d) - 8 * static_cast<int>((age - age_of(d)) & AGE_MASK);
    if (!target || value < worst) {
      target = &e;
      worst = value;
    }
  }
  const uint64 d = pack(move, score, eval, depth, bound, age);
  target->check.store(key ^ d, std::memory_order_relaxed);
  target->data.store(d, std::memory_order_relaxed);
}

int Search_Table::hashfull() const {
  if (!clusters) return 0;
  const uint64 sample = count < 250 ? count : 250;
  int used = 0;
  for (uint64 i = 0; i < sample; i++)
    for (const Entry &e : clusters[i].entry) {
      const uint64 d = e.data.load(std::memory_order_relaxed);
      if (d != 0 && age_of(d) == age) used++;
    }
  return sample == 0 ? 0 : static_cast<int>(used * 1000 / (sample * CLUSTER));
}
