// The engine's turn to think: the default search or the classic one, with
// the session's controls as one search's limits and its thinking output in
// the form of the protocol in use.
#include <atomic>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "chess/move_text.h"
#include "chess/syzygy.h"
#include "eval/nnue.h"
#include "protocol/session.h"
#include "search/default_search.h"

void Session::set_eval_file(const std::string &path) {
  if (path.empty() || path == "<embedded>") return Nnue::use_embedded();
  const std::string problem = Nnue::use_file(path);
  if (problem.empty()) return;
  const std::string text = problem + "; the network stays " + Nnue::network_source();
  if (protocol == UCI)
    fprintf(out, "info string EvalFile not loaded: %s\n", text.c_str());
  else
    fprintf(out, "Error (bad network): %s\n", text.c_str());
}

Default_Search &Session::default_search() { return engine.default_search(); }

namespace {

// The limits of one search from the session's controls.
Search_Limits limits_from(const Search_Controls &c) {
  Search_Limits l;
  l.overhead = c.move_overhead;
  if (c.fixed_depth > 0) l.depth = std::min(c.fixed_depth, MAX_DEPTH);
  l.nodes = c.node_limit;
  l.mate = c.mate_limit;
  l.ponder = c.ponder;
  l.searchmoves = c.searchmoves;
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
    Board next = b;
    Move legal;
    if (!parse_legal_move(b, b.to_calg(m), legal) || !next.apply(legal)) break;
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
      const int plies = MATE - std::abs(r.score);
      line << " score mate " << (r.score > 0 ? (plies + 1) / 2 : -((plies + 1) / 2));
    } else {
      line << " score cp " << r.score;
    }
    if (r.bound == Bound_Report::LOWER) line << " lowerbound";
    if (r.bound == Bound_Report::UPPER) line << " upperbound";
    line << " nodes " << r.nodes << " nps " << r.nps << " hashfull " << r.hashfull;
    if (TABLEBASES.max_pieces() > 0) line << " tbhits " << r.tbhits;
    line << " time " << r.time_ms << " pv " << line_text(root, r.pv, false);
    std::cout << line.str() << std::endl;
    return;
  }
  // The other protocols show completed lines only.
  if (r.bound != Bound_Report::EXACT) return;
  if (Session::protocol == XBOARD) {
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
  line << std::setw(9) << r.nodes - r.qnodes << std::setw(9) << r.qnodes << "   "
       << line_text(root, r.pv, true) << ' ';
  std::cout << line.str() << std::endl;
}

}  // namespace

namespace {

// A score as the strength limit's line tells it: centipawns, or a mate
// ("mate 3", "mate -2") in moves, as UCI counts them.
std::string score_text(Score s) {
  if (!is_mate(s)) return std::to_string(s);
  const int plies = MATE - std::abs(s);
  return "mate " + std::to_string(s > 0 ? (plies + 1) / 2 : -((plies + 1) / 2));
}

const char *note_prefix() {
  return Session::protocol == XBOARD ? "# " : Session::protocol == UCI ? "info string " : "";
}

}  // namespace

Move Session::think_default(const Board &position, bool in_game) {
  if (position.child_count() == 0) {
    std::cout << note_prefix()
              << (position.in_check(position.to_move()) ? "No legal move: checkmate"
                                                        : "No legal move: stalemate")
              << std::endl;
    classic.last_pv.clear();
    return NULL_MOVE;
  }
  Search_Limits limits = limits_from(classic.controls);
  limits.multipv = multipv;
  limits.ponderhit = &stops.ponderhit;
  // A limited strength holds a game's searches to its nodes, spent whatever
  // the clock (so that a level plays the same at any control that leaves it
  // the time), and chooses among its best lines; an analysis without end is
  // not limited.
  const bool limited = strength.enabled && !limits.infinite;
  if (limited) {
    const uint64 budget = Strength_Limit::nodes_for(strength.elo);
    limits.nodes = limits.nodes > 0 ? std::min(limits.nodes, budget) : budget;
    limits.spend_nodes = true;
    limits.multipv = std::max(limits.multipv, Strength_Limit::lines_for(strength.elo));
  }
  std::vector<hash_t> keys;
  if (in_game)
    for (const Board &b : history) keys.push_back(b.hash);

  classic.interrupt_search = classic.abort_search = false;
  classic.search_start = now_ms();
  const bool post = classic.post;
  if (post && protocol == NATIVE) {
    std::cout << (position.to_move() == WHITE ? "w" : "b") << ":" << position.full_move_clock << ":"
              << position.half_move_clock << std::endl;
    std::cout << "Ply    Eval    Time    Nodes   QNodes   Principal Variation" << std::endl;
  }
  const Default_Search::Report_Callback report = [&](const Search_Report &r) {
    if (post) print_report(position, r);
  };
  // The input is read on its own thread; the watch only turns what came into
  // the stop flags, which end the search (ABORT without a move to play).
  const Default_Search::Poll_Callback poll = [] {
    if (classic.input_hook) classic.input_hook();
    return stops.abort.load(std::memory_order_relaxed);
  };
  // The strength limit's levels were measured with the hand evaluation up to
  // HAND_TOP and with the network above.
  default_search().set_network(use_nnue &&
                               (!limited || Strength_Limit::uses_network(strength.elo)));
  Search_Result result = default_search().search(position, keys, limits, stops.stop, report, poll);
  if (limited && !result.lines.empty() && !stops.abort.load(std::memory_order_relaxed)) {
    const Search_Result::Line &top = result.lines[0];
    const Search_Result::Line &pick = result.lines[strength.choose(result.lines)];
    std::cout << note_prefix() << "Elo " << strength.elo << ": plays "
              << position.to_calg(pick.move) << " (" << score_text(pick.score) << ")";
    if (pick.move != top.move)
      std::cout << ", not the best line's " << position.to_calg(top.move) << " ("
                << score_text(top.score) << ")";
    std::cout << std::endl;
    if (pick.move != result.best) {
      result.best = pick.move;
      result.pv.assign(1, pick.move);
    }
  }
  classic.interrupt_search = result.stopped;
  classic.abort_search = stops.abort.load(std::memory_order_relaxed);
  classic.root_depth = result.depth;
  classic.last_depth = result.depth;
  classic.last_pv.clear();
  for (const Move &m : result.pv)
    if (classic.last_pv.count < Move_Vector::SIZE - 1) classic.last_pv.push(m);
  if (post && protocol == NATIVE) {
    const uint64 ms = now_ms() - classic.search_start;
    std::cout << std::endl
              << "depth " << result.depth << ", " << result.nodes << " nodes, "
              << (ms > 0 ? result.nodes / ms : 0) << " knps" << std::endl;
  }
  return result.best;
}
