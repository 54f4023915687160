// The game's clock settings and the limits of the engine's search drawn from them.
#include "engine/clock.h"

#include <algorithm>

#include "base/util.h"

void Clock_Settings::set_level(int mptc, int tptc, int inc) {
  moves_ptc = mptc;
  time_ptc = tptc;
  fixed_time = -1;
  increment = inc;
  mode = inc > 0 ? ICS : CONVENTIONAL;
  // A level with no base time leaves the clock's present reading in place.
  if (tptc > 0) time_remaining = tptc;
  moves_remaining = mptc > 0 ? mptc : -1;
}

void Clock_Settings::set_fixed_time(int ms) {
  mode = EXACT;
  fixed_time = ms;
  // With time_ptc at -1, a later restart brings no clock back.
  moves_ptc = time_ptc = increment = -1;
  time_remaining = moves_remaining = -1;
}

void Clock_Settings::restart() {
  if (time_ptc > 0) time_remaining = time_ptc;
  moves_remaining = moves_ptc > 0 ? moves_ptc : -1;
}

void Clock_Settings::after_move(uint64 elapsed_ms) {
  if (time_remaining >= 0) {
    time_remaining =
        clamp_to_int(static_cast<long long>(time_remaining) - static_cast<long long>(elapsed_ms));
    // Floored before the increment is added, since a negative value reads as an unknown clock: 500
    // ms left, 800 spent and 1000 gained gives 1000.
    if (time_remaining < 0) time_remaining = 0;
    if (increment > 0)
      time_remaining = clamp_to_int(static_cast<long long>(time_remaining) + increment);
  }
  // The period's moves count down to 0, then the next period begins.
  if (moves_remaining > 0 && --moves_remaining == 0) {
    moves_remaining = moves_ptc;
    // Unused time carries over: 12000 ms left at the end of a 300000 ms period becomes 312000.
    if (time_ptc > 0 && time_remaining >= 0)
      time_remaining = clamp_to_int(static_cast<long long>(time_remaining) + time_ptc);
  }
}

Search_Controls Clock_Settings::limits() const {
  Search_Controls l;
  l.fixed_time = fixed_time;
  l.fixed_depth = fixed_depth;
  l.time_remaining = time_remaining;
  l.moves_remaining = moves_remaining;
  l.increment = increment;
  l.move_overhead = move_overhead;
  if (nodes_per_second > 0) {
    // The time of this move by the clock's own shares, bought in nodes.
    long long ms = DEFAULT_MOVE_TIME_MS;
    if (fixed_time >= 0) {
      ms = fixed_time;
    } else if (time_remaining >= 0) {
      const long long moves = moves_remaining > 0 ? std::min(moves_remaining, 40) : 30;
      // With 60000 ms left, an overhead of 100, no move count and an increment of 1000, this is
      // 59900 / 30 + 750 = 2746 ms.
      ms = std::max(0LL, static_cast<long long>(time_remaining) - move_overhead) / moves +
           (increment > 0 ? increment * 3LL / 4 : 0);
    }
    // At least one node, because the default search takes a node limit of 0 as none.
    l.node_limit = static_cast<uint64>(std::max(1LL, ms * nodes_per_second / 1000));
    // Both times are withdrawn so that the wall clock does not cut the node budget short.
    l.fixed_time = l.time_remaining = -1;
  }
  return l;
}
