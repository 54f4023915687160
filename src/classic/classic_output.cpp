// The classic search's thinking output, in the form of the protocol in use.
#include "classic/classic_search.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "eval/phash.h"

// ---------------------------------------------------------------------------
// Thinking output

namespace {

// With nothing counted the share is 0 instead of a division by zero; 1 of 4 gives 25.
inline double ratio(double num, double den) { return den == 0 ? 0.0 : 100.0 * num / den; }

void print_histogram(const char *title, const uint64 *h) {
  // The search files a node under min(i, 9), i being its move index on leaving the loop, so the
  // tenth bucket gathers 9 and everything above.
  uint64 sum = 0;
  for (int i = 0; i < 10; i++) sum += h[i];
  std::cout << title;
  for (int i = 0; i < 10; i++)
    std::cout << ratio(static_cast<double>(h[i]), static_cast<double>(sum)) << "% ";
  std::cout << std::endl;
}

}  // namespace

void Classic_Search::post_before(const Board &b) {
  // Under a protocol only the lines it defines are sent.
  if (protocol != NATIVE) return;
  std::cout << (b.to_move() == WHITE ? "w" : "b") << ":" << b.full_move_clock << ":"
            << b.half_move_clock << std::endl;
  // The headings end at columns 3, 11, 19, 28 and 37, where the widths set in post_each end their
  // numbers; change both together.
  std::cout << "Ply    Eval    Time    Nodes   QNodes   Principal Variation" << std::endl;
}

namespace {

// Full moves to the mate a mate score stands for: positive when the side to
// move mates, negative when it is mated.
int mate_in_moves(Score s) {
  const int plies = MATE - std::abs(s);
  // Rounding up counts the mating side's last move: 3 plies to mate are 2 moves, and being mated
  // in 2 plies is 1 move, told as -1. A side already mated gives 0.
  const int moves = (plies + 1) / 2;
  return s > 0 ? moves : -moves;
}

}  // namespace

// Mates under xboard: 100000 + N for a mate in N moves, -100000 - N when mated.
int xboard_score(Score s) {
  if (!is_mate(s)) return s;
  const int n = mate_in_moves(s);
  // Here n is zero or negative, so it is added: mated in 2 moves gives -100002.
  return n > 0 ? 100000 + n : -100000 + n;
}

void Classic_Search::post_each(const Board &b, int depth, Score s, const Move_Vector &pv) {
  const uint64 elapsed = now_ms() - search_start;
  if (protocol == XBOARD) {
    std::ostringstream line;
    // Time goes out in hundredths of a second, 1234 ms as 123, and the nodes include the helpers'.
    line << depth << ' ' << xboard_score(s) << ' ' << elapsed / 10 << ' ' << total_nodes();
    // Notation depends on the position a move is played from, so a copy of the root follows the
    // line.
    Board pv_board = b;
    for (int i = 0; i < pv.count; i++) {
      line << ' ' << pv_board.to_san(pv.move[i]);
      pv_board.apply(pv.move[i]);
    }
    std::cout << line.str() << std::endl;
    return;
  }
  if (protocol == UCI) {
    std::ostringstream line;
    line << "info depth " << depth << " seldepth " << std::max(depth, stats.seldepth);
    if (is_mate(s))
      line << " score mate " << mate_in_moves(s);
    else
      line << " score cp " << s;
    const uint64 n = total_nodes();
    // 50000 nodes in 250 ms give 200000 per second; an elapsed time of 0 gives 0 instead of a
    // division by zero.
    line << " nodes " << n << " nps " << (elapsed > 0 ? n * 1000 / elapsed : 0) << " time "
         << elapsed << " pv";
    Board pv_board = b;
    for (int i = 0; i < pv.count; i++) {
      line << ' ' << pv_board.to_calg(pv.move[i]);
      pv_board.apply(pv.move[i]);
    }
    std::cout << line.str() << std::endl;
    return;
  }

  std::cout << std::setw(3) << depth;
  // Mate distance is in plies here, not moves as under UCI; sign, word and number take 2, 4 and 2
  // columns, the 8 of an ordinary score.
  if (is_mate(s))
    std::cout << std::setw(2) << (s > 0 ? "+" : "-") << std::setw(4) << "Mate" << std::setw(2)
              << MATE - std::abs(s);
  else
    std::cout << std::setw(8) << s;
  // Only this iteration's time, unlike the protocols' time since the search began. The fixed
  // two-decimal format stays set on the stream, so it also shapes the percentages printed later.
  std::cout << std::fixed << std::setprecision(2) << std::setw(8)
            << static_cast<double>(now_ms() - start_time) / 1000.0;
  std::cout << std::setw(9) << stats.calls_to_search << std::setw(9) << stats.calls_to_qsearch;
  std::cout << "   ";
  Board pv_board = b;
  for (int i = 0; i < pv.count; i++) {
    std::cout << pv_board.to_san(pv.move[i]) << " ";
    pv_board.apply(pv.move[i]);
  }
  std::cout << std::endl;
}

void Classic_Search::post_after() {
  if (protocol != NATIVE) return;
  std::cout << std::endl;
  print_histogram("pv hist: ", stats.hist_pv);
  print_histogram("qpv hist: ", stats.hist_qpv);

  std::cout << "tt hit rate "
            << ratio(static_cast<double>(tt.hits), static_cast<double>(tt.hits + tt.misses))
            << "%, "
            << "coll rate "
            << ratio(static_cast<double>(tt.collisions), static_cast<double>(tt.writes)) << "%, "
            << "ph hit "
            << ratio(static_cast<double>(pawn_table.hits),
                     static_cast<double>(pawn_table.hits + pawn_table.misses))
            << "%, "
            << "ph coll "
            << ratio(static_cast<double>(pawn_table.collisions),
                     static_cast<double>(pawn_table.writes))
            << "%, "
            << "asp: " << stats.asp_hits << std::endl;

  std::cout << "null: " << stats.null_count << ", ext: " << stats.ext_count
            << " rzr: " << stats.razor_count << ", fut: " << stats.futility_count
            << ", xft: " << stats.ext_futility_count << ", lmr: " << stats.lmr_count;

  uint64 total_nodes = 0, total_time = 0;
  for (int i = 0; i <= MAX_DEPTH; i++) {
    total_nodes += stats.calls_for_depth[i];
    total_time += stats.time_for_depth[i];
  }
  if (total_time > 0) {
    // Nodes per millisecond equal thousands of nodes per second: 120000 nodes in 60 ms are 2000
    // knps.
    const float knps = static_cast<float>(total_nodes) / static_cast<float>(total_time);
    std::cout << std::endl << std::setprecision(2) << knps << " knps." << std::endl;
  } else {
    std::cout << "? knps." << std::endl;
  }
}
