// The classic search's thinking in the form of each protocol.
#include "protocol/classic_thinking.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>

namespace {

// Formats what the classic search reports for whichever protocol is in use. callbacks hands the
// search functions that turn each report into text and pass it to write: one line per report under
// xboard and UCI, and a header, table lines and a closing summary in the native protocol. Native
// lines and the summary go through one member stream whose number format persists between them,
// while the other protocols use a fresh stream for each line. Rates are percentages, and an empty
// total gives 0 rather than a division by zero.
inline double ratio(double num, double den) { return den == 0 ? 0.0 : 100.0 * num / den; }

inline double ratio(uint64 num, uint64 den) {
  return ratio(static_cast<double>(num), static_cast<double>(den));
}

// Full moves to the mate a mate score stands for: positive when the side to
// move mates, negative when it is mated.
int mate_in_moves(Score s) {
  // The distance is in plies and rounds up to full moves: 5 plies to mate give 3, and being mated
  // in 4 plies gives -2.
  const int plies = MATE - std::abs(s);
  const int moves = (plies + 1) / 2;
  return s > 0 ? moves : -moves;
}

}  // namespace

int xboard_score(Score s) {
  if (!is_mate(s)) return s;
  const int n = mate_in_moves(s);
  // n is already negative for the side being mated, so adding it moves away from zero: -2 becomes
  // -100002.
  return n > 0 ? 100000 + n : -100000 + n;
}

void native_columns(std::ostream &out, int depth, Score score, uint64 ms, uint64 search_nodes,
                    uint64 qsearch_nodes) {
  out << std::setw(3) << depth;
  // The three mate widths add up to the 8 of a plain score, which keeps the columns aligned. The
  // number shown is in plies, unlike the full moves sent to xboard and UCI.
  if (is_mate(score))
    out << std::setw(2) << (score > 0 ? "+" : "-") << std::setw(4) << "Mate" << std::setw(2)
        << MATE - std::abs(score);
  else
    out << std::setw(8) << score;
  out << std::fixed << std::setprecision(2) << std::setw(8) << static_cast<double>(ms) / 1000.0;
  out << std::setw(9) << search_nodes << std::setw(9) << qsearch_nodes << "   ";
}

std::string Classic_Thinking::take_native() {
  std::string text = native.str();
  // This empties the text only; the stream's flags and precision stay for the next line.
  native.str("");
  return text;
}

std::string Classic_Thinking::header(const Board &root) {
  return std::string(root.to_move() == WHITE ? "w" : "b") + ":" +
         std::to_string(root.full_move_clock) + ":" + std::to_string(root.half_move_clock) +
         "\nPly    Eval    Time    Nodes   QNodes   Principal Variation\n";
}

std::string Classic_Thinking::line(Protocol p, const Board &root, const Classic_Line &l) {
  // Each move is written from the position before it and then applied, because SAN depends on the
  // pieces on the board. The copy leaves root untouched.
  Board pv_board = root;
  if (p == XBOARD) {
    std::ostringstream text;
    // xboard takes the time in centiseconds: 1234 ms is sent as 123.
    text << l.depth << ' ' << xboard_score(l.score) << ' ' << l.elapsed_ms / 10 << ' ' << l.nodes;
    for (int i = 0; i < l.pv.count; i++) {
      text << ' ' << pv_board.to_san(l.pv.move[i]);
      pv_board.apply(l.pv.move[i]);
    }
    text << '\n';
    return text.str();
  }
  if (p == UCI) {
    std::ostringstream text;
    // The selective depth is never reported below the nominal one.
    text << "info depth " << l.depth << " seldepth " << std::max(l.depth, l.seldepth);
    if (is_mate(l.score))
      text << " score mate " << mate_in_moves(l.score);
    else
      text << " score cp " << l.score;
    // Nodes a second in whole numbers: 50000 nodes in 250 ms give 200000. With no millisecond
    // elapsed, 0 is sent instead of dividing by zero.
    text << " nodes " << l.nodes << " nps "
         << (l.elapsed_ms > 0 ? l.nodes * 1000 / l.elapsed_ms : 0) << " time " << l.elapsed_ms
         << " pv";
    for (int i = 0; i < l.pv.count; i++) {
      text << ' ' << pv_board.to_calg(l.pv.move[i]);
      pv_board.apply(l.pv.move[i]);
    }
    text << '\n';
    return text.str();
  }
  // The table shows the time of this iteration, where the other two protocols send the elapsed
  // time.
  native_columns(native, l.depth, l.score, l.iteration_ms, l.search_nodes, l.qsearch_nodes);
  for (int i = 0; i < l.pv.count; i++) {
    native << pv_board.to_san(l.pv.move[i]) << " ";
    pv_board.apply(l.pv.move[i]);
  }
  native << '\n';
  return take_native();
}

std::string Classic_Thinking::summary(const Classic_Summary &s) {
  const Search_Stats &stats = s.stats;
  native << '\n';
  const char *const titles[] = {"pv hist: ", "qpv hist: "};
  const uint64 *const histograms[] = {stats.hist_pv, stats.hist_qpv};
  for (int k = 0; k < 2; k++) {
    uint64 sum = 0;
    // Each of the ten buckets is shown as a share of their sum, so the sum must be complete before
    // the first is written.
    for (int i = 0; i < 10; i++) sum += histograms[k][i];
    native << titles[k];
    for (int i = 0; i < 10; i++) native << ratio(histograms[k][i], sum) << "% ";
    native << '\n';
  }
  native << "tt hit rate " << ratio(s.table.hits, s.table.hits + s.table.misses) << "%, "
         << "coll rate " << ratio(s.table.collisions, s.table.writes) << "%, "
         << "ph hit " << ratio(s.pawns.hits, s.pawns.hits + s.pawns.misses) << "%, "
         << "ph coll " << ratio(s.pawns.collisions, s.pawns.writes) << "%, "
         << "asp: " << stats.asp_hits << '\n';
  native << "null: " << stats.null_count << ", ext: " << stats.ext_count
         << " rzr: " << stats.razor_count << ", fut: " << stats.futility_count
         << ", xft: " << stats.ext_futility_count << ", lmr: " << stats.lmr_count;
  uint64 total_nodes = 0, total_time = 0;
  for (int i = 0; i <= MAX_DEPTH; i++) {
    total_nodes += stats.calls_for_depth[i];
    total_time += stats.time_for_depth[i];
  }
  // The quotient is labelled knps without a factor, which holds as long as the times are in
  // milliseconds, since nodes per millisecond are thousands a second.
  if (total_time > 0) {
    const float knps = static_cast<float>(total_nodes) / static_cast<float>(total_time);
    native << '\n' << std::setprecision(2) << knps << " knps.\n";
  } else {
    native << "? knps.\n";
  }
  return take_native();
}

Classic_Callbacks Classic_Thinking::callbacks(Protocol p,
                                              std::function<void(const std::string &)> write) {
  Classic_Callbacks c;
  // The callback keeps this, so the Classic_Thinking object must outlive the search that uses it;
  // write is held by copy.
  c.line = [this, p, write](const Board &root, const Classic_Line &l) { write(line(p, root, l)); };
  // Under a protocol only the lines it defines are sent.
  if (p == NATIVE) {
    c.begin = [write](const Board &root) { write(header(root)); };
    c.end = [this, write](const Classic_Summary &s) { write(summary(s)); };
  }
  return c;
}
