// The time manager of the default search.
#include "search/time_manager.h"

#include <algorithm>

namespace {

// A clock without a moves count is shared out as if this many moves remained.
const int64 SUDDEN_DEATH_MOVES = 20;
// The most moves to a time control planned for at once.
const int64 MAX_PLANNED_MOVES = 50;
// The soft limit is stretched by up to this factor of itself for the hard one...
const int64 MAX_OVER_SOFT = 5;
// ...which takes at most this share of the clock, in percent (the last move
// before a time control more).
const int64 MAX_CLOCK_SHARE = 40;
const int64 MAX_CLOCK_SHARE_LAST_MOVE = 75;
// The least time a timed move is given, so that it always completes depth 1.
const int64 MIN_MOVE_MS = 1;

}  // namespace

void Time_Manager::start(const Search_Limits &limits, uint64 start) {
  start_ms = start;
  soft_ms = hard_ms = 0;
  is_fixed = false;
  if (limits.infinite || limits.ponder) return;
  if (limits.movetime >= 0) {
    // A fixed time keeps back what follows the search, at most a tenth of it.
    const int64 reserve = std::min(limits.overhead, limits.movetime / 10);
    hard_ms = soft_ms = static_cast<uint64>(std::max(MIN_MOVE_MS, limits.movetime - reserve));
    is_fixed = true;
    return;
  }
  if (limits.time < 0) return;
  const int64 usable = std::max<int64>(MIN_MOVE_MS, limits.time - limits.overhead);
  const int64 moves = limits.movestogo > 0 ? std::min<int64>(limits.movestogo, MAX_PLANNED_MOVES)
                                           : SUDDEN_DEATH_MOVES;
  const int64 increment = std::max<int64>(0, limits.increment);
  int64 soft = usable / moves + (moves > 1 ? increment : 0);
  const int64 share = moves == 1 ? MAX_CLOCK_SHARE_LAST_MOVE : MAX_CLOCK_SHARE;
  const int64 hard = std::max(MIN_MOVE_MS, std::min(soft * MAX_OVER_SOFT, usable * share / 100));
  soft = std::max(MIN_MOVE_MS, std::min(soft, hard));
  soft_ms = static_cast<uint64>(soft);
  hard_ms = static_cast<uint64>(hard);
}

bool Time_Manager::another_iteration(uint64 now, int stable_iterations, int score_drop,
                                     double best_share) const {
  if (!timed()) return true;
  const uint64 spent = elapsed(now);
  if (is_fixed) return spent < hard_ms;
  // A best move that has just changed asks for more time; one that has
  // stood for several iterations for less.
  static const double STABILITY[] = {1.6, 1.25, 1.0, 0.85, 0.75, 0.65, 0.6};
  double scale = STABILITY[std::min(stable_iterations, 6)];
  // A falling score asks for more time, up to half as much again.
  if (score_drop > 0) scale *= 1.0 + std::min(score_drop, 100) / 200.0;
  // A best move whose subtree took nearly all of the iteration's nodes has
  // left the others far behind; one that took few of them is contested.
  if (best_share >= 0) scale *= std::max(0.6, std::min(1.8, 1.0 + 2.0 * (0.75 - best_share)));
  const double limit = std::min(static_cast<double>(soft_ms) * scale, static_cast<double>(hard_ms));
  return static_cast<double>(spent) < limit;
}
