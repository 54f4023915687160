// The engine's turn to think: the default search or the classic one, with
// the session's controls as one search's limits and its thinking output in
// the form of the protocol in use.
#include <atomic>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "brelmor.h"
#include "searcher.h"

// Runs one turn of the engine. With classic_search set, think() hands the position to
// se.choose_move; otherwise it reports mate or stalemate itself, turns se.controls into
// Search_Limits and runs the one shared Searcher. Reports made during the search pass through
// print_report, which writes them in the form of the protocol in use, and the outcome is copied
// back to se at the end. The setters at the bottom switch classic_search from the text of an
// option or command.
bool Session::classic_search = false;

Searcher &Session::searcher() {
  // Made when first used: a program that only benches or answers --version
  // never allocates its table.
  static Searcher instance(DEFAULT_SEARCHER_HASH_MB);
  return instance;
}

namespace {

// The limits of one search from the session's controls.
Search_Limits limits_from(const Search_Controls &c, int depth) {
  Search_Limits l;
  l.overhead = c.move_overhead;
  // A depth of 0, or of MAX_DEPTH and more, sets no limit here. When fixed_depth is set too the
  // smaller wins: depth 12 with fixed_depth 8 gives 8, and so does depth 0.
  if (depth > 0 && depth < MAX_DEPTH) l.depth = depth;
  if (c.fixed_depth > 0) l.depth = l.depth > 0 ? std::min(l.depth, c.fixed_depth) : c.fixed_depth;
  l.nodes = c.node_limit;
  l.mate = c.mate_limit;
  // The time modes exclude each other, the first match winning. Zero is a real value for
  // fixed_time and time_remaining, so a negative number marks them as unset. Infinite drops the
  // depth but leaves the node and mate limits in place.
  if (c.infinite) {
    l.infinite = true;
    l.depth = 0;
  } else if (c.fixed_time >= 0) {
    l.movetime = c.fixed_time;
  } else if (c.time_remaining >= 0) {
    l.time = c.time_remaining;
    l.increment = std::max(0, c.increment);
    l.movestogo = c.moves_remaining > 0 ? c.moves_remaining : 0;
  } else if (l.depth == 0 && l.nodes == 0 && l.mate == 0) {
    // No control at all: the default time per move.
    l.movetime = DEFAULT_MOVE_TIME_MS;
  }
  return l;
}

// The moves of a line as the protocol writes them, up to the first that is
// not legal where it stands.
std::string line_text(const Board &root, const std::vector<Move> &pv, bool san) {
  std::string text;
  Board b = root;
  for (const Move &m : pv) {
    // Both notations depend on the position before the move, so b stays there until the text is
    // written, while next tries the move. A move that fails to parse or apply adds nothing and
    // ends the line.
    Board next = b;
    Move legal;
    if (!Session::parse_legal_move(b, b.to_calg(m), legal) || !next.apply(legal)) break;
    if (!text.empty()) text += ' ';
    text += san ? b.to_san(legal) : b.to_calg(legal);
    b = next;
  }
  return text;
}

void print_report(const Board &root, const Search_Report &r) {
  if (Session::protocol == UCI) {
    std::ostringstream line;
    line << "info depth " << r.depth << " seldepth " << r.seldepth;
    if (r.multipv > 1 || Session::multipv > 1) line << " multipv " << r.multipv;
    if (is_mate(r.score)) {
      // Scores count plies to mate down from MATE, but UCI wants moves: a mate 3 plies off gives
      // (3 + 1) / 2 = 2, and being mated in 2 plies gives -1.
      const int plies = MATE - std::abs(r.score);
      line << " score mate " << (r.score > 0 ? (plies + 1) / 2 : -((plies + 1) / 2));
    } else {
      line << " score cp " << r.score;
    }
    if (r.bound == Bound_Report::LOWER) line << " lowerbound";
    if (r.bound == Bound_Report::UPPER) line << " upperbound";
    line << " nodes " << r.nodes << " nps " << r.nps << " hashfull " << r.hashfull << " time "
         << r.time_ms << " pv " << line_text(root, r.pv, false);
    std::cout << line.str() << std::endl;
    return;
  }
  // The other protocols show completed lines only.
  if (r.bound != Bound_Report::EXACT) return;
  if (Session::protocol == XBOARD) {
    // XBoard takes the time in hundredths of a second, so 1234 ms goes out as 123.
    std::cout << r.depth << ' ' << xboard_score(r.score) << ' ' << r.time_ms / 10 << ' ' << r.nodes
              << ' ' << line_text(root, r.pv, true) << std::endl;
    return;
  }
  std::ostringstream line;
  line << std::setw(3) << r.depth;
  if (is_mate(r.score))
    line << std::setw(2) << (r.score > 0 ? "+" : "-") << std::setw(4) << "Mate" << std::setw(2)
         << MATE - std::abs(r.score);
  else
    line << std::setw(8) << r.score;
  line << std::fixed << std::setprecision(2) << std::setw(8)
       << static_cast<double>(r.time_ms) / 1000.0;
  // r.nodes includes the qnodes, so they are taken off here and the two columns add up to the
  // total.
  line << std::setw(9) << r.nodes - r.qnodes << std::setw(9) << r.qnodes << "   "
       << line_text(root, r.pv, true) << ' ';
  std::cout << line.str() << std::endl;
}

}  // namespace

int Session::multipv = 1;

Move Session::think(const Board &position, int depth, bool in_game) {
  if (classic_search) {
    Board b = position;
    return se.choose_move(b, depth);
  }
  if (position.child_count() == 0) {
    // The prefix makes the message a remark in either protocol, so that an interface does not take
    // it for a move or a reply.
    const char *prefix = protocol == XBOARD ? "# " : protocol == UCI ? "info string " : "";
    std::cout << prefix
              << (position.in_check(position.to_move()) ? "No legal move: checkmate"
                                                        : "No legal move: stalemate")
              << std::endl;
    se.last_pv.clear();
    return NULL_MOVE;
  }
  Search_Limits limits = limits_from(se.controls, depth);
  limits.multipv = multipv;
  // Keys of the game's earlier positions go to the search only for a move in the game; otherwise
  // the list stays empty.
  std::vector<hash_t> keys;
  if (in_game)
    for (const Board &b : history) keys.push_back(b.hash);

  se.controls.interrupt_search = false;
  se.controls.abort_search = false;
  se.search_start = now_ms();
  const bool post = se.post;
  if (post && protocol == NATIVE) {
    std::cout << (position.to_move() == WHITE ? "w" : "b") << ":" << position.full_move_clock << ":"
              << position.half_move_clock << std::endl;
    std::cout << "Ply    Eval    Time    Nodes   QNodes   Principal Variation" << std::endl;
  }
  std::atomic<bool> stop{false};
  const Searcher::Report_Callback report = [&](const Search_Report &r) {
    if (post) print_report(position, r);
  };
  // Without an input_hook the poll answers false, and the empty hook is not called.
  const Searcher::Poll_Callback poll = [] { return se.input_hook && se.input_hook(); };
  const Search_Result result = searcher().search(position, keys, limits, stop, report, poll);
  se.controls.interrupt_search = result.stopped;
  se.root_depth = result.depth;
  se.last_depth = result.depth;
  se.last_pv.clear();
  // last_pv has a fixed size, so the moves of a longer line beyond SIZE - 1 are left out.
  for (const Move &m : result.pv)
    if (se.last_pv.count < Move_Vector::SIZE - 1) se.last_pv.push(m);
  if (post && protocol == NATIVE) {
    // Nodes per millisecond are thousands per second: 500000 nodes in 250 ms print as 2000 knps. A
    // search under 1 ms prints its node count, which avoids dividing by zero.
    const uint64 ms = now_ms() - se.search_start;
    std::cout << std::endl
              << "depth " << result.depth << ", " << result.nodes << " nodes, "
              << (ms > 0 ? result.nodes / ms : result.nodes) << " knps" << std::endl;
  }
  return result.best;
}

namespace {

std::string lowered(std::string s) {
  for (char &ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

}  // namespace

// Letter case does not matter. On any other text the setting keeps its value and the caller gets
// false, to report the error in its own words.
bool Session::set_classic_search(const std::string &value) {
  const std::string v = lowered(value);
  if (v == "true" || v == "1" || v == "on")
    classic_search = true;
  else if (v == "false" || v == "0" || v == "off")
    classic_search = false;
  else
    return false;
  return true;
}

void Session::set_classic_command(const std::string &value) {
  if (!set_classic_search(value))
    fprintf(out, "Error (CLASSIC takes on or off): %s\n", value.c_str());
}

void Session::set_engine_option(const string_vector &words) {
  std::string text;
  for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
  // Without '=' eq is npos and the whole text becomes the name. The npos test below must come
  // before substr(eq + 1), since npos + 1 wraps to 0 and would pass the whole text as the value.
  const size_t eq = text.find('=');
  const std::string name = lowered(text.substr(0, eq));
  if (name != "classic search") {
    fprintf(out, "Error (unknown option): %s\n", text.c_str());
    return;
  }
  if (eq == std::string::npos || !set_classic_search(text.substr(eq + 1)))
    fprintf(out, "Error (Classic Search takes 1 or 0): %s\n", text.c_str());
}
