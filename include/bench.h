// The command-line bench: a fixed-depth search of a fixed set of positions.
#pragma once

extern const char *const BENCH_POSITIONS[];
extern const int BENCH_POSITION_COUNT;

// The default depth of run_bench.
const int BENCH_DEPTH = 7;

// Searches each bench position to depth with freshly cleared tables, prints a
// line per position and then "<nodes> nodes <nps> nps" on standard output.
// Only the times vary from run to run. Returns the exit status (0).
// Searches the bench positions to depth with threads threads (1: the
// single-threaded search, whose node count is the bench signature).
int run_bench(int depth, int threads = 1);
