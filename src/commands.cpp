// The command table, the tokenizer and the interpreter with the game commands.
#include <cctype>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "brelmor.h"

// Turns one line of text into one action on the session. The line is split into tokens, the first
// token is looked up without regard to case in a table indexed by command code, and a switch on
// that code reads or changes the shared state: the board, the engine's colour, the running flag,
// position_ok and the search controls. Table rows must stand in the order of the codes, since a
// code is also its row number. Arguments are checked before the handlers that index them directly.
// Move text is matched against generated moves, except for a debugging command that places pieces
// with far fewer checks.
enum Command {
  CMD_NULL = -1,
  CMD_BLACK, CMD_DISP, CMD_DTC, CMD_EVAL, CMD_FEN, CMD_FORCE, CMD_GO, CMD_HELP, CMD_LEVEL,
  CMD_MOVE, CMD_MOVES, CMD_NEW, CMD_PLAYOTHER, CMD_PLAYSELF, CMD_QUIT, CMD_SD, CMD_SETBOARD,
  CMD_ST, CMD_TIME, CMD_WHITE,
  CMD_APPLY, CMD_ATTACKS, CMD_BENCH, CMD_DIV, CMD_DUMPPAWNS, CMD_EPD, CMD_HASH, CMD_PERFT,
  CMD_TESTHASHING,
  CMD_ACCEPTED, CMD_ANALYZE, CMD_BK, CMD_COMPUTER, CMD_DRAW, CMD_EASY, CMD_EDIT, CMD_HARD,
  CMD_HINT, CMD_ICS, CMD_NAME, CMD_NOPOST, CMD_OTIM, CMD_PAUSE, CMD_PING, CMD_POST,
  CMD_PROTOVER, CMD_QMARK, CMD_RANDOM, CMD_RATING, CMD_REJECTED, CMD_REMOVE, CMD_RESULT,
  CMD_RESUME, CMD_USERMOVE, CMD_VARIANT, CMD_XBOARD,
  CMD_COUNT
};

// Decides only what the help lists: execute runs a command of any kind whatever mode the session
// is in.
enum Command_Kind { USER_CMD = 0, DEBUG_CMD = 1, XBOARD_CMD = 2 };

// The name in str must be in upper case, since lookup compares it with the typed word after
// raising that to upper case. Help prints str and doc.
struct Command_Info {
  Command code;
  Command_Kind kind;
  const char *str;
  const char *usage;
  const char *doc;
};

namespace {

// Row i must hold code i. A forgotten row would shift those after it and leave the last one
// zeroed, with a null str; the assert in lookup stops at the first row out of place when asserts
// are on.
const Command_Info commands[CMD_COUNT] = {
    {CMD_BLACK, USER_CMD, "BLACK", "", "Set user to play black."},
    {CMD_DISP, USER_CMD, "DISP", "", "Print this position."},
    {CMD_DTC, USER_CMD, "DTC", "", "Print time control settings."},
    {CMD_EVAL, USER_CMD, "EVAL", "", "Print the static evaluation for this position."},
    {CMD_FEN, USER_CMD, "FEN", "", "Print a FEN string for this position."},
    {CMD_FORCE, USER_CMD, "FORCE", "", "Freeze the engine."},
    {CMD_GO, USER_CMD, "GO", "", "Set the engine running."},
    {CMD_HELP, USER_CMD, "HELP", "", "Print a help message."},
    {CMD_LEVEL, USER_CMD, "LEVEL", "<moves time increment>", "Set time controls"},
    {CMD_MOVE, USER_CMD, "MOVE", "<move>", "Make a move."},
    {CMD_MOVES, USER_CMD, "MOVES", "", "Print a list of all legal moves."},
    {CMD_NEW, USER_CMD, "NEW", "", "Start a new game."},
    {CMD_PLAYOTHER, USER_CMD, "PLAYOTHER", "", "Swap the sides played by the engine and the user."},
    {CMD_PLAYSELF, USER_CMD, "PLAYSELF", "", "Display play a computer vs. computer games."},
    {CMD_QUIT, USER_CMD, "QUIT", "", "Quit Brelmor."},
    {CMD_SD, USER_CMD, "SD", "", "Set a fixed search depth limit."},
    {CMD_SETBOARD, USER_CMD, "SETBOARD", "<fen>", "Set the board from a FEN string."},
    {CMD_ST, USER_CMD, "ST", "<time>", "Set a fixed time per move"},
    {CMD_TIME, USER_CMD, "TIME", "<centiseconds>", "Set time remaining on the clock."},
    {CMD_WHITE, USER_CMD, "WHITE", "", "Set user to play white."},
    {CMD_APPLY, DEBUG_CMD, "APPLY", "", "Apply a move."},
    {CMD_ATTACKS, DEBUG_CMD, "ATTACKS", "", "Display a map of attacked squares."},
    {CMD_BENCH, DEBUG_CMD, "BENCH", "<depth>", "Analyze this position to a fixed depth."},
    {CMD_DIV, DEBUG_CMD, "DIV", "<depth>", "Compute div to a fixed depth"},
    {CMD_DUMPPAWNS, DEBUG_CMD, "DUMPPAWNS", "", "Dump a vector of pawns."},
    {CMD_EPD, DEBUG_CMD, "EPD", "<epd>", "Evaluate an EPD string."},
    {CMD_HASH, DEBUG_CMD, "HASH", "", "Print the current position hash."},
    {CMD_PERFT, DEBUG_CMD, "PERFT", "<depth>", "Compute perft to a fixed depth."},
    {CMD_TESTHASHING, DEBUG_CMD, "TESTHASHING", "", "Run a test on hash code generation."},
    {CMD_ACCEPTED, XBOARD_CMD, "ACCEPTED", "", ""},
    {CMD_ANALYZE, XBOARD_CMD, "ANALYZE", "", ""},
    {CMD_BK, XBOARD_CMD, "BK", "", ""},
    {CMD_COMPUTER, XBOARD_CMD, "COMPUTER", "", ""},
    {CMD_DRAW, XBOARD_CMD, "DRAW", "", ""},
    {CMD_EASY, XBOARD_CMD, "EASY", "", ""},
    {CMD_EDIT, XBOARD_CMD, "EDIT", "", ""},
    {CMD_HARD, XBOARD_CMD, "HARD", "", ""},
    {CMD_HINT, XBOARD_CMD, "HINT", "", ""},
    {CMD_ICS, XBOARD_CMD, "ICS", "", ""},
    {CMD_NAME, XBOARD_CMD, "NAME", "", ""},
    {CMD_NOPOST, XBOARD_CMD, "NOPOST", "", ""},
    {CMD_OTIM, XBOARD_CMD, "OTIM", "", "Command ignored."},
    {CMD_PAUSE, XBOARD_CMD, "PAUSE", "", ""},
    {CMD_PING, XBOARD_CMD, "PING", "", ""},
    {CMD_POST, XBOARD_CMD, "POST", "", ""},
    {CMD_PROTOVER, XBOARD_CMD, "PROTOVER", "", ""},
    {CMD_QMARK, XBOARD_CMD, "QMARK", "", ""},
    {CMD_RANDOM, XBOARD_CMD, "RANDOM", "", ""},
    {CMD_RATING, XBOARD_CMD, "RATING", "", ""},
    {CMD_REJECTED, XBOARD_CMD, "REJECTED", "", ""},
    {CMD_REMOVE, XBOARD_CMD, "REMOVE", "", ""},
    {CMD_RESULT, XBOARD_CMD, "RESULT", "", ""},
    {CMD_RESUME, XBOARD_CMD, "RESUME", "", ""},
    {CMD_USERMOVE, XBOARD_CMD, "USERMOVE", "<move>", "Make a move."},
    {CMD_VARIANT, XBOARD_CMD, "VARIANT", "", ""},
    {CMD_XBOARD, XBOARD_CMD, "XBOARD", "", "Put Brelmor in Xboard mode."},
};

// The whole word must match, as abbreviations are not accepted: "Go" finds GO, "g" finds nothing
// and gives CMD_NULL. Only ASCII letters are raised, so the locale plays no part.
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

bool is_file_char(char ch) { return ch >= 'a' && ch <= 'h'; }
bool is_rank_char(char ch) { return ch >= '1' && ch <= '8'; }
// strchr also finds the terminating zero of its string, so a zero character has to be ruled out
// separately.
bool is_promotion_char(char ch) { return std::strchr("qrbnQRBN", ch) != nullptr && ch != '\0'; }

// Four characters of file, rank, file, rank.
bool has_coordinate_prefix(const std::string &t) {
  // The length is tested first because the indexing after it relies on it. Anything beyond the
  // fourth character is left for the caller to judge.
  return t.size() >= 4 && is_file_char(t[0]) && is_rank_char(t[1]) && is_file_char(t[2]) &&
         is_rank_char(t[3]);
}

void illegal_move(const std::string &text) {
  fprintf(Session::out, "Illegal move: %s\n", text.c_str());
}

// The unchecked debugging move: any piece of the side to move may go anywhere,
// but the text must be well formed so that the board stays consistent.
void apply_debug_move(const std::string &text) {
  // The engine is stopped before the text is examined, so even a rejected move leaves it stopped.
  Session::running = false;
  Board &b = Session::board;
  // Unlike parse_legal_move, this takes no trailing text: four characters, or five when the last
  // is a promotion letter.
  bool well_formed = has_coordinate_prefix(text) &&
                     (text.size() == 4 || (text.size() == 5 && is_promotion_char(text[4])));
  // The square is computed only for well-formed text. Files count from 0 and ranks are worth 8
  // each, so "e2" is 4 + 8 * 1 = 12. The piece there must belong to the side to move.
  if (!well_formed || b.get_color(static_cast<coord>((text[0] - 'a') + 8 * (text[1] - '1'))) !=
                          b.to_move()) {
    illegal_move(text);
    return;
  }
  Move m = b.from_calg(text);
  // A king move of castling shape is always made as castling, which needs
  // the right and empty squares between king and rook.
  if (m.is_castle()) {
    // The generator already knows the castling conditions, so the move is accepted only if it
    // equals one that was generated.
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
    // The flag and the captured kind go together: either one left set would still describe a
    // capture on a square that holds nothing.
    m.en_passant = false;
    m.capture = NULL_KIND;
  }
  b.apply(m);
}

void missing_argument(const std::string &word) {
  fprintf(Session::out, "Error (missing argument): %s\n", word.c_str());
}

}  // namespace

// Splits at white space and semicolons outside double quotes. Quotes are dropped and do not end a
// token, so ab"c d";e gives "abc d" and "e". An empty pair of quotes gives no token, and an
// unclosed quote runs to the end of the line.
string_vector tokenize(const std::string &s) {
  string_vector result;
  std::string token;
  bool in_quote = false;
  for (char c : s) {
    if (c == '"') in_quote = !in_quote;
    // isspace is undefined for negative values other than EOF, which a plain char above 127 may
    // be, hence the cast.
    if (!in_quote && (std::isspace(static_cast<unsigned char>(c)) || c == ';')) {
      if (!token.empty()) {
        result.push_back(token);
        token.clear();
      }
    } else if (c != '"') {
      token += c;
    }
  }
  if (!token.empty()) result.push_back(token);
  return result;
}

// The arguments without the command word; a vector of one token or none gives an empty one.
string_vector rest(const string_vector &v) {
  if (v.size() < 2) return string_vector();
  return string_vector(v.begin() + 1, v.end());
}

// Finds the generated move that the text names and stores it in m, which stays untouched when the
// answer is false. The board itself is not changed.
bool Session::parse_legal_move(const Board &b, const std::string &text, Move &m) {
  if (!has_coordinate_prefix(text)) return false;
  const coord from = static_cast<coord>((text[0] - 'a') + 8 * (text[1] - '1'));
  const coord to = static_cast<coord>((text[2] - 'a') + 8 * (text[3] - '1'));
  // Without a valid fifth character this is NULL_KIND, so a promotion has to name its piece:
  // "e7e8" does not match a promoting pawn, "e7e8q" does.
  const Kind promote = text.size() > 4 && is_promotion_char(text[4]) ? to_kind(text[4]) : NULL_KIND;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Move &g = moves.move[i];
    if (g.from != from || g.to != to) continue;
    // Only promotions are compared. For any other move a fifth character is ignored, so "g1f3q" is
    // read as "g1f3".
    if (g.promote != NULL_KIND && g.promote != promote) continue;
    // A generated move can still be refused by apply, so it is tried on a copy first and the
    // caller's board keeps its position.
    Board c = b;
    if (!c.apply(g)) return false;
    m = g;
    return true;
  }
  return false;
}

// Needs a second token, which execute has checked. A refused move leaves the board as it was.
void Session::user_move(const string_vector &toks) {
  const std::string &text = toks[1];
  Move m;
  // After a SETBOARD that failed, the board still holds the former position, so moves are refused
  // until NEW or a good SETBOARD sets position_ok again.
  if (!position_ok || !parse_legal_move(board, text, m)) {
    illegal_move(text);
    return;
  }
  board.apply(m);
  // The status is taken after the move, so that a game the user's move has just ended is closed
  // here.
  Status s = get_status();
  if (s != GAME_IN_PROGRESS) handle_end_of_game(s);
}

bool Session::display_help(const string_vector &) {
  for (const Command_Info &c : commands) {
    if (c.kind != USER_CMD) continue;
    std::cout << std::left << std::setfill('.') << std::setw(15) << c.str << std::setw(10)
              << c.doc << "\n";
  }
  // The fill character stays set on the stream, unlike the width, and would put dots into later
  // padded output.
  std::cout << std::setfill(' ') << std::flush;
  return true;
}

bool Session::display_time_controls(const string_vector &) {
  const Search_Controls &c = se.controls;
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
  return true;
}

// Takes moves, time and increment. With fewer than three arguments the old settings stay and
// nothing is printed.
bool Session::level(const string_vector &args) {
  if (args.size() < 3) return true;
  if (!all_digits(args[0])) {
    fprintf(out, "Error (bad moves count): %s\n", args[0].c_str());
    return true;
  }
  const int moves = to_int(args[0]);
  const std::string &t = args[1];
  // The sum is formed in long long because minutes turned into milliseconds can pass the range of
  // an int.
  long long minutes, seconds = 0;
  size_t colon = t.find(':');
  if (colon == std::string::npos) {
    minutes = to_int(t);
  } else {
    // A time is minutes or minutes:seconds, and ":30" means no minutes. "5:30" gives (5 * 60 + 30)
    // * 1000 = 330000 milliseconds.
    minutes = colon == 0 ? 0 : to_int(t.substr(0, colon));
    seconds = to_int(t.substr(colon + 1));
  }
  se.set_level(moves, clamp_to_int((minutes * 60 + seconds) * 1000), to_int(args[2]));
  return true;
}

// False for QUIT, and for XBOARD whatever set_xboard_mode answers; every other line gives true,
// including an empty, unknown or faulty one.
bool Session::execute(char *line) {
  const string_vector toks = tokenize(line);
  if (toks.empty()) return true;
  const Command cmd = lookup(toks[0]);

  // Commands that read their second token directly.
  switch (cmd) {
    // These cases use toks[1] further down without looking at the size, so a new command that does
    // the same has to be added here.
    case CMD_MOVE: case CMD_USERMOVE: case CMD_APPLY: case CMD_TIME: case CMD_ST: case CMD_SD:
    case CMD_DIV: case CMD_PERFT: case CMD_PING:
      if (toks.size() < 2) {
        missing_argument(toks[0]);
        return true;
      }
      break;
    default:
      break;
  }

  switch (cmd) {
    case CMD_BLACK:
    case CMD_WHITE: {
      // An en passant square belongs to the side that was to move: a pawn of
      // the other side would take its own piece with it.
      const Color side = cmd == CMD_BLACK ? BLACK : WHITE;
      if (board.to_move() != side) board.set_en_passant(0);
      board.set_color(side);
      // The colour named is the user's, and that side is also put on move; the engine gets the
      // other one. The running flag is left as it is.
      our_color = invert(side);
      break;
    }
    case CMD_DISP:
      fprintf(out, "%s\n", board.to_ascii().c_str());
      break;
    case CMD_DTC:
      display_time_controls(rest(toks));
      break;
    case CMD_EVAL:
      fprintf(out, "%i\n", Eval(board).score());
      break;
    case CMD_FEN:
      fprintf(out, "%s\n", board.to_fen().c_str());
      break;
    case CMD_FORCE:
      running = false;
      break;
    case CMD_GO:
      // The engine takes over whichever side is to move, so GO can also change sides in the middle
      // of a game.
      our_color = board.to_move();
      running = true;
      break;
    case CMD_HELP:
      display_help(rest(toks));
      break;
    case CMD_LEVEL:
      level(rest(toks));
      break;
    case CMD_MOVE:
    case CMD_USERMOVE:
      user_move(toks);
      break;
    case CMD_MOVES: {
      Move_Vector moves(board);
      for (int i = 0; i < moves.count; i++) std::cout << board.to_san(moves.move[i]) << "\n";
      std::cout << std::flush;
      break;
    }
    case CMD_NEW:
      board = Board::startpos();
      se.reset();
      // White moves first from the starting position, so the user begins and the engine answers.
      our_color = BLACK;
      running = true;
      position_ok = true;
      break;
    case CMD_PLAYOTHER:
      our_color = our_color == WHITE ? BLACK : WHITE;
      break;
    case CMD_PLAYSELF:
      play_self(toks);
      break;
    case CMD_QUIT:
      return false;
    case CMD_SD:
      se.set_fixed_depth(to_int(toks[1]));
      break;
    case CMD_SETBOARD: {
      const string_vector fen = rest(toks);
      // The tokens are checked before a board is built from them. On failure the current board
      // stays, but position_ok blocks user moves on it.
      if (!Board::fen_problem(fen, false).empty()) {
        fprintf(out, "tellusererror Illegal position\n");
        position_ok = false;
      } else {
        board = Board::from_fen(fen, false);
        position_ok = true;
      }
      break;
    }
    case CMD_ST:
      // Seconds become milliseconds. The LL factor makes the product a long long, so a large
      // argument does not overflow before it is clamped.
      se.set_fixed_time(clamp_to_int(to_int(toks[1]) * 1000LL));
      break;
    case CMD_TIME:
      // The clock arrives in centiseconds: 1500 becomes 15000 milliseconds.
      se.set_time_remaining(clamp_to_int(to_int(toks[1]) * 10LL));
      break;
    case CMD_APPLY:
      apply_debug_move(toks[1]);
      break;
    case CMD_ATTACKS:
      // The map is that of the side not to move, the squares where the mover's pieces stand under
      // attack.
      print_board(board.attack_set(invert(board.to_move())));
      break;
    case CMD_BENCH:
      bench(toks);
      break;
    case CMD_DIV: {
      int depth = to_int(toks[1]);
      // Dividing splits the count by first move, so it needs at least one ply, whereas PERFT also
      // takes depth 0.
      if (depth < 1)
        fprintf(out, "Error (depth must be at least 1): %s\n", toks[1].c_str());
      else
        board.divide(depth);
      break;
    }
    case CMD_DUMPPAWNS:
      dump_pawns(toks);
      break;
    case CMD_EPD:
      epd(toks);
      break;
    case CMD_HASH:
      fprintf(out, "%llu\n", static_cast<unsigned long long>(board.hash));
      break;
    case CMD_PERFT: {
      int depth = to_int(toks[1]);
      if (depth < 0) {
        fprintf(out, "Error (depth must be at least 0): %s\n", toks[1].c_str());
        break;
      }
      fprintf(out, "Computing perft to depth %i...\n", depth);
      // User CPU time is measured, not wall time, so time spent waiting does not show in the
      // result.
      uint64 t0 = user_time_ms();
      unsigned long long count = board.perft(depth);
      uint64 elapsed = user_time_ms() - t0;
      fprintf(out, "moves = %llu\n", count);
      fprintf(out, "%.2f seconds elapsed.\n", static_cast<double>(elapsed) * 0.001);
      break;
    }
    case CMD_TESTHASHING:
      test_hashing(5);
      break;
    case CMD_COMPUTER:
      op_is_computer = true;
      break;
    case CMD_PING:
      // The argument is echoed as text, never converted to a number.
      fprintf(out, "pong %s\n", toks[1].c_str());
      break;
    case CMD_PROTOVER:
      announce_features();
      break;
    case CMD_XBOARD:
      return set_xboard_mode(toks);
    case CMD_ACCEPTED: case CMD_ANALYZE: case CMD_BK: case CMD_DRAW: case CMD_EASY:
    case CMD_EDIT: case CMD_HARD: case CMD_HINT: case CMD_ICS: case CMD_NAME: case CMD_NOPOST:
    case CMD_OTIM: case CMD_PAUSE: case CMD_POST: case CMD_QMARK: case CMD_RANDOM:
    case CMD_RATING: case CMD_REJECTED: case CMD_REMOVE: case CMD_RESULT: case CMD_RESUME:
    case CMD_VARIANT:
      break;  // accepted and ignored
    // CMD_COUNT is listed only to cover the enum. With no default in this switch, a compiler that
    // checks enum switches can report a command added without a case.
    case CMD_NULL:
    case CMD_COUNT:
      fprintf(out, "Unrecognized command: %s\n", toks[0].c_str());
      break;
  }
  return true;
}
