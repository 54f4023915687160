// The search engine: tables, alpha-beta, ordering, iterative deepening and output.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "base/common.h"
#include "chess/board.h"
#include "chess/move.h"
#include "classic/ttable.h"
#include "eval/phash.h"
#include "search/score.h"

const Score INFINITE_SCORE = 1000000;
const int MAX_PLY = 100;    // killers and history hold plies 0..MAX_PLY-1
const int MAX_DEPTH = 100;  // deepest iteration; per-depth statistics hold 0..MAX_DEPTH

// Scores beyond this bound, either way, are mates within MAX_PLY plies.
const Score MATE_BOUND = MATE - MAX_PLY;
inline bool is_mate(Score s) { return s > MATE_BOUND || s < -MATE_BOUND; }

// Position key -> number of times the position stands on the current line
// (the game so far and the search path): an open-addressing table with linear
// probing, whose slots with a count of 0 are free. It doubles when half full.
class Rep_Table {
 public:
  Rep_Table() { reset_slots(INITIAL_SLOTS); }

  int32 count(hash_t key) const {
    for (uint32 i = index(key);; i = (i + 1) & mask) {
      const Slot &s = slots[i];
      if (s.count == 0) return 0;
      if (s.key == key) return s.count;
    }
  }
  void add(hash_t key, int32 n = 1) {
    uint32 i = index(key);
    for (; slots[i].count != 0; i = (i + 1) & mask)
      if (slots[i].key == key) {
        slots[i].count += n;
        return;
      }
    slots[i].key = key;
    slots[i].count = n;
    if (++used * 2 > slots.size()) grow();
  }
  // One occurrence less; the key must be present.
  void remove(hash_t key) {
    const uint32 i = find(key);
    assert(i != NONE);
    if (--slots[i].count == 0) erase_slot(i);
  }
  // Removes the key altogether and returns how many times it stood there.
  int32 take(hash_t key) {
    const uint32 i = find(key);
    if (i == NONE) return 0;
    const int32 n = slots[i].count;
    erase_slot(i);
    return n;
  }
  // Distinct keys held.
  std::size_t size() const { return used; }
  bool empty() const { return used == 0; }
  void clear() {
    if (used == 0 && slots.size() == INITIAL_SLOTS) return;
    reset_slots(INITIAL_SLOTS);
  }

 private:
  struct Slot {
    hash_t key;
    int32 count;
  };
  static const uint32 INITIAL_SLOTS = 1024;
  static const uint32 NONE = 0xFFFFFFFFu;
  std::vector<Slot> slots;
  uint32 mask = 0;
  std::size_t used = 0;

  uint32 index(hash_t key) const { return static_cast<uint32>(key) & mask; }
  uint32 find(hash_t key) const {
    for (uint32 i = index(key);; i = (i + 1) & mask) {
      if (slots[i].count == 0) return NONE;
      if (slots[i].key == key) return i;
    }
  }
  void reset_slots(std::size_t n) {
    slots.assign(n, Slot{0, 0});
    mask = static_cast<uint32>(n - 1);
    used = 0;
  }
  // Frees slot i, moving later entries of its probe run back so that no
  // lookup meets a gap before its key.
  void erase_slot(uint32 i) {
    used--;
    for (uint32 j = (i + 1) & mask;; j = (j + 1) & mask) {
      if (slots[j].count == 0) break;
      const uint32 home = index(slots[j].key);
      // The entry at j may fill the gap at i when its home is not in (i, j].
      if (((j - home) & mask) >= ((j - i) & mask)) {
        slots[i] = slots[j];
        i = j;
      }
    }
    slots[i].count = 0;
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots);
    reset_slots(old.size() * 2);
    for (const Slot &s : old)
      if (s.count != 0) add(s.key, s.count);
  }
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

class Classic_Search;

// The helpers of a parallel search as the main search drives them
// (Search_Threads, classic/threads.h): started on its root, stopped, asked
// for their nodes and their deepest result.
class Search_Helpers {
 public:
  virtual void start(const Board &root) = 0;
  virtual void stop() = 0;
  virtual uint64 nodes() const = 0;
  virtual int deepest_completed() const = 0;
  virtual const Classic_Search *deepest_helper() const = 0;

 protected:
  ~Search_Helpers() = default;
};

// Hands out the indices of a node's moves in the order the node tries them:
// the best ordering score first, of equal scores the earlier generated move
// first. Most nodes stop at their first move or two, so the first few come
// from a scan each; a node that goes on sorts the rest once.
class Move_Order {
 public:
  Move_Order(const Score *scores, int n) : count(n) {
    // A key per move, unique and in the order wanted: the score, then the
    // index backwards.
    for (int i = 0; i < n; i++) keys[i] = static_cast<int64>(scores[i]) * 256 + (255 - i);
  }
  // The next index; called at most count times.
  int next() {
    assert(taken < count);
    if (taken < SCANNED) {
      int best = taken;
      for (int j = taken + 1; j < count; j++)
        if (keys[j] > keys[best]) best = j;
      std::swap(keys[taken], keys[best]);
    } else if (taken == SCANNED) {
      std::sort(keys + taken, keys + count, [](int64 a, int64 b) { return a > b; });
    }
    return 255 - static_cast<int>(keys[taken++] & 255);
  }

 private:
  static const int SCANNED = 3;
  int64 keys[Move_Vector::SIZE];  // a list holds at most 255 moves
  int count;
  int taken = 0;
};

// The time given for a move when no control is set at all.
const int32 DEFAULT_MOVE_TIME_MS = 2000;
// Time kept back from the clock for what follows the search: unwinding,
// printing the move and the interface's reading of it.
const int32 DEFAULT_MOVE_OVERHEAD_MS = 30;

// The limits of one search, set afresh for each: from the game's clock for
// the engine's move, from GO's arguments under UCI, or by a diagnostic.
struct Search_Controls {
  int32 fixed_time = -1;                           // milliseconds for this move, -1 for none
  int32 fixed_depth = -1;                          // -1 for none
  int32 time_remaining = -1;                       // milliseconds on the engine's clock, -1 unknown
  int32 moves_remaining = -1;                      // moves to the end of the period, -1 for none
  int32 increment = -1;                            // milliseconds added per move
  int32 move_overhead = DEFAULT_MOVE_OVERHEAD_MS;  // milliseconds kept back from a clock
  uint64 node_limit = 0;                           // 0 for none
  int32 mate_limit = 0;   // stop at a mate in this many moves or fewer, 0 for none
  bool infinite = false;  // no deadline and no depth limit (analysis)
  // Thinking on the opponent's time: no deadline until the ponder hit, then
  // the limits above from that moment.
  bool ponder = false;
  // The root moves to consider (empty: all of them).
  std::vector<Move> searchmoves;
  uint64 deadline = 0;       // hard: the search stops at this time, 0 for none
  uint64 soft_deadline = 0;  // no new iteration starts after this time, 0 for none
};

// What stops a search from outside it: set by whoever watches the input,
// read by the search at every poll (by every thread of a parallel search).
struct Stop_Flags {
  std::atomic<bool> stop{false};   // end now and give the best move found so far
  std::atomic<bool> abort{false};  // end now; the result is not used
  // The move pondered on was played: the search goes on under its clock.
  std::atomic<bool> ponderhit{false};
  void clear() {
    stop.store(false, std::memory_order_relaxed);
    abort.store(false, std::memory_order_relaxed);
    ponderhit.store(false, std::memory_order_relaxed);
  }
};

struct Search_Stats {
  uint64 calls_to_qsearch, calls_to_search;
  uint64 calls_for_depth[MAX_DEPTH + 1];
  uint64 time_for_depth[MAX_DEPTH + 1];
  uint64 hist_pv[10], hist_qpv[10];
  uint64 asp_hits;
  uint64 null_count, ext_count, razor_count, futility_count, ext_futility_count, lmr_count;
  uint64 nodes_before_iteration;  // nodes of the completed iterations of this search
  int seldepth;                   // deepest ply reached
};

// One line of the classic search's thinking: an iteration's result, or the
// best root move an interrupted iteration searched to the end.
struct Classic_Line {
  int depth = 0;
  Score score = 0;
  uint64 elapsed_ms = 0;    // since the search began
  uint64 iteration_ms = 0;  // since this iteration began
  uint64 nodes = 0;         // of the whole search, its helpers' included
  // This iteration's nodes of the main thread: full-width and capture search.
  uint64 search_nodes = 0, qsearch_nodes = 0;
  int seldepth = 0;  // the deepest ply reached so far
  Move_Vector pv;
};

// A table's counters: probes that found their key or did not, stores, and
// stores that replaced another key.
struct Table_Counters {
  uint64 hits = 0, misses = 0, writes = 0, collisions = 0;
};

// What a search tells once it has ended: its statistics and the counters of
// its transposition and pawn tables.
struct Classic_Summary {
  const Search_Stats &stats;
  Table_Counters table, pawns;
};

// What the classic search tells while it runs, for whoever asked for its
// thinking to print: the root it begins on, a line an iteration, and the
// summary at the end; and the poll between nodes of whoever watches the
// input for it, which sets the stop flags. Any of them may be left empty.
struct Classic_Callbacks {
  std::function<void(const Board &root)> begin;
  std::function<void(const Board &root, const Classic_Line &line)> line;
  std::function<void(const Classic_Summary &summary)> end;
  std::function<void()> poll;
};

class Classic_Search {
 public:
  static const uint32 TT_SIZE = 0x400000;
  uint64 history[MAX_PLY][2][64][64];
  // Empties history.
  void clear_history();

 private:
  int history_plies = MAX_PLY;  // history's plies that may hold counts
  TTable own_tt;                // the table of an engine that shares none

 public:
  // The transposition table: the engine's own, or one it shares with the
  // other threads of a parallel search.
  TTable &tt;
  // Whether this thread counts in the table's statistics: the engine's own
  // search does, a helper sharing its table does not.
  bool counts_table = true;
  // The pawn table of the hand evaluation: this search's own (a helper's is
  // had when the thread count is set), or one it shares with the other
  // searches of its thread (the engine's).
  PHash own_pawns;
  PHash *pawns = &own_pawns;
  Rep_Table rep_table;
  Search_Controls controls;
  // Set when the search stops before its limits: by the deadline, the node
  // limit or the stop flags; abort_search when its result is not to be used.
  bool interrupt_search = false;
  bool abort_search = false;
  // Watched at every poll when set.
  const Stop_Flags *stops = nullptr;
  // Told the search's thinking, and polled, when set; a helper has none.
  const Classic_Callbacks *reports = nullptr;
  uint64 start_time;
  Search_Stats stats;
  Move killers[MAX_PLY][2];

  // The search in progress: when it began, the iteration being searched and
  // the best root move it has fully searched so far (empty when none).
  uint64 search_start = 0;
  int root_depth = 0;
  Move_Vector root_pv;
  Score root_score = 0;
  // The last search's principal variation and depth.
  Move_Vector last_pv;
  int last_depth = 0;

  // The threads that help this engine's searches (none: it searches alone),
  // and for a helper, the flag that stops it and the count of its nodes
  // published for the main thread. The helper writes the count all the time
  // and the main thread reads the completed depth below as often, so each
  // has a cache line of its own.
  Search_Helpers *helpers = nullptr;
  const std::atomic<bool> *stop_flag = nullptr;
  // The positions the threads of a parallel search are in, shared by them
  // all (Search_Threads owns it); none when the search runs alone.
  Busy_Positions *busy = nullptr;
  alignas(64) std::atomic<uint64> published_nodes{0};
  int depth_offset = 0;  // a helper searches its iterations this much deeper
  // A helper's deepest iteration completed in the current search: its depth,
  // published while it searches, and its line and score, which the main
  // thread reads once the helper has stopped.
  alignas(64) std::atomic<int> completed_depth{0};
  Move_Vector completed_pv;
  Score completed_score = 0;
  // The depth the current search is to reach (0: none, it searches on time).
  int target_depth = 0;
  int skip_size = 0, skip_phase = 0;  // a helper's pattern of skipped depths

  Classic_Search();
  // A helper of a parallel search, sharing table; made only with new.
  Classic_Search(TTable &table, const Search_Controls &limits);
  // Zeroed memory: a helper's history table (megabytes) is touched only
  // where its searches write.
  // (It is aligned to a cache line, so these are the forms new and delete use.)
  static void *operator new(std::size_t bytes, std::align_val_t alignment);
  static void operator delete(void *p, std::size_t bytes, std::align_val_t alignment);
  Classic_Search(const Classic_Search &) = delete;
  Classic_Search &operator=(const Classic_Search &) = delete;

  void reset();
  // A new game: the tables and the repetition record start afresh.
  void new_game();
  void clear_statistics();

  // ---- Time ----
  // Sets the deadlines of a search starting at now from its limits.
  void allot_time(uint64 now);
  void poll();
  // Nodes searched since the search began.
  uint64 nodes() const {
    return stats.nodes_before_iteration + stats.calls_to_search + stats.calls_to_qsearch;
  }

  // ---- Transposition and repetition tables ----
  bool tt_try(const Board &b, int depth, int ply, Move &m, Score &s, int &alpha, int &beta);
  void tt_update(const Board &b, int alpha, int beta, const Move_Vector &pv, Score s, int depth,
                 int ply);
  Move tt_move(const Board &b) { return tt.get_move(b, counts_table); }
  void rt_push(const Board &b);
  void rt_pop(const Board &b);
  int rep_count(const Board &b) const;
  bool is_rep(const Board &b) const { return rep_count(b) > 1; }
  bool is_triple_rep(const Board &b) const;

  // ---- Search ----
  // Returns NULL_MOVE only for a position without legal moves; otherwise
  // always a legal move, since the first iteration is never cut short by the
  // deadline.
  Move choose_move(Board &b, long depth);
  Score new_search(const Board &b, int depth, Move_Vector &pv);
  // A helper's search of the root the main search is on, until stopped.
  void helper_search(const Board &b);
  // Stops the helpers and takes the result of the one that completed the
  // deepest iteration when that is deeper than this thread's completed one.
  void adopt_deeper_result(const Board &b, int completed, Score &s, Move_Vector &pv);
  // Nodes of this search and of its helpers.
  uint64 total_nodes() const;
  Score iterative_deepening(const Board &b, int depth, Move_Vector &pv);
  // Whether only the clock limits this search (no depth, nodes, mate or
  // analysis): it may then end early, with one legal move or a mate found.
  bool on_the_clock() const;
  // A mate for the side to move (score s) found by an iteration of depth
  // plies: a shorter one would have been found by an iteration as deep as it.
  static bool mate_is_proven(Score s, int depth);
  // Whether an iteration begun now is expected to end before the deadline,
  // given the times of the last two.
  bool next_iteration_fits(uint64 last_ms, uint64 before_last_ms) const;
  Score aspiration_search(const Board &b, int depth, Move_Vector &pv, Score best_guess, Score hw);
  Score search_with_memory(const Board &b, int depth, int ply, Move_Vector &pv, Score alpha,
                           Score beta, bool do_null_move);
  Score search(const Board &b, int depth, int ply, Move_Vector &pv, Score alpha, Score beta,
               bool do_null_move);
  Score qsearch(const Board &b, int depth, int ply, Score alpha, Score beta);

  // ---- Ordering ----
  // The ordering scores of the moves, into scores[0..moves.count); stored is
  // the node's move in the table, or none.
  void score_moves(const Board &b, int depth, int ply, const Move_Vector &moves, Move stored,
                   Score alpha, Score beta, Score *scores);
  Score see(const Board &b, const Move &m);
  void collect_fail_high(int ply, const Move &m);
  void collect_pv_node(int ply, const Move &m);
  void update_killers(int ply, const Move &m);

  // ---- Reports ----
  // The line of an iteration of depth plies with score s and variation pv,
  // told now; the summary, told at the end of the search.
  void report_line(const Board &b, int depth, Score s, const Move_Vector &pv);
  void report_summary();
};
