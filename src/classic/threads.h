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
#include "classic/classic_search.h"
#include "eval/phash.h"

class Search_Threads : public Search_Helpers {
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
  bool set_count(Classic_Search &main, int threads);
  int count() const { return static_cast<int>(helpers.size()) + 1; }

  // Sets the helpers searching root with the main search's repetition record.
  void start(const Board &root) override;
  // Stops the helpers and waits until each has left its search.
  void stop() override;
  // The helpers' nodes in the current search.
  uint64 nodes() const override;
  // The deepest iteration a helper has completed in the current search.
  int deepest_completed() const override;
  // Once stopped: the helper with the deepest completed iteration (the first
  // of equals), or none.
  const Classic_Search *deepest_helper() const override;
  // The positions the threads are in the middle of searching.
  const Busy_Positions &busy_positions() const { return busy; }

 private:
  struct Helper {
    std::unique_ptr<Classic_Search> engine;
    std::thread thread;
  };

  void helper_loop(Classic_Search *engine, uint64 seen);
  void end_all();

  Classic_Search *main_engine = nullptr;
  std::vector<Helper> helpers;
  std::mutex lock;
  std::condition_variable changed;
  uint64 round = 0;   // one more for every search begun
  int searching = 0;  // helpers still in the current search
  bool quitting = false;
  Board root;
  std::atomic<bool> stop_flag{false};
  Busy_Positions busy;
};
