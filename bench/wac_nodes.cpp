// Tactical benchmark: the "Win at Chess" positions searched by the default
// search and by the classic one with the same node budget each, and how many
// each solves (its move is one of the record's best moves). Prints a line per
// budget with both counts.
//
// Usage: wac_nodes [EPD_FILE [NODES...]]   (default tests/data/wac.epd, 20000 100000 400000)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/util.h"
#include "chess/board.h"
#include "classic/classic_search.h"
#include "engine/engine.h"
#include "search/default_search.h"

namespace {

struct Record {
  Board board;
  std::vector<Move> best;
};

// An EPD record with a bm operation: the position and its best moves.
bool read_record(const std::string &line, Record &r) {
  const string_vector toks = tokenize(line);
  if (toks.size() < 6) return false;
  const string_vector fen(toks.begin(), toks.begin() + 4);
  if (!Board::fen_problem(fen, true).empty()) return false;
  r.board = Board::from_fen(fen, true);
  r.best.clear();
  size_t i = 4;
  while (i < toks.size() && toks[i] != "bm") i++;
  for (i++; i < toks.size(); i++) {
    std::string san = toks[i];
    const bool last = !san.empty() && san.back() == ';';
    if (last) san.pop_back();
    try {
      r.best.push_back(r.board.from_san(san));
    } catch (const std::string &) {
    }
    if (last) break;
  }
  return !r.best.empty();
}

bool solved(const Record &r, const Move &m) {
  for (const Move &b : r.best)
    if (b == m) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  Board::precompute_tables();
  const std::string path = argc > 1 ? argv[1] : BRELMOR_WAC_FILE;
  std::vector<uint64> budgets;
  for (int i = 2; i < argc; i++) budgets.push_back(std::strtoull(argv[i], nullptr, 10));
  if (budgets.empty()) budgets = {20000, 100000, 400000};

  std::vector<Record> records;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Record r;
    if (read_record(line, r)) records.push_back(r);
  }
  if (records.empty()) {
    std::fprintf(stderr, "wac_nodes: no records in %s\n", path.c_str());
    return 2;
  }

  static Engine engine;
  Classic_Search &classic = engine.classic;
  Default_Search searcher(16);
  const std::atomic<bool> stop{false};
  std::printf("%zu positions\n", records.size());
  for (const uint64 nodes : budgets) {
    int by_default = 0, by_classic = 0;
    for (const Record &r : records) {
      searcher.clear();
      Search_Limits limits;
      limits.nodes = nodes;
      by_default += solved(r, searcher.search(r.board, {}, limits, stop).best);

      classic.reset();
      classic.controls.node_limit = nodes;
      Board b = r.board;
      by_classic += solved(r, classic.choose_move(b, MAX_DEPTH));
    }
    std::printf("%8llu nodes: default search %3d solved, classic %3d solved\n",
                static_cast<unsigned long long>(nodes),
                by_default,
                by_classic);
    std::fflush(stdout);
  }
  return 0;
}
