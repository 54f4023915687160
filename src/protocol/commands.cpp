// The command table, the tokenizer, the dispatch of a command line and its handlers.
#include <cctype>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "classic/threads.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "protocol/input.h"
#include "protocol/options.h"
#include "protocol/session.h"

// clang-format off
enum Command {
  CMD_NULL = -1,
  CMD_BLACK, CMD_DISP, CMD_DTC, CMD_EVAL, CMD_FEN, CMD_FORCE, CMD_GO, CMD_HELP, CMD_LEVEL,
  CMD_MOVE, CMD_MOVES, CMD_NEW, CMD_PLAYOTHER, CMD_PLAYSELF, CMD_QUIT, CMD_SD, CMD_SETBOARD,
  CMD_ST, CMD_TIME, CMD_UNDO, CMD_WHITE,
  CMD_APPLY, CMD_ATTACKS, CMD_BENCH, CMD_DIV, CMD_DUMPPAWNS, CMD_EPD, CMD_HASH, CMD_PERFT,
  CMD_TESTHASHING,
  CMD_ACCEPTED, CMD_ANALYZE, CMD_BK, CMD_COMPUTER, CMD_DRAW, CMD_EASY, CMD_EDIT, CMD_HARD,
  CMD_HINT, CMD_ICS, CMD_NAME, CMD_NOPOST, CMD_NPS, CMD_OTIM, CMD_PAUSE, CMD_PING, CMD_POST,
  CMD_PROTOVER, CMD_QMARK, CMD_RANDOM, CMD_RATING, CMD_REJECTED, CMD_REMOVE, CMD_RESULT,
  CMD_RESUME, CMD_USERMOVE, CMD_VARIANT, CMD_XBOARD,
  CMD_MOVE_NOW, CMD_STAT, CMD_EXIT, CMD_UCI, CMD_OPTION, CMD_BOOK, CMD_EXCLUDE, CMD_INCLUDE,
  CMD_NNUE_EVAL, CMD_EGTPATH, CMD_COUNT
};
// clang-format on

enum Command_Kind { USER_CMD = 0, DEBUG_CMD = 1, XBOARD_CMD = 2 };

struct Command_Info {
  Command code;
  Command_Kind kind;
  const char *str;
  const char *usage;
  const char *doc;
};

namespace {

// clang-format off
const Command_Info commands[CMD_COUNT] = {
    {CMD_BLACK, USER_CMD, "BLACK", "", "Set user to play black."},
    {CMD_DISP, USER_CMD, "DISP", "", "Print this position."},
    {CMD_DTC, USER_CMD, "DTC", "", "Print time control settings."},
    {CMD_EVAL, USER_CMD, "EVAL", "", "Print the static evaluation for this position."},
    {CMD_FEN, USER_CMD, "FEN", "[shredder]", "Print a FEN string for this position."},
    {CMD_FORCE, USER_CMD, "FORCE", "", "Freeze the engine."},
    {CMD_GO, USER_CMD, "GO", "", "Set the engine running."},
    {CMD_HELP, USER_CMD, "HELP", "", "Print a help message."},
    {CMD_LEVEL, USER_CMD, "LEVEL", "<moves> <minutes[:seconds]> <increment>", "Set time controls."},
    {CMD_MOVE, USER_CMD, "MOVE", "<move>", "Make a move."},
    {CMD_MOVES, USER_CMD, "MOVES", "", "Print every generated move; <illegal> marks those into check."},
    {CMD_NEW, USER_CMD, "NEW", "", "Start a new game."},
    {CMD_PLAYOTHER, USER_CMD, "PLAYOTHER", "", "Swap the sides played by the engine and the user."},
    {CMD_PLAYSELF, USER_CMD, "PLAYSELF", "", "Play a game of the engine against itself."},
    {CMD_QUIT, USER_CMD, "QUIT", "", "Quit Brelmor."},
    {CMD_SD, USER_CMD, "SD", "<depth>", "Set a fixed search depth limit."},
    {CMD_SETBOARD, USER_CMD, "SETBOARD", "<fen>", "Set the board from a FEN string."},
    {CMD_ST, USER_CMD, "ST", "<seconds>", "Set a fixed time per move."},
    {CMD_TIME, USER_CMD, "TIME", "<centiseconds>", "Set time remaining on the clock."},
    {CMD_UNDO, USER_CMD, "UNDO", "", "Take back one ply."},
    {CMD_WHITE, USER_CMD, "WHITE", "", "Set user to play white."},
    {CMD_APPLY, DEBUG_CMD, "APPLY", "<move>", "Apply a move."},
    {CMD_ATTACKS, DEBUG_CMD, "ATTACKS", "", "Display a map of attacked squares."},
    {CMD_BENCH, DEBUG_CMD, "BENCH", "[<depth>]", "Analyze this position to a fixed depth."},
    {CMD_DIV, DEBUG_CMD, "DIV", "<depth>", "Compute div to a fixed depth"},
    {CMD_DUMPPAWNS, DEBUG_CMD, "DUMPPAWNS", "", "Dump a vector of pawns."},
    {CMD_EPD, DEBUG_CMD, "EPD", "<epd>", "Evaluate an EPD string."},
    {CMD_HASH, DEBUG_CMD, "HASH", "", "Print the current position hash."},
    {CMD_PERFT, DEBUG_CMD, "PERFT", "<depth>", "Compute perft to a fixed depth."},
    {CMD_TESTHASHING, DEBUG_CMD, "TESTHASHING", "", "Run a test on hash code generation."},
    {CMD_ACCEPTED, XBOARD_CMD, "ACCEPTED", "", ""},
    {CMD_ANALYZE, USER_CMD, "ANALYZE", "", "Analyse the position until EXIT."},
    {CMD_BK, XBOARD_CMD, "BK", "", ""},
    {CMD_COMPUTER, XBOARD_CMD, "COMPUTER", "", ""},
    {CMD_DRAW, XBOARD_CMD, "DRAW", "", ""},
    {CMD_EASY, XBOARD_CMD, "EASY", "", "Pondering off."},
    {CMD_EDIT, XBOARD_CMD, "EDIT", "", ""},
    {CMD_HARD, XBOARD_CMD, "HARD", "", "Pondering on: think on the opponent's time."},
    {CMD_HINT, USER_CMD, "HINT", "", "Print the expected reply."},
    {CMD_ICS, XBOARD_CMD, "ICS", "<host>", ""},
    {CMD_NAME, XBOARD_CMD, "NAME", "", ""},
    {CMD_NOPOST, XBOARD_CMD, "NOPOST", "", "Thinking output off."},
    {CMD_NPS, XBOARD_CMD, "NPS", "<nodes>", "Nodes a second that stand for the time."},
    {CMD_OTIM, XBOARD_CMD, "OTIM", "", "Command ignored."},
    {CMD_PAUSE, XBOARD_CMD, "PAUSE", "", ""},
    {CMD_PING, XBOARD_CMD, "PING", "<n>", ""},
    {CMD_POST, XBOARD_CMD, "POST", "", "Thinking output on."},
    {CMD_PROTOVER, XBOARD_CMD, "PROTOVER", "<version>", ""},
    {CMD_QMARK, XBOARD_CMD, "QMARK", "", ""},
    {CMD_RANDOM, XBOARD_CMD, "RANDOM", "", ""},
    {CMD_RATING, XBOARD_CMD, "RATING", "", ""},
    {CMD_REJECTED, XBOARD_CMD, "REJECTED", "", ""},
    {CMD_REMOVE, USER_CMD, "REMOVE", "", "Take back two plies."},
    {CMD_RESULT, XBOARD_CMD, "RESULT", "", ""},
    {CMD_RESUME, XBOARD_CMD, "RESUME", "", ""},
    {CMD_USERMOVE, XBOARD_CMD, "USERMOVE", "<move>", "Make a move."},
    {CMD_VARIANT, XBOARD_CMD, "VARIANT", "", ""},
    {CMD_XBOARD, XBOARD_CMD, "XBOARD", "", "Put Brelmor in Xboard mode."},
    {CMD_MOVE_NOW, USER_CMD, "?", "", "Move now, while the engine thinks."},
    {CMD_STAT, XBOARD_CMD, ".", "", "Print the analysis status."},
    {CMD_EXIT, USER_CMD, "EXIT", "", "Leave analysis."},
    {CMD_UCI, XBOARD_CMD, "UCI", "", "Enter UCI mode."},
    {CMD_OPTION, XBOARD_CMD, "OPTION", "<name>=<value>", "Set an engine option."},
    {CMD_BOOK, USER_CMD, "BOOK", "[<file> | on | off | seed <n>]", "Play from a polyglot book."},
    {CMD_EXCLUDE, XBOARD_CMD, "EXCLUDE", "<move>|all", "Leave a move out of the analysis."},
    {CMD_INCLUDE, XBOARD_CMD, "INCLUDE", "<move>|all", "Take a move back into the analysis."},
    {CMD_NNUE_EVAL, USER_CMD, "NNUE-EVAL", "", "Print the network's evaluation for this position."},
    {CMD_EGTPATH, XBOARD_CMD, "EGTPATH", "syzygy <path>", "Load the Syzygy tablebases of path."},
};
// clang-format on

Command lookup(const std::string &word) {
  std::string upper = word;
  for (char &ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (int i = 0; i < CMD_COUNT; i++) {
    assert(commands[i].code == i);
    if (upper == commands[i].str) return commands[i].code;
  }
  return CMD_NULL;
}

bool is_promotion_char(char ch) { return std::strchr("qrbnQRBN", ch) != nullptr && ch != '\0'; }

// Coordinate move text: four characters of file, rank, file, rank and
// perhaps a promotion letter; from and to are its two squares.
bool read_coordinate_move(const std::string &t, coord &from, coord &to) {
  return (t.size() == 4 || (t.size() == 5 && is_promotion_char(t[4]))) &&
         parse_square(t, 0, from) && parse_square(t, 2, to);
}
bool is_coordinate_move_text(const std::string &t) {
  coord from, to;
  return read_coordinate_move(t, from, to);
}

// O-O or O-O-O, with zeros or letters.
bool is_castling_word(const std::string &t) {
  std::string w = t;
  for (char &ch : w)
    if (ch == '0') ch = 'O';
  return w == "O-O" || w == "O-O-O";
}

void illegal_move(const std::string &text) {
  fprintf(Session::out, "Illegal move: %s\n", echo(text).c_str());
}

void missing_argument(const std::string &word) {
  fprintf(Session::out, "Error (missing argument): %s\n", echo(word).c_str());
}

// The commands that read their second token directly.
bool reads_argument(Command cmd) {
  switch (cmd) {
    case CMD_MOVE:
    case CMD_USERMOVE:
    case CMD_APPLY:
    case CMD_TIME:
    case CMD_ST:
    case CMD_SD:
    case CMD_DIV:
    case CMD_PERFT:
    case CMD_PING:
    case CMD_OPTION:
    case CMD_NPS:
    case CMD_EXCLUDE:
    case CMD_INCLUDE:
      return true;
    default:
      return false;
  }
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
bool read_perft_depth(const std::string &text, int least, int &depth) {
  depth = to_int(text);
  if (depth < least) {
    fprintf(Session::out, "Error (depth must be at least %i): %s\n", least, echo(text).c_str());
    return false;
  }
  if (depth > MAX_PERFT_DEPTH) {
    fprintf(Session::out, "Error (depth too large): %s\n", echo(text).c_str());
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

bool Session::parse_castling_word(const Board &b, const std::string &text, Move &m) {
  if (!b.chess960) return false;
  std::string word = text;
  for (char &ch : word)
    if (ch == '0') ch = 'O';
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Castling *cs = b.castling(moves.move[i]);
    if (!cs || word != cs->san) continue;
    Board child = b;
    if (!child.apply(moves.move[i])) return false;
    m = moves.move[i];
    return true;
  }
  return false;
}

bool Session::parse_legal_move(const Board &b, const std::string &text, Move &m) {
  if (parse_castling_word(b, text, m)) return true;
  coord from, to;
  if (!read_coordinate_move(text, from, to)) return false;
  // Castling written as the king taking its rook names the king's target.
  to = b.from_calg(text).to;
  const Kind promote = text.size() > 4 ? to_kind(text[4]) : NULL_KIND;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Move &g = moves.move[i];
    if (g.from != from || g.to != to) continue;
    // A promotion needs its piece, and only a promotion takes one.
    if (g.promote != promote) continue;
    Board child = b;
    if (!child.apply(g)) return false;
    m = g;
    return true;
  }
  return false;
}

void Session::user_move(const string_vector &toks) {
  const std::string &text = toks[1];
  Move m;
  if (!position_ok || !parse_legal_move(board, text, m)) {
    illegal_move(text);
    return;
  }
  play(m);
  waiting_for_user = false;
  Status s = get_status();
  if (s != GAME_IN_PROGRESS) handle_end_of_game(s);
}

bool Session::execute(const std::string &line) {
  const string_vector toks = tokenize(line);
  if (toks.empty()) return true;
  if (protocol == UCI) return uci_execute(toks);
  const Command cmd = lookup(toks[0]);
  if (cmd == CMD_NULL) {
    if (const Engine_Option *o = find_native_option(toks[0])) {
      if (toks.size() < 2)
        missing_argument(toks[0]);
      else
        set_option_value(
            *o, toks[1], protocol == XBOARD ? Option_Source::XBOARD : Option_Source::NATIVE);
      return true;
    }
  }
  if (reads_argument(cmd) && toks.size() < 2) {
    missing_argument(toks[0]);
    return true;
  }

  // clang-format off
  switch (cmd) {
    case CMD_BLACK:       set_user_color(BLACK); break;
    case CMD_DISP:        display_position(); break;
    case CMD_DTC:         display_time_controls(); break;
    case CMD_EVAL:        print_evaluation(); break;
    case CMD_NNUE_EVAL:   print_network_evaluation(); break;
    case CMD_FEN:         print_fen(toks); break;
    case CMD_FORCE:       freeze_engine(); break;
    case CMD_GO:          engine_plays_side_to_move(); break;
    case CMD_HELP:        display_help(); break;
    case CMD_LEVEL:       level(rest(toks)); break;
    case CMD_MOVE:        user_move(toks); break;
    case CMD_MOVES:       print_legal_moves(); break;
    case CMD_NEW:         start_new_game(); break;
    case CMD_PLAYOTHER:   play_other_side(); break;
    case CMD_PLAYSELF:    play_self(toks); break;
    case CMD_QUIT:        return false;
    case CMD_SD:          set_depth_limit(toks[1]); break;
    case CMD_SETBOARD:    set_board(rest(toks)); break;
    case CMD_ST:          set_time_per_move(toks[1]); break;
    case CMD_TIME:        set_clock(toks[1]); break;
    case CMD_UNDO:        undo_plies(toks[0], 1); break;
    case CMD_WHITE:       set_user_color(WHITE); break;
    case CMD_APPLY:       apply_unchecked_move(toks[1]); break;
    case CMD_ATTACKS:     print_attacks(); break;
    case CMD_BENCH:       bench(toks); break;
    case CMD_DIV:         run_divide(toks[1]); break;
    case CMD_DUMPPAWNS:   dump_pawns(toks); break;
    case CMD_EPD:         epd(toks); break;
    case CMD_HASH:        print_hash(); break;
    case CMD_PERFT:       run_perft(toks[1]); break;
    case CMD_TESTHASHING: test_hashing(5); break;
    case CMD_ANALYZE:     start_analysis(); break;
    case CMD_HINT:        print_hint(); break;
    case CMD_ICS:         set_ics_host(toks); break;
    case CMD_NOPOST:      set_thinking_output(false); break;
    case CMD_NPS:         clock.nodes_per_second = std::max(0, to_int(toks[1])); break;
    case CMD_PING:        answer_ping(toks[1]); break;
    case CMD_POST:        set_thinking_output(true); break;
    case CMD_PROTOVER:    announce_features(); break;
    case CMD_REMOVE:      undo_plies(toks[0], 2); break;
    case CMD_RESULT:      freeze_engine(); break;
    case CMD_USERMOVE:    user_move(toks); break;
    case CMD_XBOARD:      return set_xboard_mode(toks);
    case CMD_STAT:        answer_status_query(); break;
    case CMD_EXIT:        leave_analysis(); break;
    case CMD_UCI:         return set_uci_mode(toks);
    case CMD_OPTION:      set_xboard_option(text_after_first_word(line)); break;
    case CMD_VARIANT:     set_variant(toks); break;
    case CMD_BOOK:        book_command(toks); break;
    case CMD_EXCLUDE:     exclude_move(toks[1], true); break;
    case CMD_INCLUDE:     exclude_move(toks[1], false); break;
    case CMD_EGTPATH:     egtpath(toks, line); break;
    case CMD_MOVE_NOW:    break;  // the search's watch takes it; idle, it is ignored
    case CMD_HARD:        ponder = true; break;
    case CMD_EASY:        ponder = false; break;
    case CMD_ACCEPTED: case CMD_BK: case CMD_COMPUTER: case CMD_DRAW: case CMD_EDIT:
    case CMD_NAME: case CMD_OTIM: case CMD_PAUSE: case CMD_QMARK: case CMD_RANDOM: case CMD_RATING:
    case CMD_REJECTED: case CMD_RESUME:
      break;  // accepted and ignored
    case CMD_NULL:
    case CMD_COUNT:       bare_move_or_unknown(toks[0]); break;
  }
  // clang-format on
  return true;
}

// The user's commands.

// The en passant square stays: it is no target for the other side, and a
// change back restores the position exactly.
// A side to move that would leave the other side in check is refused, as
// setboard refuses such a position: nothing changes.
void Session::set_user_color(Color side) {
  Board turned = board;
  turned.set_color(side);
  if (turned.in_check(invert(side))) {
    fprintf(out, "tellusererror Illegal position\n");
    return;
  }
  board = turned;
  our_color = invert(side);
}

void Session::display_position() { fprintf(out, "%s\n", board.to_ascii().c_str()); }

void Session::display_time_controls() {
  const Clock_Settings &c = clock;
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
  fprintf(out, "threads:         %i\n", search_threads.count());
}

void Session::print_evaluation() { fprintf(out, "%i\n", Eval(board).score()); }

void Session::print_network_evaluation() { fprintf(out, "nnue-eval %i\n", Nnue::evaluate(board)); }

// FEN, or FEN SHREDDER for the castling rights as rook files.
void Session::print_fen(const string_vector &toks) {
  const bool shredder = toks.size() > 1 && to_lower(toks[1]) == "shredder";
  fprintf(out, "%s\n", board.to_fen(shredder ? SHREDDER_FEN : X_FEN).c_str());
}

// FORCE, and RESULT at the end of a game.
void Session::freeze_engine() { running = false; }

void Session::engine_plays_side_to_move() {
  our_color = board.to_move();
  running = true;
  waiting_for_user = false;
  // A finished game's result is told again: the interface waits for an answer.
  result_announced = false;
}

void Session::display_help() {
  auto line = [](const std::string &name, const std::string &doc) {
    std::cout << std::left << std::setfill('.') << std::setw(48) << name << doc << "\n";
  };
  for (const Command_Info &c : commands) {
    if (c.kind != USER_CMD) continue;
    std::string name = c.str;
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
    std::cout << std::left << std::setfill('.') << std::setw(48) << name << "Set the " << o.name
              << " option.\n";
  }
  std::cout << std::setfill(' ') << std::flush;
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
  clock.set_level(moves, clamp_to_int((minutes * 60 + seconds) * 1000), clamp_to_int(increment_ms));
}

void Session::print_legal_moves() {
  Move_Vector moves(board);
  for (int i = 0; i < moves.count; i++) std::cout << board.to_san(moves.move[i]) << "\n";
  std::cout << std::flush;
}

void Session::start_new_game() {
  prepare_tables();
  // xboard names any variant after NEW.
  if (protocol == XBOARD) set_chess960(false);
  start_position(start_board());
  classic.new_game();
  // The time controls stay for the new game; a depth limit does not.
  clock.restart();
  clock.set_fixed_depth(-1);
  our_color = BLACK;
  running = true;
  waiting_for_user = false;
  position_ok = true;
}

void Session::play_other_side() {
  our_color = our_color == WHITE ? BLACK : WHITE;
  running = true;
  waiting_for_user = false;
}

void Session::set_depth_limit(const std::string &depth) { clock.set_fixed_depth(to_int(depth)); }

void Session::set_board(const string_vector &fen) {
  if (!Board::fen_problem(fen, false, chess960).empty()) {
    fprintf(out, "tellusererror Illegal position\n");
    position_ok = false;
  } else {
    start_position(Board::from_fen(fen, false, chess960));
    position_ok = true;
    waiting_for_user = false;
  }
}

void Session::set_time_per_move(const std::string &seconds) {
  long long ms;
  if (!parse_seconds(seconds, ms))
    fprintf(out, "Error (bad time): %s\n", echo(seconds).c_str());
  else
    clock.set_fixed_time(clamp_to_int(ms));
}

void Session::set_clock(const std::string &centiseconds) {
  clock.set_time_remaining(clamp_to_int(to_int(centiseconds) * 10LL));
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
  if (!position_ok) {
    illegal_move(text);
    return;
  }
  running = false;
  Board &b = board;
  coord from, to;
  if (!read_coordinate_move(text, from, to) || b.get_color(from) != b.to_move()) {
    illegal_move(text);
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
      illegal_move(text);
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
void Session::print_attacks() { print_board(board.attack_set(invert(board.to_move()))); }

void Session::run_divide(const std::string &depth_text) {
  int depth;
  if (!read_perft_depth(depth_text, 1, depth)) return;
  board.divide(depth, &input.diagnostic_stop());
  if (input.diagnostic_stop()) fprintf(out, "div stopped by quit: the counts are incomplete\n");
}

void Session::print_hash() { fprintf(out, "%llu\n", static_cast<unsigned long long>(board.hash)); }

void Session::run_perft(const std::string &depth_text) {
  int depth;
  if (!read_perft_depth(depth_text, 0, depth)) return;
  fprintf(out, "Computing perft to depth %i...\n", depth);
  uint64 t0 = user_time_ms();
  unsigned long long count = board.perft(depth, &input.diagnostic_stop());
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
    set_chess960(name == "fischerandom");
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
  if (hint_move != NULL_MOVE && hint_position == board.hash)
    fprintf(out, "Hint: %s\n", board.to_calg(hint_move).c_str());
}

// ICS <host>; "-" or no host is none.
void Session::set_ics_host(const string_vector &toks) {
  ics_host = toks.size() > 1 && toks[1] != "-" ? toks[1] : "";
  if (!ics_host.empty()) greet_server();
}

void Session::set_thinking_output(bool on) { classic.post = on; }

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
  if (excluded_position != board.hash) excluded.clear();
  excluded_position = board.hash;
  const std::vector<Move> before = excluded;
  if (text == "all" || text == "ALL") {
    excluded.clear();
    if (exclude) {
      const Move_Vector moves(board);
      for (int i = 0; i < moves.count; i++) {
        Board child = board;
        if (child.apply(moves.move[i])) excluded.push_back(moves.move[i]);
      }
    }
  } else {
    Move m;
    if (!parse_legal_move(board, text, m)) {
      illegal_move(text);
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
  if (is_coordinate_move_text(word) || (board.chess960 && is_castling_word(word))) {
    user_move(string_vector{"usermove", word});
    return;
  }
  if (protocol == XBOARD)
    fprintf(out, "Error (unknown command): %s\n", echo(word).c_str());
  else
    fprintf(out, "Unrecognized command: %s\n", echo(word).c_str());
}
