// Perft benchmark: node counts, user time and nodes per second for the start
// position at depth 6 and Kiwipete at depth 5.
//
// Usage: perft_bench [depth-offset]
// A negative offset (e.g. -2) runs shallower for a quick check.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/util.h"
#include "chess/board.h"

namespace {

// Counts only processor time spent in user mode, so waiting and other processes do not distort the
// rate. Seconds and microseconds are joined into one number: 2 s and 500000 us give 2.5.
double user_seconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
}

struct Bench_Case {
  const char *name;
  const char *fen;
  int depth;
  uint64 expected;
};

const Bench_Case CASES[] = {
    {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324ULL},
    {"kiwipete",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     5,
     193690690ULL},
};

Board read_fen(const std::string &fen) {
  std::istringstream in(fen);
  string_vector fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return Board::from_fen(fields, false);
}

}  // namespace

int main(int argc, char **argv) {
  int offset = argc > 1 ? std::atoi(argv[1]) : 0;
  Board::precompute_tables();

  std::printf("%-10s %5s %12s %9s %14s\n", "position", "depth", "nodes", "user s", "nodes/s");
  bool all_ok = true;
  for (const Bench_Case &c : CASES) {
    int depth = c.depth + offset;
    // An offset of -6 takes startpos to 0 and kiwipete to -1, which is raised to 0 here.
    if (depth < 0) depth = 0;
    Board b = read_fen(c.fen);
    double t0 = user_seconds();
    uint64 nodes = b.perft(depth);
    double secs = user_seconds() - t0;
    // A shallow run can end before the clock advances; the rate is then printed as 0 instead of
    // dividing by zero.
    double nps = secs > 0 ? static_cast<double>(nodes) / secs : 0.0;
    // The expected counts belong to the unshifted depths, so with an offset no count is checked
    // and the exit status stays 0.
    bool ok = offset != 0 || nodes == c.expected;
    all_ok = all_ok && ok;
    std::printf("%-10s %5d %12llu %9.3f %14.0f%s\n",
                c.name,
                depth,
                static_cast<unsigned long long>(nodes),
                secs,
                nps,
                ok ? "" : "  WRONG COUNT");
  }
  return all_ok ? 0 : 1;
}
