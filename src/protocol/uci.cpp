// The UCI protocol: identification, options, positions and searches.
#include <algorithm>
#include <cctype>
#include <string>

#include "chess/move_text.h"
#include "protocol/input.h"
#include "protocol/options.h"
#include "protocol/session.h"

namespace {

// The words of toks from first up to (not including) the first word equal
// to stop, joined by blanks.
std::string join_until(const string_vector &toks, size_t first, const char *stop, size_t &next) {
  std::string joined;
  size_t i = first;
  for (; i < toks.size() && to_lower(toks[i]) != stop; i++) {
    if (!joined.empty()) joined += ' ';
    joined += toks[i];
  }
  next = i;
  return joined;
}

// A non-negative whole number of at most 18 digits, for the arguments of GO.
bool read_count(const std::string &t, long long &v) {
  if (!all_digits(t) || t.size() > 18) return false;
  v = std::stoll(t);
  return true;
}

// UCI clocks may go negative when an interface lags; a negative clock is empty.
bool read_clock(const std::string &t, long long &v) {
  if (!t.empty() && t[0] == '-' && all_digits(t.substr(1))) {
    v = 0;
    return true;
  }
  return read_count(t, v);
}

}  // namespace

void Session::uci_identity() {
  fprintf(out, "id name Brelmor %s\n", BRELMOR_VERSION);
  fprintf(out, "id author The Brelmor developers\n");
  for (const Engine_Option &o : engine_options()) fprintf(out, "%s\n", uci_option_line(o).c_str());
  fprintf(out, "uciok\n");
}

bool Session::set_uci_mode(const string_vector &) {
  protocol = UCI;
  ui_mode = BATCH;
  // Interfaces and match runners bring books of their own.
  engine.own_book = false;
  post = true;
  uci_identity();
  return true;
}

void Session::uci_set_option(const string_vector &toks) {
  size_t i = 1;
  if (i >= toks.size() || to_lower(toks[i]) != "name") {
    note("setoption needs a name");
    return;
  }
  const std::string name = to_lower(join_until(toks, i + 1, "value", i));
  size_t end;
  const std::string value = i < toks.size() ? join_until(toks, i + 1, "", end) : "";
  const Engine_Option *o = find_option(name);
  if (!o) {
    note("No such option: " + echo(name));
    return;
  }
  set_option_value(*this, *o, value, Option_Source::UCI);
}

// position startpos|fen <fen> [moves <move>...]: the new position and its
// game are built aside and take effect only when every part is sound. A
// refused one leaves no position to search: a GO then answers bestmove 0000
// rather than play a move of the position before it.
void Session::uci_position(const string_vector &toks) {
  if (toks.size() < 2) {
    note("position needs startpos or fen");
    engine.position_ok = false;
    return;
  }
  Board b;
  size_t i;
  const std::string kind = to_lower(toks[1]);
  if (kind == "startpos") {
    b = engine.start_board();
    i = 2;
  } else if (kind == "fen") {
    string_vector fen;
    for (i = 2; i < toks.size() && to_lower(toks[i]) != "moves"; i++) fen.push_back(toks[i]);
    const std::string problem = Board::fen_problem(fen, false, engine.chess960);
    if (!problem.empty()) {
      note("Illegal position (" + problem + "); no position is searched until the next one");
      engine.position_ok = false;
      return;
    }
    b = Board::from_fen(fen, false, engine.chess960);
  } else {
    note("position needs startpos or fen: " + echo(toks[1]));
    engine.position_ok = false;
    return;
  }
  std::vector<Board> game;
  if (i < toks.size()) {
    if (to_lower(toks[i]) != "moves") {
      note("Unexpected word in position: " + echo(toks[i]) +
           "; no position is searched until the next one");
      engine.position_ok = false;
      return;
    }
    for (i++; i < toks.size(); i++) {
      Move m;
      if (!parse_legal_move(b, toks[i], m)) {
        note("Illegal move in position: " + echo(toks[i]) +
             "; no position is searched until the next one");
        engine.position_ok = false;
        return;
      }
      game.push_back(b);
      b.apply(m);
    }
  }
  start_position(b);
  engine.history = game;
  engine.position_ok = true;
}

// go perft <depth>: the count of each legal move and their sum, in the
// form other engines use.
void Session::uci_perft(const string_vector &toks) {
  long long depth;
  if (toks.size() < 3 || !read_count(toks[2], depth) || depth < 1 || depth > 10) {
    note("go perft needs a depth from 1 to 10");
    return;
  }
  if (!engine.position_ok) {
    note("No position to count");
    return;
  }
  const Board &b = engine.board;
  Move_Vector moves(b);
  uint64 total = 0;
  for (int i = 0; i < moves.count; i++) {
    Board child = b;
    if (!child.apply(moves.move[i])) continue;
    const uint64 n = child.perft(static_cast<int>(depth) - 1);
    total += n;
    fprintf(
        out, "%s: %llu\n", b.to_calg(moves.move[i]).c_str(), static_cast<unsigned long long>(n));
  }
  fprintf(out, "\nNodes searched: %llu\n\n", static_cast<unsigned long long>(total));
}

// go [wtime <ms>] [btime <ms>] [winc <ms>] [binc <ms>] [movestogo <n>]
//    [movetime <ms>] [depth <n>] [nodes <n>] [mate <n>] [infinite] [ponder]
//    [searchmoves <move>...]
void Session::uci_go(const string_vector &toks) {
  if (toks.size() > 1 && to_lower(toks[1]) == "perft") {
    uci_perft(toks);
    return;
  }
  Search_Controls c;
  c.increment = 0;
  c.move_overhead = engine.clock.move_overhead;
  const bool white = engine.board.to_move() == WHITE;
  // A GO with no limit (PONDER and SEARCHMOVES are none) searches until
  // STOP; one whose every limit was malformed plays at the default time.
  bool limited = false;
  for (size_t i = 1; i < toks.size(); i++) {
    const std::string word = to_lower(toks[i]);
    if (word == "infinite") {
      c.infinite = true;
      continue;
    }
    if (word == "ponder") {
      c.ponder = true;
      continue;
    }
    if (word == "searchmoves") {
      // The moves run to the next word that is not a move; the illegal ones
      // are told in one line.
      std::string refused;
      for (; i + 1 < toks.size(); i++) {
        const std::string text = to_lower(toks[i + 1]);
        if (text.size() < 4 || text.size() > 5 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' ||
            text[1] > '8')
          break;
        Move m;
        if (parse_legal_move(engine.board, text, m)) {
          if (std::find(c.searchmoves.begin(), c.searchmoves.end(), m) == c.searchmoves.end())
            c.searchmoves.push_back(m);
        } else {
          refused += (refused.empty() ? "" : " ") + toks[i + 1];
        }
      }
      if (!refused.empty()) note("searchmoves: not legal here, ignored: " + echo(refused));
      if (c.searchmoves.empty()) note("searchmoves: no legal move given; all are searched");
      continue;
    }
    const bool takes_value = word == "wtime" || word == "btime" || word == "winc" ||
                             word == "binc" || word == "movestogo" || word == "movetime" ||
                             word == "depth" || word == "nodes" || word == "mate";
    limited = true;
    if (!takes_value) {
      note("Unknown go parameter ignored: " + echo(toks[i]));
      continue;
    }
    long long v;
    const bool on_clock = word == "wtime" || word == "btime";
    if (i + 1 >= toks.size() ||
        !(on_clock ? read_clock(toks[i + 1], v) : read_count(toks[i + 1], v))) {
      note("go " + word + " needs a number; ignored");
      if (i + 1 < toks.size()) i++;
      continue;
    }
    i++;
    const int value = clamp_to_int(v);
    if (word == (white ? "wtime" : "btime")) {
      c.time_remaining = value;
    } else if (word == (white ? "winc" : "binc")) {
      c.increment = value;
    } else if (word == "movestogo") {
      c.moves_remaining = value > 0 ? value : -1;
    } else if (word == "movetime") {
      c.fixed_time = value;
    } else if (word == "depth") {
      c.fixed_depth = std::max(1, value);
    } else if (word == "nodes") {
      c.node_limit = static_cast<uint64>(std::max<long long>(1, v));
    } else if (word == "mate") {
      c.mate_limit = std::max(1, value);
    }
  }
  if (!limited) c.infinite = true;
  if (c.infinite) c.fixed_depth = -1, c.ponder = false;

  Move m = NULL_MOVE, reply = NULL_MOVE;
  // A book move is played at once, but not for analysis, pondering or a
  // search for mate.
  if (!c.infinite && c.mate_limit == 0) m = book_move();
  if (m != NULL_MOVE) {
    announce_book_move(m);
    fprintf(out, "bestmove %s\n", engine.board.to_calg(m).c_str());
    return;
  }
  if (engine.position_ok) {
    const Thought t = think(engine.board, c, WATCH_UCI, true);
    m = t.move;
    reply = t.reply;
  } else {
    note("No position to search: the last one was refused");
  }
  if (m == NULL_MOVE) {
    fprintf(out, "bestmove 0000\n");
    return;
  }
  std::string line = "bestmove " + engine.board.to_calg(m);
  if (reply != NULL_MOVE) {
    Board after = engine.board;
    after.apply(m);
    line += " ponder " + after.to_calg(reply);
  }
  fprintf(out, "%s\n", line.c_str());
}

bool Session::uci_execute(const string_vector &toks) {
  const std::string word = to_lower(toks[0]);
  if (word == "quit") return false;
  if (word == "uci") {
    uci_identity();
  } else if (word == "isready") {
    engine.prepare_tables();
    fprintf(out, "readyok\n");
  } else if (word == "ucinewgame") {
    engine.prepare_tables();
    engine.new_game();
    engine.default_search().clear();
    start_position(engine.start_board());
    engine.position_ok = true;
  } else if (word == "position") {
    uci_position(toks);
  } else if (word == "go") {
    uci_go(toks);
  } else if (word == "setoption") {
    uci_set_option(toks);
  } else if (word == "nnue-eval") {
    print_network_evaluation();
  } else if (word == "stop" || word == "ponderhit" || word == "debug" || word == "register") {
    // Nothing runs to stop or to turn into a search; no debugging or registration.
  } else {
    note("Unknown command: " + echo(toks[0]));
  }
  return true;
}
