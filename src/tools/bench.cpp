// The command-line bench.
#include "tools/bench.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "base/util.h"
#include "chess/board.h"
#include "classic/classic_search.h"
#include "classic/threads.h"
#include "search/default_search.h"

namespace {

// Searches the fixed positions one after another to a set depth, prints a line for each and ends
// with the total nodes and the speed. run_bench picks the depth and one of two loops, each of
// which builds its own engine, resets it before every position and adds its nodes to total_nodes.
// If the threads cannot be started the loop returns 1, and run_bench passes that on without a
// summary. A search that finds no move shows as "-".
void print_position(int i, int depth, const Board &b, const Move &m, uint64 nodes, uint64 ms) {
  const std::string move = m == NULL_MOVE ? std::string("-") : b.to_san(m);
  std::printf("%2d/%d  depth %d  best %-7s %10llu nodes %7llu ms\n",
              i + 1,
              BENCH_POSITION_COUNT,
              depth,
              move.c_str(),
              static_cast<unsigned long long>(nodes),
              static_cast<unsigned long long>(ms));
}

int bench_classic(int depth, int threads, uint64 &total_nodes) {
  // An engine of its own, as the default search's bench has: its table has
  // the size of a fresh engine's whatever Hash says.
  const std::unique_ptr<Classic_Search> engine = std::make_unique<Classic_Search>();
  Classic_Search &se = *engine;
  // Declared after engine and so destroyed before it, as set_count ties the helpers to se.
  Search_Threads helpers;
  if (!helpers.set_count(se, threads)) {
    std::fprintf(stderr, "brelmor: cannot start %d threads\n", threads);
    return 1;
  }
  for (int i = 0; i < BENCH_POSITION_COUNT; i++) {
    Board b = Board::from_fen(std::string(BENCH_POSITIONS[i]), false);
    const uint64 position_start = now_ms();
    se.reset();
    // A deadline beyond reach: the depth alone ends each search.
    se.controls.fixed_time = 1048576;
    se.controls.fixed_depth = depth;
    const Move m = se.choose_move(b, depth);
    uint64 nodes = 0;
    // The main search counts its nodes per depth, so they are summed here; the helper threads keep
    // a count of their own.
    for (int d = 0; d <= MAX_DEPTH; d++) nodes += se.stats.calls_for_depth[d];
    if (se.helpers) nodes += se.helpers->nodes();
    total_nodes += nodes;
    print_position(i, depth, b, m, nodes, now_ms() - position_start);
  }
  return 0;
}

int bench_default(int depth, int threads, bool network, uint64 &total_nodes) {
  Default_Search searcher(BENCH_HASH_MB);
  searcher.set_network(network);
  if (!searcher.set_threads(threads)) {
    std::fprintf(stderr, "brelmor: cannot start %d threads\n", threads);
    return 1;
  }
  const std::atomic<bool> stop{false};
  for (int i = 0; i < BENCH_POSITION_COUNT; i++) {
    const Board b = Board::from_fen(std::string(BENCH_POSITIONS[i]), false);
    const uint64 position_start = now_ms();
    // Without this, what one position leaves behind could change the node count of the next.
    searcher.clear();
    Search_Limits limits;
    limits.depth = depth;
    const Search_Result r = searcher.search(b, {}, limits, stop);
    total_nodes += r.nodes;
    print_position(i, depth, b, r.best, r.nodes, now_ms() - position_start);
  }
  return 0;
}

}  // namespace

int run_bench(int depth, int threads, bool classic, bool network) {
  if (depth <= 0) depth = classic ? BENCH_DEPTH_CLASSIC : BENCH_DEPTH;
  uint64 total_nodes = 0;
  const uint64 start = now_ms();
  const int status = classic ? bench_classic(depth, threads, total_nodes)
                             : bench_default(depth, threads, network, total_nodes);
  if (status != 0) return status;
  const uint64 ms = now_ms() - start;
  // A run under 1 ms counts as 1 ms to avoid dividing by zero. 3000000 nodes in 1500 ms give
  // 2000000 nps.
  std::printf("%llu nodes %llu nps\n",
              static_cast<unsigned long long>(total_nodes),
              static_cast<unsigned long long>(total_nodes * 1000 / (ms > 0 ? ms : 1)));
  std::fflush(stdout);
  return 0;
}
