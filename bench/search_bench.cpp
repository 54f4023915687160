// Search benchmark: a fixed-depth search of a fixed set of positions, the way
// the BENCH command runs one, with the thinking output switched off. Prints the
// nodes (full-width plus quiescence), wall-clock time and nodes per second of
// each position and in total, and the process's peak resident memory.
//
// Usage: search_bench [depth]   (default 8)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/util.h"
#include "chess/board.h"
#include "classic/classic_search.h"
#include "engine/engine.h"

namespace {

struct Bench_Position {
  const char *name;
  const char *fen;
};

const Bench_Position POSITIONS[] = {
    {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"promo-mix", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"},
    {"open-center", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"},
    {"rook-ending", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
};

long peak_rss_kib() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;  // KiB on Linux
}

}  // namespace

int main(int argc, char **argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 8;
  if (depth < 1) {
    std::fprintf(stderr, "depth must be at least 1\n");
    return 1;
  }
  Board::precompute_tables();

  // An engine's classic search, as a session's would be.
  static Engine engine;
  Classic_Search &se = engine.classic;

  std::printf(
      "%-12s %5s %12s %9s %12s  %s\n", "position", "depth", "nodes", "ms", "nodes/s", "move");
  uint64 total_nodes = 0, total_ms = 0;
  for (const Bench_Position &p : POSITIONS) {
    Board b = Board::from_fen(std::string(p.fen), false);
    se.controls = Search_Controls();
    se.controls.fixed_time = 1048576;
    se.controls.fixed_depth = depth;
    const uint64 t0 = now_ms();
    const Move m = se.choose_move(b, depth);
    const uint64 ms = now_ms() - t0;

    // The engine keeps per-iteration counters; sum every iteration's nodes.
    uint64 nodes = 0;
    for (int i = 0; i <= MAX_DEPTH; i++) nodes += se.stats.calls_for_depth[i];
    total_nodes += nodes;
    total_ms += ms;
    const double nps = ms > 0 ? 1000.0 * static_cast<double>(nodes) / static_cast<double>(ms) : 0;
    std::printf("%-12s %5d %12llu %9llu %12.0f  %s\n",
                p.name,
                depth,
                static_cast<unsigned long long>(nodes),
                static_cast<unsigned long long>(ms),
                nps,
                b.to_san(m).c_str());
  }
  const double nps =
      total_ms > 0 ? 1000.0 * static_cast<double>(total_nodes) / static_cast<double>(total_ms) : 0;
  std::printf("%-12s %5d %12llu %9llu %12.0f\n",
              "total",
              depth,
              static_cast<unsigned long long>(total_nodes),
              static_cast<unsigned long long>(total_ms),
              nps);
  std::printf("peak memory: %.1f MiB\n", static_cast<double>(peak_rss_kib()) / 1024.0);
  return 0;
}
