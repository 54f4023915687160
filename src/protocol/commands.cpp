// The command table, the tokenizer, the dispatch of a command line and its handlers.
#include <cctype>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "chess/move_text.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "protocol/input.h"
#include "protocol/options.h"
#include "protocol/session.h"

// A command of the native and xboard protocols: its kind (help lists the
// user's), its word, whether it reads a second word, its usage and help, and
// what it does. run returns false when the command ends the session.
enum Command_Kind { USER_CMD = 0, DEBUG_CMD = 1, XBOARD_CMD = 2 };

// A command line as its handler reads it: its words and the whole line.
struct Command_Input {
  const string_vector &toks;
  const std::string &line;
};

struct Command_Entry {
  Command_Kind kind;
  const char *word;
  bool needs_argument;
  const char *usage;
  const char *doc;
  bool (*run)(Session &s, const Command_Input &c);
};

namespace {

void illegal_move(Session &s, const std::string &text) {
  fprintf(s.out, "Illegal move: %s\n", echo(text).c_str());
}

void missing_argument(Session &s, const std::string &word) {
  fprintf(s.out, "Error (missing argument): %s\n", echo(word).c_str());
}

// A count of seconds with an optional fraction ("0.5", "10", ".25") in
// milliseconds, saturating; false for anything else.
bool parse_seconds(const std::string &t, long long &ms) {
  if (t.empty() || t.size() > 32) return false;
  size_t dot = t.find('.');
  const std::string whole = t.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : t.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (!whole.empty() && !all_digits(whole)) return false;
  if (!fraction.empty() && !all_digits(fraction)) return false;
  long long v = whole.empty() ? 0 : std::min<long long>(to_int(whole), 1LL << 31) * 1000;
  long long scale = 100;
  for (size_t i = 0; i < fraction.size() && scale > 0; i++, scale /= 10)
    v += (fraction[i] - '0') * scale;
  ms = v;
  return true;
}

// The deepest perft and divide accepted: far beyond what can be counted,
// well within the stack.
const int MAX_PERFT_DEPTH = 20;

// The depth of DIV or PERFT, from least to MAX_PERFT_DEPTH; false, with the
// error printed, for any other.
bool read_perft_depth(Session &s, const std::string &text, int least, int &depth) {
  depth = to_int(text);
  if (depth < least) {
    fprintf(s.out, "Error (depth must be at least %i): %s\n", least, echo(text).c_str());
    return false;
  }
  if (depth > MAX_PERFT_DEPTH) {
    fprintf(s.out, "Error (depth too large): %s\n", echo(text).c_str());
    return false;
  }
  return true;
}

// The text of a line after its first word and the blanks that follow it: an
// option's name may hold blanks ("option Move Overhead=50").
std::string text_after_first_word(const std::string &line) {
  size_t p = line.find_first_not_of(" \t");
  if (p != std::string::npos) p = line.find_first_of(" \t", p);
  if (p != std::string::npos) p = line.find_first_not_of(" \t", p);
  return p == std::string::npos ? "" : line.substr(p);
}

}  // namespace

void Session::user_move(const string_vector &toks) {
  const std::string &text = toks[1];
  Move m;
  if (!engine.position_ok || !parse_legal_move(engine.board, text, m)) {
    illegal_move(*this, text);
    return;
  }
  play(m);
  waiting_for_user = false;
  Status s = engine.status();
  if (s != GAME_IN_PROGRESS) handle_end_of_game(s);
}

bool Session::execute(const std::string &line) {
  const string_vector toks = tokenize(line);
  if (toks.empty()) return true;
  if (protocol == UCI) return uci_execute(toks);
  const Command_Entry *cmd = find_command(toks[0]);
  if (!cmd) {
    if (const Engine_Option *o = find_native_option(toks[0])) {
      if (toks.size() < 2)
        missing_argument(*this, toks[0]);
      else
        set_option_value(
            *this, *o, toks[1], protocol == XBOARD ? Option_Source::XBOARD : Option_Source::NATIVE);
      return true;
    }
    bare_move_or_unknown(toks[0]);
    return true;
  }
  if (cmd->needs_argument && toks.size() < 2) {
    missing_argument(*this, toks[0]);
    return true;
  }
  return cmd->run(*this, Command_Input{toks, line});
}

// The command table: a command is one entry, in the order help lists them.
const std::vector<Command_Entry> &Session::commands() {
  // clang-format off
  // The xboard commands whose run only returns true are accepted and ignored.
  static const std::vector<Command_Entry> table = {
    {USER_CMD, "BLACK", false, "", "Set user to play black.",
     [](Session &s, const Command_Input &) { s.set_user_color(BLACK); return true; }},
    {USER_CMD, "DISP", false, "", "Print this position.",
     [](Session &s, const Command_Input &) { s.display_position(); return true; }},
    {USER_CMD, "DTC", false, "", "Print time control settings.",
     [](Session &s, const Command_Input &) { s.display_time_controls(); return true; }},
    {USER_CMD, "EVAL", false, "", "Print the static evaluation for this position.",
     [](Session &s, const Command_Input &) { s.print_evaluation(); return true; }},
    {USER_CMD, "FEN", false, "[shredder]", "Print a FEN string for this position.",
     [](Session &s, const Command_Input &c) { s.print_fen(c.toks); return true; }},
    {USER_CMD, "FORCE", false, "", "Freeze the engine.",
     [](Session &s, const Command_Input &) { s.freeze_engine(); return true; }},
    {USER_CMD, "GO", false, "", "Set the engine running.",
     [](Session &s, const Command_Input &) { s.engine_plays_side_to_move(); return true; }},
    {USER_CMD, "HELP", false, "", "Print a help message.",
     [](Session &s, const Command_Input &) { s.display_help(); return true; }},
    {USER_CMD, "LEVEL", false, "<moves> <minutes[:seconds]> <increment>", "Set time controls.",
     [](Session &s, const Command_Input &c) { s.level(rest(c.toks)); return true; }},
    {USER_CMD, "MOVE", true, "<move>", "Make a move.",
     [](Session &s, const Command_Input &c) { s.user_move(c.toks); return true; }},
    {USER_CMD, "MOVES", false, "", "Print every generated move; <illegal> marks those into check.",
     [](Session &s, const Command_Input &) { s.print_legal_moves(); return true; }},
    {USER_CMD, "NEW", false, "", "Start a new game.",
     [](Session &s, const Command_Input &) { s.start_new_game(); return true; }},
    {USER_CMD, "PLAYOTHER", false, "", "Swap the sides played by the engine and the user.",
     [](Session &s, const Command_Input &) { s.play_other_side(); return true; }},
    {USER_CMD, "PLAYSELF", false, "", "Play a game of the engine against itself.",
     [](Session &s, const Command_Input &c) { s.play_self(c.toks); return true; }},
    {USER_CMD, "QUIT", false, "", "Quit Brelmor.",
     [](Session &, const Command_Input &) { return false; }},
    {USER_CMD, "SD", true, "<depth>", "Set a fixed search depth limit.",
     [](Session &s, const Command_Input &c) { s.set_depth_limit(c.toks[1]); return true; }},
    {USER_CMD, "SETBOARD", false, "<fen>", "Set the board from a FEN string.",
     [](Session &s, const Command_Input &c) { s.set_board(rest(c.toks)); return true; }},
    {USER_CMD, "ST", true, "<seconds>", "Set a fixed time per move.",
     [](Session &s, const Command_Input &c) { s.set_time_per_move(c.toks[1]); return true; }},
    {USER_CMD, "TIME", true, "<centiseconds>", "Set time remaining on the clock.",
     [](Session &s, const Command_Input &c) { s.set_clock(c.toks[1]); return true; }},
    {USER_CMD, "UNDO", false, "", "Take back one ply.",
     [](Session &s, const Command_Input &c) { s.undo_plies(c.toks[0], 1); return true; }},
    {USER_CMD, "WHITE", false, "", "Set user to play white.",
     [](Session &s, const Command_Input &) { s.set_user_color(WHITE); return true; }},
    {DEBUG_CMD, "APPLY", true, "<move>", "Apply a move.",
     [](Session &s, const Command_Input &c) { s.apply_unchecked_move(c.toks[1]); return true; }},
    {DEBUG_CMD, "ATTACKS", false, "", "Display a map of attacked squares.",
     [](Session &s, const Command_Input &) { s.print_attacks(); return true; }},
    {DEBUG_CMD, "BENCH", false, "[<depth>]", "Analyze this position to a fixed depth.",
     [](Session &s, const Command_Input &c) { s.bench(c.toks); return true; }},
    {DEBUG_CMD, "DIV", true, "<depth>", "Compute div to a fixed depth",
     [](Session &s, const Command_Input &c) { s.run_divide(c.toks[1]); return true; }},
    {DEBUG_CMD, "DUMPPAWNS", false, "", "Dump a vector of pawns.",
     [](Session &s, const Command_Input &c) { s.dump_pawns(c.toks); return true; }},
    {DEBUG_CMD, "EPD", false, "<epd>", "Evaluate an EPD string.",
     [](Session &s, const Command_Input &c) { s.epd(c.toks); return true; }},
    {DEBUG_CMD, "HASH", false, "", "Print the current position hash.",
     [](Session &s, const Command_Input &) { s.print_hash(); return true; }},
    {DEBUG_CMD, "PERFT", true, "<depth>", "Compute perft to a fixed depth.",
     [](Session &s, const Command_Input &c) { s.run_perft(c.toks[1]); return true; }},
    {DEBUG_CMD, "TESTHASHING", false, "", "Run a test on hash code generation.",
     [](Session &s, const Command_Input &) { s.test_hashing(5); return true; }},
    {XBOARD_CMD, "ACCEPTED", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {USER_CMD, "ANALYZE", false, "", "Analyse the position until EXIT.",
     [](Session &s, const Command_Input &) { s.start_analysis(); return true; }},
    {XBOARD_CMD, "BK", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "COMPUTER", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "DRAW", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "EASY", false, "", "Pondering off.",
     [](Session &s, const Command_Input &) { s.engine.ponder = false; return true; }},
    {XBOARD_CMD, "EDIT", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "HARD", false, "", "Pondering on: think on the opponent's time.",
     [](Session &s, const Command_Input &) { s.engine.ponder = true; return true; }},
    {USER_CMD, "HINT", false, "", "Print the expected reply.",
     [](Session &s, const Command_Input &) { s.print_hint(); return true; }},
    {XBOARD_CMD, "ICS", false, "<host>", "",
     [](Session &s, const Command_Input &c) { s.set_ics_host(c.toks); return true; }},
    {XBOARD_CMD, "NAME", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "NOPOST", false, "", "Thinking output off.",
     [](Session &s, const Command_Input &) { s.set_thinking_output(false); return true; }},
    {XBOARD_CMD, "NPS", true, "<nodes>", "Nodes a second that stand for the time.",
     [](Session &s, const Command_Input &c) {
       s.engine.clock.nodes_per_second = std::max(0, to_int(c.toks[1]));
       return true;
     }},
    {XBOARD_CMD, "OTIM", false, "", "Command ignored.",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "PAUSE", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "PING", true, "<n>", "",
     [](Session &s, const Command_Input &c) { s.answer_ping(c.toks[1]); return true; }},
    {XBOARD_CMD, "POST", false, "", "Thinking output on.",
     [](Session &s, const Command_Input &) { s.set_thinking_output(true); return true; }},
    {XBOARD_CMD, "PROTOVER", false, "<version>", "",
     [](Session &s, const Command_Input &) { s.announce_features(); return true; }},
    {XBOARD_CMD, "QMARK", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "RANDOM", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "RATING", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "REJECTED", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {USER_CMD, "REMOVE", false, "", "Take back two plies.",
     [](Session &s, const Command_Input &c) { s.undo_plies(c.toks[0], 2); return true; }},
    {XBOARD_CMD, "RESULT", false, "", "",
     [](Session &s, const Command_Input &) { s.freeze_engine(); return true; }},
    {XBOARD_CMD, "RESUME", false, "", "",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, "USERMOVE", true, "<move>", "Make a move.",
     [](Session &s, const Command_Input &c) { s.user_move(c.toks); return true; }},
    {XBOARD_CMD, "VARIANT", false, "", "",
     [](Session &s, const Command_Input &c) { s.set_variant(c.toks); return true; }},
    {XBOARD_CMD, "XBOARD", false, "", "Put Brelmor in Xboard mode.",
     [](Session &s, const Command_Input &c) { return s.set_xboard_mode(c.toks); }},
    // The search's watch takes it; idle, it is ignored.
    {USER_CMD, "?", false, "", "Move now, while the engine thinks.",
     [](Session &, const Command_Input &) { return true; }},
    {XBOARD_CMD, ".", false, "", "Print the analysis status.",
     [](Session &s, const Command_Input &) { s.answer_status_query(); return true; }},
    {USER_CMD, "EXIT", false, "", "Leave analysis.",
     [](Session &s, const Command_Input &) { s.leave_analysis(); return true; }},
    {XBOARD_CMD, "UCI", false, "", "Enter UCI mode.",
     [](Session &s, const Command_Input &c) { return s.set_uci_mode(c.toks); }},
    {XBOARD_CMD, "OPTION", true, "<name>=<value>", "Set an engine option.",
     [](Session &s, const Command_Input &c) { s.set_xboard_option(text_after_first_word(c.line)); return true; }},
    {USER_CMD, "BOOK", false, "[<file> | on | off | seed <n>]", "Play from a polyglot book.",
     [](Session &s, const Command_Input &c) { s.book_command(c.toks); return true; }},
    {XBOARD_CMD, "EXCLUDE", true, "<move>|all", "Leave a move out of the analysis.",
     [](Session &s, const Command_Input &c) { s.exclude_move(c.toks[1], true); return true; }},
    {XBOARD_CMD, "INCLUDE", true, "<move>|all", "Take a move back into the analysis.",
     [](Session &s, const Command_Input &c) { s.exclude_move(c.toks[1], false); return true; }},
    {USER_CMD, "NNUE-EVAL", false, "", "Print the network's evaluation for this position.",
     [](Session &s, const Command_Input &) { s.print_network_evaluation(); return true; }},
    {XBOARD_CMD, "EGTPATH", false, "syzygy <path>", "Load the Syzygy tablebases of path.",
     [](Session &s, const Command_Input &c) { s.egtpath(c.toks, c.line); return true; }},
  };
  // clang-format on
  return table;
}

const Command_Entry *Session::find_command(const std::string &word) {
  std::string upper = word;
  for (char &ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (const Command_Entry &c : commands())
    if (upper == c.word) return &c;
  return nullptr;
}

// The user's commands.

// The en passant square stays: it is no target for the other side, and a
// change back restores the position exactly.
// A side to move that would leave the other side in check is refused, as
// setboard refuses such a position: nothing changes.
void Session::set_user_color(Color side) {
  Board turned = engine.board;
  turned.set_color(side);
  if (turned.in_check(invert(side))) {
    fprintf(out, "tellusererror Illegal position\n");
    return;
  }
  engine.board = turned;
  our_color = invert(side);
}

void Session::display_position() { fprintf(out, "%s\n", engine.board.to_ascii().c_str()); }

void Session::display_time_controls() {
  const Clock_Settings &c = engine.clock;
  const char *mode = c.mode == CONVENTIONAL ? "CONVENTIONAL"
                     : c.mode == ICS        ? "ICS"
                     : c.mode == EXACT      ? "EXACT"
                                            : "";
  fprintf(out, "mode:            %s\n", mode);
  fprintf(out, "moves_ptc:       %i\n", c.moves_ptc);
  fprintf(out, "time_ptc:        %i\n", c.time_ptc);
  fprintf(out, "increment:       %i\n", c.increment);
  fprintf(out, "fixed_time:      %i\n", c.fixed_time);
  fprintf(out, "fixed_depth:     %i\n", c.fixed_depth);
  fprintf(out, "time_remaining:  %i\n", c.time_remaining);
  fprintf(out, "moves_remaining: %i\n", c.moves_remaining);
  fprintf(out, "threads:         %i\n", engine.threads());
}

void Session::print_evaluation() {
  fprintf(out, "%i\n", Eval(engine.board, engine.pawn_table).score());
}

void Session::print_network_evaluation() {
  fprintf(out, "nnue-eval %i\n", Nnue::evaluate(engine.board));
}

// FEN, or FEN SHREDDER for the castling rights as rook files.
void Session::print_fen(const string_vector &toks) {
  const bool shredder = toks.size() > 1 && to_lower(toks[1]) == "shredder";
  fprintf(out, "%s\n", engine.board.to_fen(shredder ? SHREDDER_FEN : X_FEN).c_str());
}

// FORCE, and RESULT at the end of a game.
void Session::freeze_engine() { running = false; }

void Session::engine_plays_side_to_move() {
  our_color = engine.board.to_move();
  running = true;
  waiting_for_user = false;
  // A finished game's result is told again: the interface waits for an answer.
  result_announced = false;
}

void Session::display_help() {
  std::ostringstream text;
  auto line = [&text](const std::string &name, const std::string &doc) {
    text << std::left << std::setfill('.') << std::setw(48) << name << doc << "\n";
  };
  for (const Command_Entry &c : commands()) {
    if (c.kind != USER_CMD) continue;
    std::string name = c.word;
    if (*c.usage) name += std::string(" ") + c.usage;
    line(name, c.doc);
  }
  // The options that a command of their own sets, by its first word.
  for (const Engine_Option &o : engine_options()) {
    const string_vector words = tokenize(o.native_words);
    if (words.empty()) continue;
    // In capitals, as the other commands are listed.
    std::string name = words[0];
    for (char &ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (o.type == Option_Type::CHECK)
      name += " <on|off>";
    else if (o.type == Option_Type::SPIN)
      name += " <" + std::to_string(o.min) + "-" + std::to_string(o.max) + ">";
    else
      name += " <value>";
    line(name, std::string("Set the ") + o.name + " option.");
  }
  write(text.str());
}

void Session::level(const string_vector &args) {
  if (args.size() < 3) {
    fprintf(out, "Error (missing argument): level\n");
    return;
  }
  if (!all_digits(args[0])) {
    fprintf(out, "Error (bad moves count): %s\n", echo(args[0]).c_str());
    return;
  }
  const int moves = to_int(args[0]);
  const std::string &t = args[1];
  long long minutes, seconds = 0;
  size_t colon = t.find(':');
  if (colon == std::string::npos) {
    minutes = to_int(t);
  } else {
    minutes = colon == 0 ? 0 : to_int(t.substr(0, colon));
    seconds = to_int(t.substr(colon + 1));
  }
  long long increment_ms = 0;
  if (!parse_seconds(args[2], increment_ms)) increment_ms = to_int(args[2]) * 1000LL;
  engine.clock.set_level(
      moves, clamp_to_int((minutes * 60 + seconds) * 1000), clamp_to_int(increment_ms));
}

void Session::print_legal_moves() {
  Move_Vector moves(engine.board);
  std::string text;
  for (int i = 0; i < moves.count; i++) text += engine.board.to_san(moves.move[i]) + "\n";
  write(text);
}

void Session::start_new_game() {
  engine.prepare_tables();
  // xboard names any variant after NEW.
  if (protocol == XBOARD) engine.set_chess960(false);
  start_position(engine.start_board());
  engine.new_game();
  // The time controls stay for the new game; a depth limit does not.
  engine.clock.restart();
  engine.clock.set_fixed_depth(-1);
  our_color = BLACK;
  running = true;
  waiting_for_user = false;
  engine.position_ok = true;
}

void Session::play_other_side() {
  our_color = our_color == WHITE ? BLACK : WHITE;
  running = true;
  waiting_for_user = false;
}

void Session::set_depth_limit(const std::string &depth) {
  engine.clock.set_fixed_depth(to_int(depth));
}

void Session::set_board(const string_vector &fen) {
  if (!Board::fen_problem(fen, false, engine.chess960).empty()) {
    fprintf(out, "tellusererror Illegal position\n");
    engine.position_ok = false;
  } else {
    start_position(Board::from_fen(fen, false, engine.chess960));
    engine.position_ok = true;
    waiting_for_user = false;
  }
}

void Session::set_time_per_move(const std::string &seconds) {
  long long ms;
  if (!parse_seconds(seconds, ms))
    fprintf(out, "Error (bad time): %s\n", echo(seconds).c_str());
  else
    engine.clock.set_fixed_time(clamp_to_int(ms));
}

void Session::set_clock(const std::string &centiseconds) {
  engine.clock.set_time_remaining(clamp_to_int(to_int(centiseconds) * 10LL));
}

// UNDO and REMOVE; word is the command, named in the error.
// At the terminal a takeback leaves the engine waiting for the user's move
// or GO: it would otherwise play the move taken back at once.
void Session::undo_plies(const std::string &word, int plies) {
  if (!take_back(plies)) {
    fprintf(out, "Error (command not legal now): %s\n", echo(word).c_str());
    return;
  }
  if (protocol == NATIVE) waiting_for_user = true;
}

// The debugging commands.

// The unchecked debugging move: any piece of the side to move may go anywhere,
// but the text must be well formed so that the board stays consistent.
void Session::apply_unchecked_move(const std::string &text) {
  if (!engine.position_ok) {
    illegal_move(*this, text);
    return;
  }
  running = false;
  Board &b = engine.board;
  coord from, to;
  if (!read_coordinate_move(text, from, to) || b.get_color(from) != b.to_move()) {
    illegal_move(*this, text);
    return;
  }
  Move m = b.from_calg(text);
  // A king move of castling shape is always made as castling, which needs
  // the right and empty squares between king and rook.
  if (b.castling(m)) {
    Move_Vector moves(b);
    bool available = false;
    for (int i = 0; i < moves.count; i++) available = available || moves.move[i] == m;
    if (!available) {
      illegal_move(*this, text);
      return;
    }
  }
  // A diagonal pawn step onto an empty square is en passant only onto the
  // en passant square; anywhere else it is a plain step.
  if (m.en_passant && (b.flags.en_passant == 0 || m.to != b.flags.en_passant)) {
    m.en_passant = false;
    m.capture = NULL_KIND;
  }
  b.apply(m);
}

// The squares the side not to move attacks.
void Session::print_attacks() {
  print_board(engine.board.attack_set(invert(engine.board.to_move())));
}

void Session::run_divide(const std::string &depth_text) {
  int depth;
  if (!read_perft_depth(*this, depth_text, 1, depth)) return;
  engine.board.divide(depth, &input.diagnostic_stop());
  if (input.diagnostic_stop()) fprintf(out, "div stopped by quit: the counts are incomplete\n");
}

void Session::print_hash() {
  fprintf(out, "%llu\n", static_cast<unsigned long long>(engine.board.hash));
}

void Session::run_perft(const std::string &depth_text) {
  int depth;
  if (!read_perft_depth(*this, depth_text, 0, depth)) return;
  fprintf(out, "Computing perft to depth %i...\n", depth);
  uint64 t0 = user_time_ms();
  unsigned long long count = engine.board.perft(depth, &input.diagnostic_stop());
  uint64 elapsed = user_time_ms() - t0;
  if (input.diagnostic_stop()) {
    fprintf(out, "perft stopped by quit: the count is incomplete\n");
    return;
  }
  fprintf(out, "moves = %llu\n", count);
  fprintf(out, "%.2f seconds elapsed.\n", static_cast<double>(elapsed) * 0.001);
}

// The xboard commands.

// VARIANT normal|fischerandom: the rules of the games from now on.
void Session::set_variant(const string_vector &toks) {
  const std::string name = toks.size() > 1 ? to_lower(toks[1]) : "";
  if (name == "normal" || name == "fischerandom")
    engine.set_chess960(name == "fischerandom");
  else
    fprintf(out, "Error (unsupported variant): %s\n", toks.size() > 1 ? echo(toks[1]).c_str() : "");
}

void Session::start_analysis() {
  analyzing = true;
  analysis_done = false;
  running = false;
}

// The hint is the reply expected in this very position, or none.
void Session::print_hint() {
  if (hint_move != NULL_MOVE && hint_position == engine.board.hash)
    fprintf(out, "Hint: %s\n", engine.board.to_calg(hint_move).c_str());
}

// ICS <host>; "-" or no host is none.
void Session::set_ics_host(const string_vector &toks) {
  ics_host = toks.size() > 1 && toks[1] != "-" ? toks[1] : "";
  if (!ics_host.empty()) greet_server();
}

void Session::set_thinking_output(bool on) { post = on; }

// A ping that finds the engine on move is answered after its move.
void Session::answer_ping(const std::string &n) { fprintf(out, "pong %s\n", n.c_str()); }

// ".": answered only in analysis mode, and not when EXIT follows within a
// moment: clients that leave analysis send both.
void Session::answer_status_query() {
  if (!analyzing) return;
  if (!input.waiting()) input.wait_for_news(STATUS_GRACE_MS);
  if (!input.starts_with("exit")) print_analysis_status();
}

void Session::leave_analysis() { analyzing = false; }

// EXCLUDE and INCLUDE: the moves left out of the analysis of this position.
// A change of the moves begins the analysis of the position again, also
// after one that had nothing left to analyse or had run to its end.
void Session::exclude_move(const std::string &text, bool exclude) {
  if (excluded_position != engine.board.hash) excluded.clear();
  excluded_position = engine.board.hash;
  const std::vector<Move> before = excluded;
  if (text == "all" || text == "ALL") {
    excluded.clear();
    if (exclude) {
      const Move_Vector moves(engine.board);
      for (int i = 0; i < moves.count; i++) {
        Board child = engine.board;
        if (child.apply(moves.move[i])) excluded.push_back(moves.move[i]);
      }
    }
  } else {
    Move m;
    if (!parse_legal_move(engine.board, text, m)) {
      illegal_move(*this, text);
      return;
    }
    const auto at = std::find(excluded.begin(), excluded.end(), m);
    if (exclude && at == excluded.end()) excluded.push_back(m);
    if (!exclude && at != excluded.end()) excluded.erase(at);
  }
  if (excluded != before) analysis_done = analysis_begun = false;
}

// A word that names no command. A coordinate move on its own is the user's
// move, as interfaces of the first protocol version send it.
void Session::bare_move_or_unknown(const std::string &word) {
  if (is_coordinate_move_text(word) || (engine.board.chess960 && is_castling_word(word))) {
    user_move(string_vector{"usermove", word});
    return;
  }
  if (protocol == XBOARD)
    fprintf(out, "Error (unknown command): %s\n", echo(word).c_str());
  else
    fprintf(out, "Unrecognized command: %s\n", echo(word).c_str());
}
