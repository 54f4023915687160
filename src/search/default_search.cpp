// The default search.
#include "search/default_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "chess/syzygy.h"
#include "search/search_worker.h"

// ---------------------------------------------------------------------------
// One thread's search: its set-up, iterations and reports.

void Search_Worker::prepare(const Board &root, const std::vector<hash_t> &game_keys,
                            const std::vector<Root_Move> &moves,
                            const Search_Limits &search_limits) {
  root_board = root;
  // The boards of the search keep no accumulators of their own: copying and
  // making moves pay nothing for the network.
  root_board.set_network(false);
  network = owner.use_network;
  reached(root_board, 0);
  // The root's accumulator is filled here from the whole board, and marked computed, before the
  // first node is searched.
  if (network) {
    root_board.fill_accumulator(accumulators[0].acc);
    accumulators[0].computed = true;
  }
  limits = search_limits;
  keys = game_keys;
  game_length = keys.size();
  // The game's keys stay in front, and the added room begins at game_length: after 30 game
  // positions, index 30 is the first free one.
  keys.resize(game_length + MAX_SEARCH_PLY + 4);
  root_moves = moves;
  completed_depth = 0;
  root_depth = 0;
  root_moves_done = 0;
  completed_lines.clear();
  // Other threads may sum these counters while they change. Relaxed order is enough because no
  // other data depends on them.
  nodes.store(0, std::memory_order_relaxed);
  tb_hits.store(0, std::memory_order_relaxed);
  qnodes = 0;
  seldepth = 0;
  // The first node looks at the input: what came before the search began
  // (an ISREADY, a ?) is answered at once, however short the search.
  next_poll = 1;
  stopped_by_request = false;
  ponder_hit = false;
  reported_best = NULL_MOVE;
}

void Search_Worker::report_line(int depth, int line, int alpha, int beta, int score) {
  // The index is tested first because search() sets report for the main worker alone; a helper
  // must not follow that pointer.
  if (index != 0 || !*report) return;
  const Root_Move &rm = root_moves[static_cast<std::size_t>(line)];
  Search_Report r;
  r.depth = depth;
  r.seldepth = std::max(depth, rm.seldepth);
  r.multipv = line + 1;
  r.score = reported_score(owner.reported(score));
  // A score at or below alpha proves only that the true one is no higher, hence UPPER; at or above
  // beta it is a LOWER bound. Callers that pass the infinite window get EXACT for any score inside
  // it.
  r.bound = score <= alpha  ? Bound_Report::UPPER
            : score >= beta ? Bound_Report::LOWER
                            : Bound_Report::EXACT;
  r.nodes = owner.nodes();
  r.qnodes = qnodes;
  r.time_ms = time.elapsed(now_ms());
  // No time measured is no rate: 0, not the nodes.
  r.nps = r.time_ms > 0 ? r.nodes * 1000 / r.time_ms : 0;
  r.hashfull = owner.table.hashfull();
  r.tbhits = owner.tb_hits();
  r.pv = rm.pv;
  if (line == 0 && r.bound == Bound_Report::EXACT) reported_best = rm.move;
  (*report)(r);
}

void Search_Worker::iterate() {
  // The root sits at stack[4], so that ss - 1 and ss - 2, which the move ordering reads, exist at
  // ply 0 too. stack[0] has ply -4.
  Stack_Entry *ss = stack + 4;
  for (int i = 0; i < MAX_SEARCH_PLY + 10; i++) {
    stack[i] = Stack_Entry();
    stack[i].ply = i - 4;
  }
  ss->plies_from_null = MAX_SEARCH_PLY + 1000;
  // There is at least one line and no more than there are root moves: multipv 5 with 3 moves gives
  // 3.
  const int lines = std::max(1, std::min<int>(limits.multipv, static_cast<int>(root_moves.size())));
  const int max_depth = limits.depth > 0 ? std::min(limits.depth, MAX_ITERATION) : MAX_ITERATION;
  Move last_best = NULL_MOVE;
  int stable = 0;
  int last_score = 0;
  // Helpers begin a ply deeper in turn, so that the threads spread out.
  const int first_depth = 1 + (index > 0 ? index % 2 : 0);

  for (root_depth = first_depth; root_depth <= max_depth; root_depth++) {
    for (Root_Move &rm : root_moves) {
      // The old score is saved before this iteration overwrites it: it centres the window below
      // and breaks ties in the sort.
      rm.previous_score = rm.score;
      rm.nodes = 0;
    }
    for (pv_index = 0; pv_index < lines; pv_index++) {
      seldepth = 0;
      const int previous = root_moves[static_cast<std::size_t>(pv_index)].previous_score;
      int delta = 12 + std::abs(previous) / 50;
      int alpha = -INFINITE_VALUE, beta = INFINITE_VALUE;
      // Shallow iterations, decisive scores and moves without a score get the full window.
      // Otherwise a previous score of 200 gives delta 12 + 4 = 16 and the window 184 to 216.
      if (root_depth >= 4 && !is_decisive(previous) && previous > -INFINITE_VALUE) {
        alpha = std::max(previous - delta, -INFINITE_VALUE);
        beta = std::min(previous + delta, INFINITE_VALUE);
      }
      for (;;) {
        const int v = search(root_board, alpha, beta, root_depth, ss, false, true);
        // Lines before pv_index are settled and stay in place. The sort comes before the stop
        // test, so that a better move found by an interrupted search still moves forward.
        std::stable_sort(root_moves.begin() + pv_index,
                         root_moves.end(),
                         [](const Root_Move &a, const Root_Move &b) {
                           return a.score != b.score ? a.score > b.score
                                                     : a.previous_score > b.previous_score;
                         });
        if (stopping()) break;
        const bool late = time.elapsed(now_ms()) > 3000;
        // Failing low drops alpha below the score and pulls beta to the middle: with 184 to 216,
        // delta 16 and a score of 180, the next window is 164 to 200.
        if (v <= alpha) {
          if (late) report_line(root_depth, pv_index, alpha, beta, v);
          beta = (alpha + beta) / 2;
          alpha = std::max(v - delta, -INFINITE_VALUE);
        } else if (v >= beta) {
          // Failing high raises beta alone: a score of 220 with delta 16 gives 236, and alpha
          // stays.
          if (late) report_line(root_depth, pv_index, alpha, beta, v);
          beta = std::min(v + delta, INFINITE_VALUE);
        } else {
          break;
        }
        // The margin grows by half each time, 16, 24, 36, 54, and past 1500 the window opens
        // fully, which bounds the number of repeats.
        delta += delta / 2;
        if (delta > 1500) alpha = -INFINITE_VALUE, beta = INFINITE_VALUE;
      }
      // A later line can score better than an earlier one, so the lines finished so far are put in
      // order again.
      std::stable_sort(root_moves.begin(),
                       root_moves.begin() + pv_index + 1,
                       [](const Root_Move &a, const Root_Move &b) { return a.score > b.score; });
      if (stopping()) break;
    }
    // Leaving here keeps an unfinished iteration out of completed_depth and completed_lines.
    if (stopping()) break;
    for (int line = 0; line < lines; line++)
      report_line(root_depth,
                  line,
                  -INFINITE_VALUE,
                  INFINITE_VALUE,
                  root_moves[static_cast<std::size_t>(line)].score);
    completed_depth = root_depth;
    if (index == 0) move_found->store(true, std::memory_order_relaxed);
    // The lines are copied because the next iteration changes and reorders root_moves.
    completed_lines.clear();
    for (int line = 0; line < lines; line++) {
      const Root_Move &rm = root_moves[static_cast<std::size_t>(line)];
      completed_lines.push_back({rm.move, rm.score});
    }
    // Helpers skip the mate and clock tests below and go on until stopped or at max_depth.
    if (index != 0) continue;

    // The main thread decides whether to go on.
    const Root_Move &best = root_moves[0];
    stable = best.move == last_best ? stable + 1 : 0;
    last_best = best.move;
    // A positive drop means the score fell: from 50 to 30 it is 20. The first iteration has
    // nothing to compare with.
    const int drop = root_depth > 1 ? last_score - best.score : 0;
    last_score = best.score;
    // Plies to mate become moves, rounded up: a score of MATE_VALUE - 5 is mate in (5 + 1) / 2 =
    // 3, which satisfies a limit of 3.
    if (limits.mate > 0 && best.score >= MATE_IN_MAX &&
        (MATE_VALUE - best.score + 1) / 2 <= limits.mate)
      break;
    if (time.timed()) {
      if (root_moves.size() == 1) break;
      // A decisive score must outlast some deeper iterations before it ends a timed search: at 5
      // plies from MATE_VALUE, depth 12 is needed.
      if (is_decisive(best.score) && root_depth >= 2 * (MATE_VALUE - std::abs(best.score)) + 2)
        break;
      uint64 iteration_nodes = 0;
      for (const Root_Move &rm : root_moves) iteration_nodes += rm.nodes;
      // The share is the part of this iteration's nodes spent on the best move; -1 says that none
      // were counted.
      const double best_share =
          iteration_nodes > 0 ? static_cast<double>(best.nodes) / iteration_nodes : -1.0;
      if (!limits.spend_nodes && !time.another_iteration(now_ms(), stable, drop, best_share)) break;
    }
  }
  // An iteration cut short may have found a better move than the last one
  // reported: its line is the last word, so that the move played heads it.
  const Root_Move &best = root_moves[0];
  if (stopping() && best.move != reported_best && best.score > -INFINITE_VALUE && !best.pv.empty())
    report_line(std::min(root_depth, max_depth), 0, -INFINITE_VALUE, INFINITE_VALUE, best.score);
}

// ---------------------------------------------------------------------------
// The searcher

Default_Search::Default_Search(unsigned hash_mb) : table(hash_mb) { set_threads(1); }

// The helpers use the workers, the lock and the table, so they are joined before those members are
// destroyed.
Default_Search::~Default_Search() { end_helpers(); }

void Default_Search::end_helpers() {
  {
    // The flag is set under the lock, so that a helper cannot test it, miss the notification and
    // then sleep on.
    std::lock_guard<std::mutex> guard(lock);
    quitting = true;
  }
  changed.notify_all();
  for (std::thread &t : helper_threads) t.join();
  helper_threads.clear();
  // With all helpers joined the flag is cleared, or threads started later would leave at once.
  quitting = false;
}

void Default_Search::helper_loop(std::size_t index, uint64 seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock);
      // Comparing with the last round seen makes a wake-up without a new round harmless, and lets
      // a helper that was late to wait still find its round.
      changed.wait(guard, [&] { return quitting || round != seen; });
      if (quitting) return;
      seen = round;
    }
    workers[index]->iterate();
    {
      std::lock_guard<std::mutex> guard(lock);
      searching--;
    }
    // Helpers and search() wait on the same condition variable, so all are woken and each tests
    // its own condition.
    changed.notify_all();
  }
}

bool Default_Search::set_threads(int n) {
  if (n < 1 || n > 256) return false;
  if (n == static_cast<int>(workers.size())) return true;
  // Helpers reach their workers through the vector, so they must end before it shrinks or grows.
  // An unchanged count returns earlier and keeps its threads.
  end_helpers();
  while (static_cast<int>(workers.size()) > n) workers.pop_back();
  try {
    while (static_cast<int>(workers.size()) < n)
      workers.push_back(
          std::make_unique<Search_Worker>(*this, table, tb, static_cast<int>(workers.size())));
    // Each helper's pawn table is had here, when the count is set: a count
    // whose memory cannot be had is refused now, and no helper allocates
    // (nor could fail to) in the middle of a search.
    for (std::size_t i = 1; i < workers.size(); i++) {
      PHash::Entry *pawns = PHash::new_entries(HELPER_PAWN_ENTRIES);
      if (!pawns) throw std::bad_alloc();
      workers[i]->own_pawns.adopt(pawns, HELPER_PAWN_ENTRIES);
      // The current round is passed as already seen, so that the new helper sleeps until the next
      // search.
      helper_threads.emplace_back(&Default_Search::helper_loop, this, i, round);
    }
  } catch (const std::exception &) {
    // Helpers already started are joined before their workers are destroyed.
    end_helpers();
    workers.resize(1);
    return false;
  }
  return true;
}

void Default_Search::clear() {
  table.clear();
  for (auto &w : workers) w->clear();
}

int Default_Search::reported(int score) const {
  return root_in_tables && !is_decisive(score) ? root_tb_score : score;
}

uint64 Default_Search::tb_hits() const {
  uint64 n = 0;
  for (const auto &w : workers) n += w->tb_hits.load(std::memory_order_relaxed);
  return n;
}

Default_Search::Progress Default_Search::progress() const {
  const Search_Worker &main = *workers[0];
  Progress p;
  p.depth = main.root_depth;
  p.moves = static_cast<int>(main.root_moves.size());
  p.moves_left = std::max(0, p.moves - main.root_moves_done);
  return p;
}

uint64 Default_Search::nodes() const {
  uint64 n = 0;
  for (const auto &w : workers) n += w->nodes.load(std::memory_order_relaxed);
  return n;
}

Search_Result Default_Search::search(const Board &root, const std::vector<hash_t> &game_keys,
                                     const Search_Limits &limits, const std::atomic<bool> &stop,
                                     const Report_Callback &report, const Poll_Callback &poll) {
  // The clock is read first, so that move generation, tablebase probing and getting the table's
  // memory count as time used.
  const uint64 start = now_ms();
  Search_Result result;
  std::vector<Root_Move> moves;
  const Move_Vector all(root);
  for (int i = 0; i < all.count; i++) {
    Board child = root;
    if (!child.apply(all.move[i])) continue;
    if (!limits.searchmoves.empty() &&
        std::find(limits.searchmoves.begin(), limits.searchmoves.end(), all.move[i]) ==
            limits.searchmoves.end())
      continue;
    Root_Move rm;
    rm.move = all.move[i];
    moves.push_back(rm);
  }
  // This is reached both without a legal move and when searchmoves names no legal one; no worker
  // or table has been touched yet.
  if (moves.empty()) return result;

  // The tablebases: with the root in them, only the moves that keep its
  // result (by DTZ, else by WDL) are searched, and the search probes no
  // more once DTZ has ranked them.
  const Tablebase_Settings &tb_settings = limits.tablebase_settings;
  tb.tables = limits.tablebases;
  // The smaller limit holds: tables of 6 pieces with a probe limit of 5 give 5. Zero turns probing
  // off.
  tb.cardinality = tb.tables ? std::min(tb.tables->max_pieces(), tb_settings.probe_limit) : 0;
  tb.probe_depth = tb_settings.probe_depth;
  tb.fifty_move_rule = tb_settings.fifty_move_rule;
  uint64 root_tb_hits = 0;
  std::vector<Move> keep;
  int root_wdl;
  root_in_tables = false;
  if (tb.cardinality > 0 && pop_count(root.occupied) <= tb.cardinality &&
      tb.tables->root_moves(root, tb.fifty_move_rule, keep, root_wdl)) {
    root_tb_hits = moves.size();
    // Under the fifty-move rule a result of 1 or -1 counts as a draw, so 1 reports 0 and 2 reports
    // TB_WIN. Without the rule 1 is already a win.
    const int draw = tb.fifty_move_rule ? 1 : 0;
    root_in_tables = true;
    root_tb_score = root_wdl > draw ? TB_WIN : root_wdl < -draw ? -TB_WIN : 0;
    std::vector<Root_Move> kept;
    for (const Root_Move &rm : moves)
      if (std::find(keep.begin(), keep.end(), rm.move) != keep.end()) kept.push_back(rm);
    // searchmoves may have left out every move the tables would keep; the moves asked for are then
    // searched as they are.
    if (!kept.empty()) moves = kept;
    tb.cardinality = 0;
  }

  // The memory may have been released since the last search. A failure throws before any helper is
  // woken.
  if (!table.ensure()) throw std::bad_alloc();
  table.new_search();
  // These flags live in this call while the workers hold pointers to them, so the call must not
  // return before every helper is done.
  std::atomic<bool> stop_all{false};
  std::atomic<uint64> deadline{0};
  std::atomic<bool> move_found{false};
  for (auto &w : workers) {
    w->prepare(root, game_keys, moves, limits);
    w->stop_all = &stop_all;
    w->deadline = &deadline;
    w->move_found = &move_found;
  }
  Search_Worker &main = *workers[0];
  main.pawns = main_pawns;
  // This must follow prepare, which sets the count to zero.
  main.tb_hits.store(root_tb_hits, std::memory_order_relaxed);
  main.time.start(limits, start);
  // A deadline of 0 stands for a search without a clock.
  deadline.store(main.time.timed() ? start + main.time.hard_limit() : 0, std::memory_order_relaxed);
  main.external_stop = &stop;
  main.report = &report;
  main.poll = &poll;

  {
    // The count and the round change together under the lock, after all workers are prepared: a
    // helper that sees the new round finds its worker ready and a count it can lower.
    std::lock_guard<std::mutex> guard(lock);
    searching = static_cast<int>(workers.size()) - 1;
    round++;
  }
  changed.notify_all();
  main.iterate();
  // The helpers have no clock test of their own in iterate, so the main worker's end stops them;
  // their results are read only after the wait.
  stop_all.store(true);
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return searching == 0; });
  }

  // A helper that completed a deeper iteration with a better score gives the move.
  const Search_Worker *chosen = &main;
  // Both comparisons are strict, so on equal depth or score the worker chosen so far, at first the
  // main one, keeps its place.
  for (const auto &w : workers)
    if (w->completed_depth > chosen->completed_depth &&
        w->root_moves[0].score > chosen->root_moves[0].score)
      chosen = w.get();
  const Root_Move &best = chosen->root_moves[0];
  result.best = best.move;
  result.ponder = best.pv.size() > 1 ? best.pv[1] : NULL_MOVE;
  // A best move still at -INFINITE_VALUE never received a score, and 0 is reported for it.
  result.score = reported_score(reported(best.score == -INFINITE_VALUE ? 0 : best.score));
  result.depth = chosen->completed_depth;
  result.pv = best.pv.empty() ? std::vector<Move>(1, best.move) : best.pv;
  // A helper's line may end at its first move; another thread's line for
  // the same move gives the reply to ponder on.
  if (result.ponder == NULL_MOVE)
    for (const auto &w : workers) {
      const Root_Move &other = w->root_moves[0];
      if (other.move == best.move && other.pv.size() > 1) {
        result.ponder = other.pv[1];
        result.pv = other.pv;
        break;
      }
    }
  result.nodes = nodes();
  // These lines come from the chosen worker's last whole iteration, so after an interrupted one
  // the first may differ from best.
  for (const Search_Result::Line &l : chosen->completed_lines)
    result.lines.push_back({l.move, reported_score(l.score)});
  result.stopped = main.stopped_by_request;
  return result;
}
