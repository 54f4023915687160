// The classic search's iterative deepening under the time controls, alone
// or with helper threads.
#include "classic/classic_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "classic/classic_tuning.h"

// ---------------------------------------------------------------------------
// Iterative deepening

Move Classic_Search::choose_move(Board &b, long depth) {
  depth = std::max(1L, std::min(depth, static_cast<long>(MAX_DEPTH)));
  if (b.child_count() == 0) return NULL_MOVE;
  Move_Vector pv;
  new_search(b, static_cast<int>(depth), pv);
  if (pv.count > 0) return pv.move[0];
  // Not reached: the first iteration always completes with a variation.
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board child = b;
    if (child.apply(moves.move[i])) return moves.move[i];
  }
  return NULL_MOVE;
}

Score Classic_Search::new_search(const Board &b, int depth, Move_Vector &pv) {
  // The clock starts before the tables are cleared: that time is the move's too.
  const uint64 now = now_ms();
  search_start = now;
  std::memset(static_cast<void *>(killers), 0, sizeof killers);
  clear_history();
  clear_statistics();
  tt.clear();
  interrupt_search = false;
  abort_search = false;
  allot_time(now);

  if (controls.infinite)
    depth = MAX_DEPTH;
  else if (controls.fixed_depth > 0)
    depth = std::min(depth, static_cast<int>(controls.fixed_depth));
  // A mate in N moves lies within 2N - 1 plies: a few plies beyond that, a
  // search that has not found it can go no deeper to find it.
  if (controls.mate_limit > 0 && !controls.infinite)
    depth = std::min(depth, 2 * static_cast<int>(controls.mate_limit) + MATE_LIMIT_MARGIN);
  // On the clock, a position with one legal move is answered at once.
  if (on_the_clock() && b.child_count() == 1) depth = 1;

  // The root is pushed by its own node; a count it already has from the game
  // would make the root itself look like a repetition and leave it without a
  // move. Lines that come back to it still count as repetitions.
  // Helpers start with the game's repetition record as it stands, and find
  // the table mapped.
  target_depth = depth < MAX_DEPTH ? depth : 0;
  if (helpers) {
    tt.allocate();
    helpers->start(b);
  }
  const int32 root_count = rep_table.take(b.hash);
  const Score s = iterative_deepening(b, depth, pv);
  if (root_count > 0) rep_table.add(b.hash, root_count);
  if (helpers) helpers->stop();
  last_pv = pv;
  return s;
}

void Classic_Search::helper_search(const Board &b) {
  search_start = now_ms();
  std::memset(static_cast<void *>(killers), 0, sizeof killers);
  clear_history();
  std::memset(&stats, 0, sizeof stats);
  published_nodes.store(0, std::memory_order_relaxed);
  interrupt_search = abort_search = false;
  controls.infinite = true;
  controls.deadline = controls.soft_deadline = 0;
  controls.node_limit = 0;
  controls.mate_limit = 0;
  reports = nullptr;
  const int32 root_count = rep_table.take(b.hash);
  Move_Vector pv;
  iterative_deepening(b, MAX_DEPTH, pv);
  if (root_count > 0) rep_table.add(b.hash, root_count);
}

namespace {

// The time of the next iteration is foreseen as the last one's times the
// ratio of the last two, kept within these bounds (a ratio is not known
// before the third iteration, nor from iterations too short to time).
const double DEFAULT_ITERATION_RATIO = 3.0;
const double MIN_ITERATION_RATIO = 1.5;
const double MAX_ITERATION_RATIO = 8.0;
const uint64 MIN_TIMED_ITERATION_MS = 5;
// The share of an iteration's time its first root move is expected to take.
const double FIXED_TIME_FIRST_MOVE_SHARE = 0.5;

}  // namespace

bool Classic_Search::on_the_clock() const {
  return controls.deadline != 0 && !controls.infinite && controls.fixed_depth <= 0 &&
         controls.node_limit == 0 && controls.mate_limit == 0;
}

bool Classic_Search::mate_is_proven(Score s, int depth) {
  return s > MATE_BOUND && MATE - s <= depth;
}

bool Classic_Search::next_iteration_fits(uint64 last_ms, uint64 before_last_ms) const {
  if (controls.deadline == 0) return true;
  const uint64 now = now_ms();
  if (controls.soft_deadline != 0 && now >= controls.soft_deadline) return false;
  double ratio = DEFAULT_ITERATION_RATIO;
  if (before_last_ms >= MIN_TIMED_ITERATION_MS)
    ratio = std::min(MAX_ITERATION_RATIO,
                     std::max(MIN_ITERATION_RATIO,
                              static_cast<double>(last_ms) / static_cast<double>(before_last_ms)));
  double expected = static_cast<double>(last_ms) * ratio;
  // A fixed time per move cannot be saved for later: there an iteration is
  // begun when its first root move, which takes the larger part of it, is
  // expected to end in time, for that move alone may better the last result.
  if (controls.fixed_time >= 0) expected *= FIXED_TIME_FIRST_MOVE_SHARE;
  return static_cast<double>(now) + expected <= static_cast<double>(controls.deadline);
}

Score Classic_Search::iterative_deepening(const Board &b, int depth, Move_Vector &pv) {
  Score s = 0;
  bool found_mate = false;
  Score best_mate = 0;
  uint64 last_ms = 0, before_last_ms = 0;
  int completed = 0;  // the deepest iteration completed
  if (reports && reports->begin) reports->begin(b);

  for (int i = 1; i <= depth; i++) {
    // Step 1. An iteration that is not expected to end before the deadline
    // is not begun: its result would be thrown away.
    if (i > 1 && !next_iteration_fits(last_ms, before_last_ms)) break;
    // A helper of a parallel search skips some depths, each helper others,
    // so that the threads do not walk the same tree at the same time.
    if (skip_size > 0 && i > 1 && i < depth && ((i + skip_phase) / skip_size) % 2 != 0) continue;

    // Step 2. Search the root to depth i.
    Move_Vector pv_tmp;
    stats.nodes_before_iteration += stats.calls_to_qsearch + stats.calls_to_search;
    stats.calls_to_qsearch = stats.calls_to_search = 0;
    start_time = now_ms();
    root_depth = std::min(i + depth_offset, MAX_DEPTH);
    root_pv.clear();
    const Score s_tmp = aspiration_search(b, root_depth, pv_tmp, s, ASPIRATION_WINDOW);
    const uint64 iteration_ms = now_ms() - start_time;
    before_last_ms = last_ms;
    last_ms = iteration_ms;

    if (i <= MAX_DEPTH) {
      stats.calls_for_depth[i] = stats.calls_to_qsearch + stats.calls_to_search;
      stats.time_for_depth[i] = iteration_ms;
    }

    // Step 3. An interrupted iteration counts only through a root move it
    // searched to the end and found better than the moves before it; the
    // first iteration, cut short before any, still leaves a legal move.
    if (interrupt_search) {
      if (abort_search) break;
      if (root_pv.count > 0 && !(found_mate && std::abs(root_score) <= best_mate)) {
        pv = root_pv;
        s = root_score;
        report_line(b, i, s, pv);
      } else if (pv.count == 0) {
        Move_Vector moves(b);
        for (int k = 0; k < moves.count; k++) {
          Board child = b;
          if (child.apply(moves.move[k])) {
            pv.push(moves.move[k]);
            break;
          }
        }
      }
      break;
    }

    // Step 4. Once a mate is found, only a faster one replaces it; the
    // iteration is still told.
    if (found_mate && std::abs(s_tmp) <= best_mate) {
      report_line(b, i, s, pv);
      if (on_the_clock() && mate_is_proven(s, i)) break;
      continue;
    }
    if (is_mate(s_tmp)) {
      found_mate = true;
      best_mate = std::max(best_mate, std::abs(s_tmp));
    }
    // Only a position without legal moves ends an iteration without a move.
    if (pv_tmp.count == 0) break;
    pv = pv_tmp;
    s = s_tmp;
    last_depth = completed = i;
    if (stop_flag) {
      completed_pv = pv;
      completed_score = s;
      completed_depth.store(root_depth, std::memory_order_relaxed);
    }
    report_line(b, i, s, pv);
    if (controls.mate_limit > 0 && s > 0 && is_mate(s) && (MATE - s + 1) / 2 <= controls.mate_limit)
      break;
    // On the clock a mate found is played: no shorter one is left to find.
    if (on_the_clock() && mate_is_proven(s, i)) break;
  }

  // Step 5. A helper that completed a deeper iteration gives the move.
  if (helpers && !abort_search) adopt_deeper_result(b, completed, s, pv);
  report_summary();
  return s;
}

void Classic_Search::adopt_deeper_result(const Board &b, int completed, Score &s, Move_Vector &pv) {
  helpers->stop();
  const Classic_Search *deepest = helpers->deepest_helper();
  if (!deepest) return;
  const int depth = deepest->completed_depth.load(std::memory_order_relaxed);
  // A mate found stands unless the deeper line betters it.
  if (depth <= completed || (is_mate(s) && deepest->completed_score <= s)) return;
  pv = deepest->completed_pv;
  s = deepest->completed_score;
  last_depth = depth;
  report_line(b, depth, s, pv);
}

Score Classic_Search::aspiration_search(const Board &b, int depth, Move_Vector &pv,
                                        Score best_guess, Score hw) {
  assert(depth > 0);
  const Score lower = best_guess - hw, upper = best_guess + hw;
  Score s = search_with_memory(b, depth, 0, pv, lower, upper, false);
  if (s <= lower || s >= upper) {
    pv.clear();
    s = search_with_memory(b, depth, 0, pv, -INFINITE_SCORE, INFINITE_SCORE, false);
  } else {
    stats.asp_hits++;
  }
  return s;
}
