// Evaluation benchmark: nanoseconds per Eval(board).score() over the positions
// of an EPD file, with the pawn hash warm and cold.
//
//   warm        every pawn structure is already in the table: a hit per call
//   cold, keys  each call gets a pawn key never seen before: a miss, the full
//               pawn analysis and a write to a random slot of the 16 MiB table
//   cold, clear the table is emptied before each pass (not timed): the first
//               call per structure and colour misses; a hundredth of the passes
//
// Usage: eval_bench [epd-file [passes]]
// The default file is the perft suite of the test data, the default 20000 passes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/util.h"
#include "chess/board.h"
#include "eval/eval.h"
#include "eval/phash.h"

namespace {

// The pawn table of the evaluations measured, of the engine's size.
PHash pawn_table(MAIN_PAWN_ENTRIES);

std::string default_epd() {
  std::string here = __FILE__;
  const std::string::size_type slash = here.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : here.substr(0, slash);
  return dir + "/../tests/data/perft.epd";
}

std::vector<Board> read_epd(const std::string &path) {
  std::vector<Board> boards;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos)
      boards.push_back(Board::from_fen(line, true));
  return boards;
}

typedef std::chrono::steady_clock Clock;

double elapsed_ns(Clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

struct Counters {
  uint64 hits, misses, writes;
};
Counters counters() { return {pawn_table.hits, pawn_table.misses, pawn_table.writes}; }

void report(const char *name, double ns, uint64 evals, const Counters &before, long long sum) {
  const Counters after = counters();
  std::printf(
      "%-12s %8.1f ns/eval  %9llu evals  hits %9llu  misses %9llu  writes %9llu"
      "  sum %lld\n",
      name,
      ns / static_cast<double>(evals),
      static_cast<unsigned long long>(evals),
      static_cast<unsigned long long>(after.hits - before.hits),
      static_cast<unsigned long long>(after.misses - before.misses),
      static_cast<unsigned long long>(after.writes - before.writes),
      sum);
}

// A different, well mixed 64-bit value for every n.
hash_t fresh_key(uint64 n) {
  uint64 z = n * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string path = argc > 1 ? argv[1] : default_epd();
  const int passes = argc > 2 ? std::atoi(argv[2]) : 20000;
  Board::precompute_tables();

  const std::vector<Board> boards = read_epd(path);
  if (boards.empty() || passes <= 0) {
    std::fprintf(stderr, "no positions read from %s\n", path.c_str());
    return 1;
  }
  const uint64 evals = static_cast<uint64>(boards.size()) * static_cast<uint64>(passes);
  std::printf("%zu positions from %s, %d passes\n", boards.size(), path.c_str(), passes);

  // Warm: one untimed pass fills the table, then every probe hits.
  long long sum = 0;
  for (const Board &b : boards) sum += Eval(b, pawn_table).score();
  sum = 0;
  Counters before = counters();
  Clock::time_point t0 = Clock::now();
  for (int p = 0; p < passes; p++)
    for (const Board &b : boards) {
      Board c = b;
      sum += Eval(c, pawn_table).score();
    }
  report("warm", elapsed_ns(t0), evals, before, sum);

  // Cold, a fresh pawn key per call. The key does not change the score.
  sum = 0;
  uint64 n = 0;
  before = counters();
  t0 = Clock::now();
  for (int p = 0; p < passes; p++)
    for (const Board &b : boards) {
      Board c = b;
      c.phash = fresh_key(n++);
      sum += Eval(c, pawn_table).score();
    }
  report("cold, keys", elapsed_ns(t0), evals, before, sum);

  // Cold, the table emptied before every pass; clearing 16 MiB costs far more
  // than a pass, so this runs a hundredth of the passes.
  const int clear_passes = passes >= 100 ? passes / 100 : 1;
  sum = 0;
  double ns = 0;
  before = counters();
  for (int p = 0; p < clear_passes; p++) {
    pawn_table.allocate();
    std::memset(pawn_table.table, 0, sizeof(PHash::Entry) * pawn_table.slot_count);
    t0 = Clock::now();
    for (const Board &b : boards) {
      Board c = b;
      sum += Eval(c, pawn_table).score();
    }
    ns += elapsed_ns(t0);
  }
  report("cold, clear", ns, static_cast<uint64>(boards.size()) * clear_passes, before, sum);
  return 0;
}
