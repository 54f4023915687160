// The transposition table: its memory, mapped on huge pages when large, and
// entries that threads share without locks.
#include "classic/ttable.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Large tables are mapped directly, aligned to and advised onto huge pages:
// every probe lands on a random slot, and huge pages spare a TLB miss per
// probe. Anonymous mappings come zero-filled.
inline bool mapped(std::size_t bytes) { return bytes >= HUGE_PAGE && bytes % HUGE_PAGE == 0; }

void *map_table(std::size_t bytes) {
  void *p =
      mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) munmap(p, aligned - start);
  const std::uintptr_t end = start + bytes + HUGE_PAGE;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void *>(aligned + bytes), end - (aligned + bytes));
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(aligned);
}

}  // namespace

TTable::TTable(unsigned size)
    : slot_count(size),
      table(nullptr),
      generation(1),
      table_bytes(0),
      hits(0),
      misses(0),
      writes(0),
      collisions(0) {}

TTable::~TTable() { release(table, table_bytes); }

TTable::Entry *TTable::map_entries(uint32 entries, std::size_t &mapped_bytes) {
  const std::size_t bytes = static_cast<std::size_t>(entries) * sizeof(Entry);
  Entry *t = mapped(bytes) ? static_cast<Entry *>(map_table(bytes)) : nullptr;
  mapped_bytes = t ? bytes : 0;
  if (!t) t = static_cast<Entry *>(std::calloc(entries, sizeof(Entry)));
  return t;
}

void TTable::release(Entry *t, std::size_t mapped_bytes) {
  if (!t) return;
  if (mapped_bytes > 0)
    munmap(t, mapped_bytes);
  else
    std::free(t);
}

void TTable::allocate_or_exit() {
  table = map_entries(slot_count, table_bytes);
  generation = 1;
  if (!table) {
    fprintf(stderr, "Cannot allocate the hash tables.\n");
    std::exit(1);
  }
}

void TTable::prepare() {
  if (table) return;
  allocate_or_exit();
  std::memset(static_cast<void *>(table), 0, sizeof(Entry) * slot_count);
}

uint32 TTable::entries_for(unsigned megabytes) {
  const uint64 bytes = static_cast<uint64>(std::max(megabytes, 1u)) << 20;
  uint64 entries = 1;
  while (entries * 2 * sizeof(Entry) <= bytes && entries * 2 <= 0x80000000ULL) entries *= 2;
  return static_cast<uint32>(entries);
}

bool TTable::resize(unsigned megabytes) {
  const uint32 entries = entries_for(megabytes);
  // The new table is mapped and touched now, before any search's clock
  // runs; when it cannot be had the old one stays as it was.
  std::size_t bytes = 0;
  Entry *t = map_entries(entries, bytes);
  if (!t) return false;
  release(table, table_bytes);
  table = t;
  table_bytes = bytes;
  generation = 1;
  std::memset(static_cast<void *>(table), 0, sizeof(Entry) * entries);
  slot_count = entries;
  clear_statistics();
  return true;
}

void TTable::unmap(unsigned megabytes) {
  release(table, table_bytes);
  table = nullptr;
  table_bytes = 0;
  generation = 1;
  slot_count = entries_for(megabytes);
  clear_statistics();
}

namespace {

// The four words of an entry: the check word is the key with the other
// three mixed in, so that an entry half written by one thread while another
// reads it fails the key comparison instead of passing for a stored result.
inline uint64 pack_move(const Move &m) {
  uint64 w;
  static_assert(sizeof(Move) == sizeof w, "a move fills one word");
  std::memcpy(&w, &m, sizeof w);
  return w;
}
inline Move unpack_move(uint64 w) {
  Move m;
  std::memcpy(static_cast<void *>(&m), &w, sizeof m);
  return m;
}
inline uint64 pack_pair(uint32 low, uint32 high) { return uint64(low) | (uint64(high) << 32); }

// One entry as read: its key, and the words it came with.
struct Read_Entry {
  hash_t key;
  uint64 move, value, info;
  uint32 generation() const { return static_cast<uint32>(info >> 32); }
  SKind skind() const { return static_cast<SKind>(static_cast<int32>(info & 0xFFFFFFFF)); }
  Score score() const { return static_cast<Score>(static_cast<int32>(value & 0xFFFFFFFF)); }
  int32 depth() const { return static_cast<int32>(value >> 32); }
};

inline Read_Entry read(const TTable::Entry &e) {
  Read_Entry r;
  r.move = e.move.load(std::memory_order_relaxed);
  r.value = e.value.load(std::memory_order_relaxed);
  r.info = e.info.load(std::memory_order_relaxed);
  r.key = e.check.load(std::memory_order_relaxed) ^ r.move ^ r.value ^ r.info;
  return r;
}

}  // namespace

void TTable::set(const Board &b, SKind k, Move m, Score s, int depth, bool count) {
  allocate();
  Entry &e = slot(b.hash);
  const Read_Entry old = read(e);
  if (count) {
    writes++;
    if (old.generation() == generation && old.key != 0 && old.key != b.hash) collisions++;
  }
  const uint64 move = pack_move(m);
  const uint64 value = pack_pair(static_cast<uint32>(s), static_cast<uint32>(depth));
  const uint64 info = pack_pair(static_cast<uint32>(k), generation);
  e.move.store(move, std::memory_order_relaxed);
  e.value.store(value, std::memory_order_relaxed);
  e.info.store(info, std::memory_order_relaxed);
  e.check.store(b.hash ^ move ^ value ^ info, std::memory_order_relaxed);
}

SKind TTable::lookup(const Board &b, Move &m, Score &s, int &depth, bool count) {
  allocate();
  const Read_Entry e = read(slot(b.hash));
  if (e.key == b.hash && e.generation() == generation && e.skind() != NULL_SKIND) {
    if (count) hits++;
    m = unpack_move(e.move);
    s = e.score();
    depth = e.depth();
    return e.skind();
  }
  if (count) misses++;
  m = NULL_MOVE;
  s = 0;
  depth = 0;
  return NULL_SKIND;
}

Move TTable::get_move(const Board &b, bool count) {
  allocate();
  const Read_Entry e = read(slot(b.hash));
  if (e.key == b.hash && e.generation() == generation && e.skind() != NULL_SKIND) {
    if (count) hits++;
    return unpack_move(e.move);
  }
  if (count) misses++;
  return NULL_MOVE;
}

bool TTable::free_entry(const Board &b) const {
  if (!table) return true;
  const Read_Entry e = read(slot(b.hash));
  return e.generation() != generation || e.key == 0;
}

void TTable::clear() {
  if (table && ++generation == 0) {
    std::memset(static_cast<void *>(table), 0, sizeof(Entry) * slot_count);
    generation = 1;
  }
  clear_statistics();
}
