// The engine's turn to think: the default search or the classic one, with
// the session's controls as one search's limits and its thinking output in
// the form of the protocol in use.
#include <atomic>
#include <sstream>

#include "chess/move_text.h"
#include "chess/syzygy.h"
#include "eval/nnue.h"
#include "protocol/classic_thinking.h"
#include "protocol/output.h"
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

namespace {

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

void print_report(Session &s, const Board &root, const Search_Report &r) {
  if (s.protocol == UCI) {
    std::ostringstream line;
    line << "info depth " << r.depth << " seldepth " << r.seldepth;
    if (r.multipv > 1 || s.engine.multipv > 1) line << " multipv " << r.multipv;
    if (is_mate(r.score)) {
      const int plies = MATE - std::abs(r.score);
      line << " score mate " << (r.score > 0 ? (plies + 1) / 2 : -((plies + 1) / 2));
    } else {
      line << " score cp " << r.score;
    }
    if (r.bound == Bound_Report::LOWER) line << " lowerbound";
    if (r.bound == Bound_Report::UPPER) line << " upperbound";
    line << " nodes " << r.nodes << " nps " << r.nps << " hashfull " << r.hashfull;
    if (s.engine.tablebases.max_pieces() > 0) line << " tbhits " << r.tbhits;
    line << " time " << r.time_ms << " pv " << line_text(root, r.pv, false);
    s.write(line.str() + "\n");
    return;
  }
  // The other protocols show completed lines only.
  if (r.bound != Bound_Report::EXACT) return;
  if (s.protocol == XBOARD) {
    std::ostringstream line;
    line << r.depth << ' ' << xboard_score(r.score) << ' ' << r.time_ms / 10 << ' ' << r.nodes
         << ' ' << line_text(root, r.pv, true) << '\n';
    s.write(line.str());
    return;
  }
  std::ostringstream line;
  native_columns(line, r.depth, r.score, r.time_ms, r.nodes - r.qnodes, r.qnodes);
  line << line_text(root, r.pv, true) << ' ';
  s.write(line.str() + "\n");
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

}  // namespace

Session::Thought Session::think_default(const Board &position, bool in_game) {
  Thought t;
  if (position.child_count() == 0) {
    note(position.in_check(position.to_move()) ? "No legal move: checkmate"
                                               : "No legal move: stalemate");
    return t;
  }
  // The native table's header is the classic search's: the two tables read alike.
  if (post && protocol == NATIVE) write(Classic_Thinking::header(position));
  Think_Callbacks callbacks;
  callbacks.report = [&](const Search_Report &r) {
    if (post) print_report(*this, position, r);
  };
  callbacks.strength_choice = [&](const Search_Result::Line &top, const Search_Result::Line &pick) {
    std::string text = "Elo " + std::to_string(engine.strength.elo) + ": plays " +
                       position.to_calg(pick.move) + " (" + score_text(pick.score) + ")";
    if (pick.move != top.move)
      text += ", not the best line's " + position.to_calg(top.move) + " (" + score_text(top.score) +
              ")";
    note(text);
  };
  // The input is read on its own thread; the watch only turns what came into
  // the stop flags, which end the search (ABORT without a move to play).
  callbacks.poll = [this] {
    check_input();
    return stops.abort.load(std::memory_order_relaxed);
  };
  const Search_Result result = engine.think_default(position, in_game, stops, callbacks);
  t.aborted = stops.abort.load(std::memory_order_relaxed);
  t.move = result.best;
  if (result.pv.size() > 1 && result.pv[0] == t.move) t.reply = result.pv[1];
  if (post && protocol == NATIVE) {
    const uint64 ms = now_ms() - engine.search_start;
    write("\ndepth " + std::to_string(result.depth) + ", " + std::to_string(result.nodes) +
          " nodes, " + std::to_string(ms > 0 ? result.nodes / ms : 0) + " knps\n");
  }
  return t;
}
