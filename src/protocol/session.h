// The session: a front end (native, xboard or UCI) on an engine: the command
// loop, the commands and the protocol's state. The game and the searches are
// the engine's.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "base/util.h"
#include "chess/board.h"
#include "chess/game_status.h"
#include "engine/book.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "protocol/classic_thinking.h"
#include "search/default_search.h"
#include "search/strength.h"

enum UI_Mode { INTERACTIVE = 0, BATCH = 1 };

std::ostream &operator<<(std::ostream &os, Status s);

class Session {
 public:
  // A session on engine, reading in (through the input reader, once the
  // command loop starts; null for a session given its lines by execute) and
  // writing out. The engine is set up as a program's engine is at start: the
  // start position, the book found where the README says, the book's picks
  // seeded.
  Session(Engine &engine, FILE *in, FILE *out);
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // The process's clock tick (SIGALRM every 100 ms, caught by a handler that
  // does nothing, so that a tick ends no blocking read or write). It is the
  // process's, not a session's: main starts it once.
  static void start_clock_tick();

  // The engine the session drives: the game, the searches, the option values.
  Engine &engine;

  // ---- The protocol's state ----
  // The side the engine plays, and whether it plays at all (FORCE stops it).
  Color our_color = BLACK;
  bool running = false;
  const char *prompt = nullptr;
  UI_Mode ui_mode = INTERACTIVE;
  Protocol protocol = NATIVE;
  // Whether the searches' thinking is printed (xboard's post and nopost).
  bool post = true;
  // The form of the classic search's thinking.
  Classic_Thinking classic_thinking;
  // Set while a search runs, by what comes on the input; the search stops on them.
  Stop_Flags stops;
  FILE *in = nullptr;
  FILE *out = nullptr;
  bool tty = false;
  // Analysis mode (ANALYZE until EXIT): the engine searches the position
  // without limit and never moves. analysis_done is set when a search of the
  // current position has run to its end.
  bool analyzing = false;
  bool analysis_done = false;
  // True once a search of the current position has begun in this analysis:
  // before, the analysis status has no figures to tell.
  bool analysis_begun = false;
  // After a takeback in the native protocol: the engine waits for the
  // user's move or GO before it moves again.
  bool waiting_for_user = false;
  // True once the result of the finished game has been printed.
  bool result_announced = false;
  // The reply the last search expected to the move it chose, and the
  // position it is a reply in.
  Move hint_move = NULL_MOVE;
  hash_t hint_position = 0;
  // The moves EXCLUDE leaves out of the analysis of the position whose key
  // is excluded_position (of no other).
  std::vector<Move> excluded;
  hash_t excluded_position = 0;
  // The chess server named by ICS, empty for none.
  std::string ics_host;

  void cmd_loop();
  void write_prompt();

  // One command line: false when it ends the session.
  bool execute(const std::string &line);
  bool set_xboard_mode(const string_vector &toks);
  void announce_features();
  // The greeting to a chess server named by ICS.
  void greet_server();
  // The Hash option (MEMORY): the transposition table's size in MB; a size
  // that cannot be had keeps the table, saying so.
  void set_hash_size(unsigned megabytes);
  // The Threads option (CORES, THREADS): threads for the search.
  void set_threads(int n);
  // The xboard OPTION command: NAME=VALUE.
  void set_xboard_option(const std::string &setting);
  // The book file found where the README says, empty when there is none.
  static std::string default_book_file();
  // The OwnBook and Book File options (and the BOOK command).
  void set_own_book(bool on);
  void set_book_file(const std::string &path);
  // Tells why the book cannot be used; nothing for no problem.
  void tell_book_problem(const std::string &problem);
  // Loads the Syzygy tables of path (folders separated by ':', empty or
  // <empty> for none) and tells what was loaded and refused.
  void set_syzygy_path(const std::string &path);
  void egtpath(const string_vector &toks, const std::string &line);
  void book_command(const string_vector &toks);
  // A move of the book for the position, NULL_MOVE when there is none or
  // the book is off.
  Move book_move();
  // The line that tells a book move was played, in the protocol's form.
  void announce_book_move(const Move &m);
  // A message to the user, in the protocol's form.
  void tell(const std::string &text);
  // A note, in the protocol's form (protocol/output.h).
  void note(const std::string &text);
  // Text as it is, to the session's output: every line the session writes
  // goes there.
  void write(const std::string &text);

  // UCI mode: entered by the UCI command; from then on every line goes to
  // uci_execute.
  bool set_uci_mode(const string_vector &toks);
  bool uci_execute(const string_vector &toks);

  // The user's move (MOVE and USERMOVE).
  void user_move(const string_vector &toks);

  // How the input is watched while a search runs.
  enum Watch {
    WATCH_MOVE,      // the engine's move: ? plays at once, FORCE, NEW, ... end it without one
    WATCH_ANALYSIS,  // an analysis: every line but "." ends it
    WATCH_UCI,       // a UCI search: STOP, ISREADY and PONDERHIT are answered
    WATCH_QUIT,      // a diagnostic: only QUIT and the end of input end it
    WATCH_PONDER,    // xboard pondering: the expected move is a ponder hit, TIME and OTIM
                     // are taken, every other line ends it
  };
  // What a search gave: its move (NULL_MOVE when the position has none),
  // the reply it expects, whether it was ended without a move, its time.
  struct Thought {
    Move move = NULL_MOVE;
    Move reply = NULL_MOVE;
    bool aborted = false;
    uint64 elapsed_ms = 0;
  };
  // One search of position under limits, the input watched as watch says
  // and the search stopped by the stop flags; with the game's repetition
  // record when position is the game's. Every search the session runs goes
  // through here.
  Thought think(const Board &position, const Search_Controls &limits, Watch watch,
                bool game_position);

  // The engine's turn: thinks and moves when it is to move.
  void work();
  // xboard pondering after the engine's move: searches the position after
  // the reply it expects until the opponent moves. On a ponder hit the
  // search goes on as the engine's own and its move is played (true);
  // otherwise the expected reply is taken back and false returned.
  bool ponder_on_reply();
  Move find_a_move();
  // The default search's part of think: position under the engine's limits,
  // the game's positions counted for repetitions when in_game, the thinking
  // output printed when posting; no move only for a position without a
  // legal move.
  Thought think_default(const Board &position, bool in_game);
  // The EvalFile option: the network of a file, or the embedded one for ""
  // or "<embedded>"; a file that does not load keeps the network, saying so.
  void set_eval_file(const std::string &path);
  void analyse();
  // "." during analysis is answered when the next line comes, or this long
  // after it arrives, unless that line is EXIT: clients that leave analysis
  // send both, and a status line for an analysis being left only troubles them.
  static const int STATUS_GRACE_MS = 50;
  // The analysis line of ".": time, nodes, depth, moves left and in all.
  void print_analysis_status();
  // The result line of a finished game ("1-0 {White mates}"), empty while
  // the game goes on.
  std::string result_line();
  void handle_end_of_game(Status s);

  // The game record, and the protocol's state that goes with it: a move made
  // (already checked legal), a new start position, plies taken back (false,
  // and nothing changes, when the game has fewer).
  void play(const Move &m);
  void start_position(const Board &b);
  bool take_back(int plies);

  // Input that arrives while the engine searches: called by the search's
  // poll; sets the stop flags.
  void check_input();
  // The move pondered on was played: the pondering search becomes the
  // engine's own under the clock it was given.
  void ponder_hit();

  bool play_self(const string_vector &toks);
  bool bench(const string_vector &toks);
  bool dump_pawns(const string_vector &toks);
  bool epd(const string_vector &toks);
  void test_hashing(int depth);

 private:
  // When "." was asked for during an analysis and is not yet answered (0:
  // not asked).
  uint64 status_asked_at = 0;
  // The reply xboard pondering expects, as the opponent would send it, and
  // when it came.
  std::string pondered_text;
  uint64 ponder_hit_at = 0;
  // How the running search watches its input.
  Watch watching = WATCH_QUIT;

  // The command table (commands.cpp) and the entry of a command's word,
  // null for none.
  static const std::vector<struct Command_Entry> &commands();
  static const Command_Entry *find_command(const std::string &word);
  // The commands that only execute calls, in the order of the command table.
  void set_user_color(Color side);
  void display_position();
  void display_time_controls();
  void print_evaluation();
  // NNUE-EVAL: the network's score of the position, "nnue-eval <cp>".
  void print_network_evaluation();
  void print_fen(const string_vector &toks);
  void set_variant(const string_vector &toks);
  void freeze_engine();
  void engine_plays_side_to_move();
  void display_help();
  void level(const string_vector &args);
  void print_legal_moves();
  void start_new_game();
  void play_other_side();
  void set_depth_limit(const std::string &depth);
  void set_board(const string_vector &fen);
  void set_time_per_move(const std::string &seconds);
  void set_clock(const std::string &centiseconds);
  void undo_plies(const std::string &word, int plies);
  void apply_unchecked_move(const std::string &text);
  void print_attacks();
  void run_divide(const std::string &depth_text);
  void print_hash();
  void run_perft(const std::string &depth_text);
  void start_analysis();
  void print_hint();
  void set_ics_host(const string_vector &toks);
  void set_thinking_output(bool on);
  void answer_ping(const std::string &n);
  void answer_status_query();
  void leave_analysis();
  void exclude_move(const std::string &text, bool exclude);
  // A word that names no command.
  void bare_move_or_unknown(const std::string &word);
  // The UCI commands with more to them than a line (uci.cpp).
  void uci_identity();
  void uci_set_option(const string_vector &toks);
  void uci_position(const string_vector &toks);
  void uci_go(const string_vector &toks);
  void uci_perft(const string_vector &toks);
};
