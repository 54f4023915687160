// The game's clock settings: what level, st, sd, time and the move overhead
// set, kept by the session for the whole game, and the limits of the
// engine's next search drawn from them.
#pragma once

#include "base/common.h"
#include "classic/classic_search.h"

enum time_mode { CONVENTIONAL = 0, ICS = 1, EXACT = 2 };

struct Clock_Settings {
  time_mode mode = EXACT;
  int32 moves_ptc = -1;                            // moves per period, 0 for the whole game
  int32 time_ptc = -1;                             // milliseconds per period
  int32 increment = -1;                            // milliseconds added per move
  int32 fixed_time = -1;                           // milliseconds per move, -1 for none
  int32 fixed_depth = -1;                          // -1 for none
  int32 time_remaining = -1;                       // milliseconds on the engine's clock, -1 unknown
  int32 moves_remaining = -1;                      // moves to the end of the period, -1 for none
  int32 move_overhead = DEFAULT_MOVE_OVERHEAD_MS;  // milliseconds kept back from a clock
  // NPS: nodes a second that stand for the time, 0 for the wall clock. The
  // engine then searches the nodes its time would buy.
  int32 nodes_per_second = 0;

  // LEVEL: moves per period (0: the whole game), its time and the increment.
  void set_level(int mptc, int tptc, int inc);
  // ST: a fixed time per move, in place of any clock.
  void set_fixed_time(int ms);
  // SD: a depth limit, -1 for none.
  void set_fixed_depth(int depth) { fixed_depth = depth; }
  // TIME: the engine's clock; a negative clock is a clock with no time.
  void set_time_remaining(int ms) { time_remaining = ms < 0 ? 0 : ms; }
  // A new game: the period's time and moves come back.
  void restart();
  // The engine has moved after thinking elapsed_ms: its clock loses that
  // and gains the increment, and the period's moves count down.
  void after_move(uint64 elapsed_ms);
  // The limits of a search for the engine's move.
  Search_Controls limits() const;
};
