// The command-line bench.
#include "bench.h"

#include <cstdio>
#include <string>

#include "board.h"
#include "search.h"
#include "session.h"
#include "threads.h"
#include "util.h"

int run_bench(int depth, int threads) {
  Search_Engine &se = Session::se;
  // The thread count is set before the first search; on failure nothing is searched and the status
  // is 1.
  if (!search_threads.set_count(se, threads)) {
    std::fprintf(stderr, "brelmor: cannot start %d threads\n", threads);
    return 1;
  }
  uint64 total_nodes = 0;
  const uint64 start = now_ms();
  for (int i = 0; i < BENCH_POSITION_COUNT; i++) {
    Board b = Board::from_fen(std::string(BENCH_POSITIONS[i]), false);
    const uint64 position_start = now_ms();
    // Runs before every position so that the previous search does not influence this node count;
    // the settings below are then made anew for each one.
    se.reset();
    se.post = false;
    // A deadline beyond reach: the depth alone ends each search.
    se.controls.fixed_time = 1048576;
    const Move m = se.choose_move(b, depth);
    uint64 nodes = 0;
    for (int d = 0; d <= MAX_DEPTH; d++) nodes += se.stats.calls_for_depth[d];
    // Nodes of the helper threads are counted apart from se.stats and added only when there are
    // helpers.
    if (se.helpers) nodes += se.helpers->nodes();
    total_nodes += nodes;
    const std::string move = m == NULL_MOVE ? std::string("-") : b.to_san(m);
    std::printf("%2d/%d  depth %d  best %-7s %10llu nodes %7llu ms\n",
                i + 1,
                BENCH_POSITION_COUNT,
                depth,
                move.c_str(),
                static_cast<unsigned long long>(nodes),
                static_cast<unsigned long long>(now_ms() - position_start));
  }
  const uint64 ms = now_ms() - start;
  // Multiplying before dividing keeps precision in the integer rate: 50000 nodes in 20 ms give
  // 2500000 nps. A run under 1 ms counts as 1 ms.
  std::printf("%llu nodes %llu nps\n",
              static_cast<unsigned long long>(total_nodes),
              static_cast<unsigned long long>(total_nodes * 1000 / (ms > 0 ? ms : 1)));
  std::fflush(stdout);
  return 0;
}
