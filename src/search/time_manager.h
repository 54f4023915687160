// The time of one search: a soft limit, past which no iteration is begun,
// stretched when the best move changes or the score drops and shrunk while
// it stays, and a hard limit at which the search stops wherever it is.
#pragma once

#include "base/common.h"
#include "search/search_limits.h"

class Time_Manager {
 public:
  // The limits of a search that starts at start_ms.
  void start(const Search_Limits &limits, uint64 start_ms);

  // Whether the search has a deadline at all (analysis and fixed depth have none).
  bool timed() const { return hard_ms > 0; }
  // A fixed time per move, used to its end.
  bool fixed() const { return is_fixed; }
  uint64 elapsed(uint64 now_ms) const { return now_ms - start_ms; }
  bool past_hard(uint64 now_ms) const { return timed() && elapsed(now_ms) >= hard_ms; }

  // After a completed iteration: whether to begin another one, given the
  // number of iterations the best move has stood, the score's change since
  // the last iteration and the share of the iteration's root nodes spent
  // under the best move (negative: not known).
  bool another_iteration(uint64 now_ms, int stable_iterations, int score_drop,
                         double best_share = -1.0) const;

  uint64 soft_limit() const { return soft_ms; }
  uint64 hard_limit() const { return hard_ms; }

 private:
  uint64 start_ms = 0;
  uint64 soft_ms = 0;  // 0: none
  uint64 hard_ms = 0;  // 0: none
  bool is_fixed = false;
};
