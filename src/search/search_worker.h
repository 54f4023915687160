// One thread of the default search: the per-node search (search_worker.cpp)
// and the root's iterations (default_search.cpp). Internal to the default
// search.
#pragma once

#include <atomic>
#include <cassert>
#include <functional>
#include <vector>

#include "chess/board.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "search/history.h"
#include "search/score.h"
#include "search/search_limits.h"
#include "search/search_stack.h"
#include "search/search_table.h"
#include "search/time_manager.h"

// Nodes between two looks at the clock and the input.
const uint64 POLL_INTERVAL = 1024;

struct Root_Move {
  Move move;
  int score = -INFINITE_VALUE;
  int previous_score = -INFINITE_VALUE;
  int seldepth = 0;
  // The main thread's nodes under the move in the current iteration.
  uint64 nodes = 0;
  std::vector<Move> pv;
};

class Default_Search;

class Search_Worker {
 public:
  // A worker of searcher, with its table and its use of the tablebases.
  Search_Worker(Default_Search &searcher, Search_Table &shared_table, const Tablebase_Use &use,
                int thread)
      : owner(searcher), table(shared_table), tb(use), index(thread) {
    history.clear();
  }

  void clear() { history.clear(); }

  // Sets the worker up for a search of root.
  void prepare(const Board &root, const std::vector<hash_t> &game_keys,
               const std::vector<Root_Move> &moves, const Search_Limits &search_limits);
  // Iterative deepening until stopped or the limits end it (the main
  // thread decides; helpers go on until the main thread stops them).
  void iterate();

  Default_Search &owner;
  Search_Table &table;
  const Tablebase_Use &tb;
  const int index;
  History history;
  std::vector<Root_Move> root_moves;
  int completed_depth = 0;
  // The best lines of the deepest completed iteration, scores as searched.
  std::vector<Search_Result::Line> completed_lines;
  std::atomic<uint64> nodes{0};
  std::atomic<uint64> tb_hits{0};
  uint64 qnodes = 0;
  int seldepth = 0;

  // Main thread only.
  Time_Manager time;
  const std::atomic<bool> *external_stop = nullptr;
  const std::function<void(const Search_Report &)> *report = nullptr;
  const std::function<bool()> *poll = nullptr;
  std::atomic<bool> *stop_all = nullptr;
  // Shared by the threads of a search: the clock's hard limit (0: none) and
  // whether the main thread has completed its first iteration; past the one,
  // once the other, any thread stops the search.
  std::atomic<uint64> *deadline = nullptr;
  std::atomic<bool> *move_found = nullptr;
  bool stopped_by_request = false;
  bool ponder_hit = false;  // the search began as pondering, and the move came
  // The iteration under way and the root moves whose search in it has
  // returned (the best lines' included).
  int root_depth = 0;
  int root_moves_done = 0;

 private:
  int search(const Board &b, int alpha, int beta, int depth, Stack_Entry *ss, bool cut_node,
             bool pv_node);
  int qsearch(const Board &b, int alpha, int beta, Stack_Entry *ss, bool pv_node, int qdepth = 0);
  // The network's score of b, the board at ply, when the search evaluates
  // with it, else the hand evaluation.
  int evaluate(const Board &b, int ply) {
    int v;
    if (network) {
      const Nnue::Accumulator &acc = accumulator(b, ply);
      const Color us = b.to_move();
      const int bucket = Nnue::output_bucket(Nnue::network, b.occupied);
      v = Nnue::output_score(
          Nnue::output_sum(acc.values[us], acc.values[invert(us)], Nnue::network, bucket),
          Nnue::network,
          bucket);
    } else {
      v = Eval(b, *pawns).score();
    }
    return std::max(-MAX_EVAL, std::min(MAX_EVAL, v));
  }
  // The network's accumulators are kept a ply each, not by the boards, and
  // computed only for a position evaluated: from the nearest ply before it
  // that has them, each ply on the way from the one before. A board made
  // at ply (and searched there) is recorded by reached(); its accumulator
  // is then not yet computed.
  struct Ply_Accumulator {
    const Board *board = nullptr;
    bool computed = false;
    Nnue::Accumulator acc;
  };
  void reached(const Board &b, int ply) {
    Ply_Accumulator &p = accumulators[ply];
    p.board = &b;
    p.computed = false;
  }
  const Nnue::Accumulator &accumulator(const Board &b, int ply) {
    assert(accumulators[ply].board == &b);
    (void)b;
    int from = ply;
    while (!accumulators[from].computed) from--;
    for (int p = from + 1; p <= ply; p++) {
      Ply_Accumulator &before = accumulators[p - 1], &after = accumulators[p];
      Nnue::update(after.acc, before.acc, *before.board, *after.board);
      after.computed = true;
    }
    return accumulators[ply].acc;
  }
  // A static evaluation of b, raw, with what the correction history has
  // learnt of b's pawn structure; never beyond the evaluations' range.
  int corrected_eval(const Board &b, int raw) const {
    const int v = raw + history.correction.correction(b.to_move(), b.phash);
    return std::max(-MAX_EVAL, std::min(MAX_EVAL, v));
  }
  bool is_repetition(const Board &b, const Stack_Entry *ss) const;
  void count_node();
  bool stopping() const { return stop_all->load(std::memory_order_relaxed); }
  void check_limits();
  void check_deadline();
  void score_moves(const Board &b, const Move_Vector &moves, uint16 table_move,
                   const Stack_Entry *ss, int *scores) const;
  int quiet_history(const Move &m, const Stack_Entry *ss) const;
  // The capture table after a cutoff by best (null for a quiet move) with
  // captures tried before it.
  void update_capture_stats(const Move *best, int bonus, const Move *captures, int capture_count);
  void update_quiet_stats(const Move &best, int bonus, Stack_Entry *ss, const Move *quiets,
                          int quiet_count);
  void update_continuation(Stack_Entry *ss, const Move &m, int bonus);
  void update_pv(int ply, const Move &m);
  void report_line(int depth, int pv_index, int alpha, int beta, int score);

  Board root_board;
  Search_Limits limits;
  std::vector<hash_t> keys;  // the game's keys, then the line's
  std::size_t game_length = 0;
  int pv_index = 0;
  int null_move_min_ply = 0;
  Move reported_best = NULL_MOVE;  // the first move of the last line reported
  Stack_Entry stack[MAX_SEARCH_PLY + 10];
  Move pv[MAX_SEARCH_PLY + 2][MAX_SEARCH_PLY + 2];
  bool network = false;
  Ply_Accumulator accumulators[MAX_SEARCH_PLY + 2];
  int pv_length[MAX_SEARCH_PLY + 2];
  uint64 next_poll = POLL_INTERVAL;

 public:
  // The pawn table of the hand evaluation: a helper's own (had when the
  // thread count is set), for the main thread its searcher's.
  PHash own_pawns{HELPER_PAWN_ENTRIES};
  PHash *pawns = &own_pawns;
};
