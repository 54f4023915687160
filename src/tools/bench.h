// The command-line bench: a fixed-depth search of a fixed set of positions.
#pragma once

extern const char *const BENCH_POSITIONS[];
extern const int BENCH_POSITION_COUNT;

// The default depths of run_bench, for the default search and the classic one.
const int BENCH_DEPTH = 13;
const int BENCH_DEPTH_CLASSIC = 7;
// The default search's table in the bench, in MiB.
const unsigned BENCH_HASH_MB = 16;

// Searches each bench position to depth (0: the default depth of the
// search) with freshly cleared tables, prints a line per position and then
// "<nodes> nodes <nps> nps" on standard output. With threads 1 only the times
// vary from run to run: the node count is the bench signature. Returns the
// exit status (0). With network the default search evaluates with the
// network (the classic search always with the hand evaluation).
int run_bench(int depth, int threads = 1, bool classic = false, bool network = false);
