// The threads of a parallel search: helpers that search the main search's
// root at the same time, each with its own killers, history, repetition
// record and statistics, sharing the transposition table. What they store
// there speeds the main search, which alone keeps the time, prints and plays.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chess/board.h"
#include "classic/search.h"
#include "eval/phash.h"

class Search_Threads {
 public:
  // The most threads a search takes, its main thread included.
  static const int MAX_THREADS = 256;

  Search_Threads() = default;
  ~Search_Threads();
  Search_Threads(const Search_Threads &) = delete;
  Search_Threads &operator=(const Search_Threads &) = delete;

  // Threads in all, the main search's included; 1 is the main search alone.
  // Only between searches. False, and nothing changes, when the threads
  // cannot be started.
  bool set_count(Search_Engine &main, int threads);
  int count() const { return static_cast<int>(helpers.size()) + 1; }

  // Sets the helpers searching root with the main search's repetition record.
  void start(const Board &root);
  // Stops the helpers and waits until each has left its search.
  void stop();
  // The helpers' nodes in the current search.
  uint64 nodes() const;
  // The deepest iteration a helper has completed in the current search.
  int deepest_completed() const;
  // Once stopped: the helper with the deepest completed iteration (the first
  // of equals), or none.
  const Search_Engine *deepest_helper() const;

 private:
  struct Helper {
    std::unique_ptr<Search_Engine> engine;
    std::thread thread;
  };

  void helper_loop(Search_Engine *engine, PHash::Entry *pawns, uint64 seen);
  void end_all();

  Search_Engine *main_engine = nullptr;
  std::vector<Helper> helpers;
  std::mutex lock;
  std::condition_variable changed;
  uint64 round = 0;   // one more for every search begun
  int searching = 0;  // helpers still in the current search
  bool quitting = false;
  Board root;
  std::atomic<bool> stop_flag{false};
};

// The positions the threads of a parallel search are in the middle of
// searching, by key, one a slot: a thread that finds a move leading to one of
// them searches that move after its others, when the other thread's result
// may already stand in the table.
class Busy_Positions {
 public:
  static const uint32 SIZE = 8192;
  // Marks key as being searched unless its slot is taken; true when it was
  // marked by this call, which the caller then undoes with leave.
  bool enter(hash_t key) {
    uint64 expected = 0;
    return slot(key).compare_exchange_strong(expected, key, std::memory_order_relaxed);
  }
  void leave(hash_t key) { slot(key).store(0, std::memory_order_relaxed); }
  bool busy(hash_t key) const { return slot(key).load(std::memory_order_relaxed) == key; }
  // How many positions are marked; none between searches.
  uint32 marked() const {
    uint32 n = 0;
    for (const auto &s : slots) n += s.load(std::memory_order_relaxed) != 0;
    return n;
  }

 private:
  std::atomic<uint64> &slot(hash_t key) const { return slots[key & (SIZE - 1)]; }
  mutable std::atomic<uint64> slots[SIZE] = {};
};

extern Busy_Positions busy_positions;

// The session's search threads.
extern Search_Threads search_threads;
