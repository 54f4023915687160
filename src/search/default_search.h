// The default search: principal-variation alpha-beta over a per-ply stack
// with a transposition table kept between moves, pruning and reductions
// guided by the static evaluation and the move history, a quiescence search
// with check evasions, iterative deepening with aspiration windows, a time
// manager, and threads sharing the table (the lazy parallel search).
//
// It is independent of the session: it is given a position, the keys of the
// game's positions before it, one search's limits, a stop flag and callbacks,
// and answers with the move to play.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chess/board.h"
#include "eval/phash.h"
#include "search/search_limits.h"
#include "search/search_table.h"

class Search_Worker;

// The size of the session's table until the Hash option sets it.
const unsigned DEFAULT_SEARCHER_HASH_MB = 128;

class Default_Search {
 public:
  // Called with each line of thinking output (on the calling thread).
  typedef std::function<void(const Search_Report &)> Report_Callback;
  // Called now and then on the calling thread during a search: true stops it.
  typedef std::function<bool()> Poll_Callback;

  explicit Default_Search(unsigned hash_mb = 16);
  ~Default_Search();
  Default_Search(const Default_Search &) = delete;
  Default_Search &operator=(const Default_Search &) = delete;

  // Threads in all, 1 or more; false, and the count stays, for a bad one.
  bool set_threads(int n);
  int threads() const { return static_cast<int>(workers.size()); }
  bool set_hash(unsigned megabytes) { return table.resize(megabytes); }
  unsigned hash_mb() const { return table.megabytes(); }
  // Gives the table's memory back while another search is in use; the next
  // search has it again, megabytes MiB of it (less when that cannot be had).
  void release_hash(unsigned megabytes) { table.release(megabytes); }
  bool hash_allocated() const { return table.allocated(); }
  // Has the table's memory now, not at the next search.
  bool prepare_hash() { return table.ensure(); }
  // Whether the searches evaluate with the network (each thread keeps its
  // boards' accumulators) or with the hand evaluation; set between searches.
  void set_network(bool on) { use_network = on; }
  bool network() const { return use_network; }
  // A new game: the table and the histories start empty.
  void clear();
  // The main thread's pawn table: from now on shared, which the caller's
  // other searches on the same thread may share, in place of its own.
  void use_pawn_table(PHash &shared) { main_pawns = &shared; }

  // Searches root, the position after the game whose positions (oldest
  // first, root excluded) have the keys game_keys. A position without a
  // legal move answers NULL_MOVE at once. stop is read throughout: once it
  // is true the search ends as soon as it can with its best move so far.
  Search_Result search(const Board &root, const std::vector<hash_t> &game_keys,
                       const Search_Limits &limits, const std::atomic<bool> &stop,
                       const Report_Callback &report = Report_Callback(),
                       const Poll_Callback &poll = Poll_Callback());

  // Nodes of the search in progress or the last one, all threads.
  uint64 nodes() const;
  // Tablebase probes of that search that found the position.
  uint64 tb_hits() const;
  // Where the main thread's search in progress (or the last one) stands:
  // its iteration, the root moves it searches, and those of them not yet
  // searched in the iteration. Read on the thread that calls search(), as
  // its poll does.
  struct Progress {
    int depth = 0;
    int moves = 0;
    int moves_left = 0;
  };
  Progress progress() const;

 private:
  friend class Search_Worker;
  // The helpers' threads live from one search to the next (each worker
  // keeps its pawn table): they wait for a new round, search it and count
  // themselves done.
  void helper_loop(std::size_t index, uint64 seen);
  void end_helpers();

  Search_Table table;
  // The main thread's pawn table: its own, or the one given by use_pawn_table.
  PHash own_pawns{MAIN_PAWN_ENTRIES};
  PHash *main_pawns = &own_pawns;
  std::vector<std::unique_ptr<Search_Worker>> workers;
  std::vector<std::thread> helper_threads;
  std::mutex lock;
  std::condition_variable changed;
  uint64 round = 0;
  int searching = 0;
  bool quitting = false;
  bool use_network = false;
  // The tablebases' use in the search in progress (its limits' as it began).
  Tablebase_Use tb;
  // With the root in the tables, the score its result gives (a tablebase
  // win or loss, or 0), reported in place of any score but a mate's.
  bool root_in_tables = false;
  int root_tb_score = 0;
  int reported(int score) const;
};
