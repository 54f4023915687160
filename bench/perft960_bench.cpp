// Chess960 perft benchmark: every count of the Chess960 test data (the
// start positions and the Chess960 suite, to depth 6, about 25 billion
// nodes), checked, with user time and nodes per second. The test suite runs
// the shallow counts; this runs them all, which takes minutes.
//
// Usage: perft960_bench [max-depth] [data-dir]
// max-depth (default 6) leaves out the deeper counts; data-dir defaults to
// the source tree's tests/data.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/util.h"
#include "chess/board.h"

#ifndef BRELMOR_DATA_DIR
#define BRELMOR_DATA_DIR "tests/data"
#endif

namespace {

double user_seconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
}

struct Totals {
  int records = 0, wrong = 0;
  uint64 nodes = 0;
  double seconds = 0;
};

// Each line: four FEN fields, then ";Dn count" operations; # starts a comment.
void run_file(const std::string &path, int max_depth, Totals &t) {
  std::ifstream in(path);
  if (!in) {
    std::printf("%s: cannot read\n", path.c_str());
    t.wrong++;
    return;
  }
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    const string_vector toks = tokenize(text);
    if (toks.size() < 4 || toks[0][0] == '#') continue;
    const Board b =
        Board::from_fen(string_vector{toks[0], toks[1], toks[2], toks[3], "0", "1"}, false);
    t.records++;
    for (size_t i = 4; i + 1 < toks.size(); i += 2) {
      if (toks[i].size() != 2 || toks[i][0] != 'D') continue;
      const int depth = toks[i][1] - '0';
      if (depth > max_depth) continue;
      const uint64 expected = std::strtoull(toks[i + 1].c_str(), nullptr, 10);
      const double t0 = user_seconds();
      const uint64 nodes = b.perft(depth);
      t.seconds += user_seconds() - t0;
      t.nodes += nodes;
      if (nodes != expected) {
        t.wrong++;
        std::printf("%s:%d depth %d: %llu, expected %llu\n",
                    path.c_str(),
                    line,
                    depth,
                    static_cast<unsigned long long>(nodes),
                    static_cast<unsigned long long>(expected));
      }
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  const int max_depth = argc > 1 ? std::atoi(argv[1]) : 6;
  const std::string dir = argc > 2 ? argv[2] : BRELMOR_DATA_DIR;
  Board::precompute_tables();

  std::printf(
      "%-22s %8s %14s %9s %14s %6s\n", "file", "records", "nodes", "user s", "nodes/s", "wrong");
  bool all_ok = true;
  for (const char *file : {"chess960-starts.epd", "chess960-suite.epd"}) {
    Totals t;
    run_file(dir + "/" + file, max_depth, t);
    all_ok = all_ok && t.wrong == 0;
    std::printf("%-22s %8d %14llu %9.3f %14.0f %6d\n",
                file,
                t.records,
                static_cast<unsigned long long>(t.nodes),
                t.seconds,
                t.seconds > 0 ? static_cast<double>(t.nodes) / t.seconds : 0.0,
                t.wrong);
  }
  return all_ok ? 0 : 1;
}
