// The session: the game position, the engine, the command loop and the commands.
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
  // The engine the session drives. The members below that are references
  // are the engine's own, named here for the protocol code.
  static Engine engine;
  static Board &board;
  static Color our_color;
  static bool running;
  static const char *prompt;
  static UI_Mode ui_mode;
  static Protocol protocol;
  // Whether the searches' thinking is printed (xboard's post and nopost).
  static bool post;
  // The form of the classic search's thinking.
  static Classic_Thinking classic_thinking;
  // Set by LEVEL, ST, SD, TIME and the move overhead.
  static Clock_Settings &clock;
  // Set while a search runs, by what comes on the input; the search stops on them.
  static Stop_Flags stops;
  static FILE *in;
  static FILE *out;
  static bool tty;
  static bool &position_ok;
  // Set by UCI_Chess960, xboard's variant fischerandom and CHESS960.
  static bool &chess960;
  static std::vector<Board> &history;
  // Analysis mode (ANALYZE until EXIT): the engine searches the position
  // without limit and never moves. analysis_done is set when a search of the
  // current position has run to its end.
  static bool analyzing;
  static bool analysis_done;
  // True once a search of the current position has begun in this analysis:
  // before, the analysis status has no figures to tell.
  static bool analysis_begun;
  // After a takeback in the native protocol: the engine waits for the
  // user's move or GO before it moves again.
  static bool waiting_for_user;
  // True once the result of the finished game has been printed.
  static bool result_announced;
  // The reply the last search expected to the move it chose, and the
  // position it is a reply in.
  static Move hint_move;
  static hash_t hint_position;
  // The moves EXCLUDE leaves out of the analysis of the position whose key
  // is excluded_position (of no other).
  static std::vector<Move> excluded;
  static hash_t excluded_position;
  // The chess server named by ICS, empty for none.
  static std::string ics_host;
  static bool &own_book;
  static std::string &book_file;
  static bool &book_file_tried;
  static Opening_Book &book;
  static Book_Random &book_random;

  static void init_session();
  static void cmd_loop();
  static void write_prompt();
  static void handle_alarm(int sig);

  // One command line: false when it ends the session.
  static bool execute(const std::string &line);
  static bool set_xboard_mode(const string_vector &toks);
  static void announce_features();
  // The greeting to a chess server named by ICS.
  static void greet_server();
  // The Hash option (MEMORY): the transposition table's size in MB; a size
  // that cannot be had keeps the table, saying so.
  static void set_hash_size(unsigned megabytes);
  // The size the Hash option asked for last, in MB: the table of the search
  // in use has it; the other search's table is had at it when it is used.
  static unsigned &hash_mb;
  // The tables mapped and touched before a game's clock runs.
  static void prepare_tables();
  // The Threads option (CORES, THREADS): threads for the search.
  static void set_threads(int n);
  // The xboard OPTION command: NAME=VALUE.
  static void set_xboard_option(const std::string &setting);
  // The book file found where the README says, empty when there is none.
  static std::string default_book_file();
  // The OwnBook and Book File options (and the BOOK command).
  static void set_own_book(bool on);
  static void set_book_file(const std::string &path);
  // Loads the Syzygy tables of path (folders separated by ':', empty or
  // <empty> for none) and tells what was loaded and refused.
  static void set_syzygy_path(const std::string &path);
  static void egtpath(const string_vector &toks, const std::string &line);
  static void book_command(const string_vector &toks);
  // A move of the book for the position, NULL_MOVE when there is none or
  // the book is off.
  static Move book_move();
  // The line that tells a book move was played, in the protocol's form.
  static void announce_book_move(const Move &m);
  // A message to the user, in the protocol's form.
  static void tell(const std::string &text);
  // A note, in the protocol's form (protocol/output.h).
  static void note(const std::string &text);
  // Text as it is, to the session's output: every line the session writes
  // goes there.
  static void write(const std::string &text);

  // UCI mode: entered by the UCI command; from then on every line goes to
  // uci_execute.
  static bool set_uci_mode(const string_vector &toks);
  static bool uci_execute(const string_vector &toks);

  // The user's move (MOVE and USERMOVE).
  static void user_move(const string_vector &toks);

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
  static Thought think(const Board &position, const Search_Controls &limits, Watch watch,
                       bool game_position);

  // The engine's turn: thinks and moves when it is to move.
  static void work();
  // xboard pondering after the engine's move: searches the position after
  // the reply it expects until the opponent moves. On a ponder hit the
  // search goes on as the engine's own and its move is played (true);
  // otherwise the expected reply is taken back and false returned.
  static bool ponder_on_reply();
  static Move find_a_move();
  // The default search's part of think: position under the engine's limits,
  // the game's positions counted for repetitions when in_game, the thinking
  // output printed when posting; no move only for a position without a
  // legal move.
  static Thought think_default(const Board &position, bool in_game);
  // The default search, and the option that selects the classic one instead.
  static Default_Search &default_search();
  static bool &classic_search;
  // Sets classic_search from an option's value: true, false, 1, 0, on or off
  // (any case); false, and nothing changes, for anything else.
  static bool set_classic_search(const std::string &value);
  // The Classic Search option: the search in use, whose table alone is kept.
  static void use_classic_search(bool on);
  // The Use NNUE option: the default search evaluates with the network.
  static bool &use_nnue;
  // The EvalFile option: the network of a file, or the embedded one for ""
  // or "<embedded>"; a file that does not load keeps the network, saying so.
  static void set_eval_file(const std::string &path);
  // The number of best lines the default search reports.
  static int &multipv;
  // The strength limit (UCI_LimitStrength, UCI_Elo) of the default search.
  static Strength_Limit &strength;
  // Pondering (UCI's Ponder, xboard's HARD and EASY): whether the engine
  // thinks on the opponent's time.
  static bool &ponder;
  static void analyse();
  static Status get_status();
  // How often the current position stands in the game, itself included.
  static int repetitions();
  // "." during analysis is answered when the next line comes, or this long
  // after it arrives, unless that line is EXIT: clients that leave analysis
  // send both, and a status line for an analysis being left only troubles them.
  static const int STATUS_GRACE_MS = 50;
  // The analysis line of ".": time, nodes, depth, moves left and in all.
  static void print_analysis_status();
  // The result line of a finished game ("1-0 {White mates}"), empty while
  // the game goes on.
  static std::string result_line();
  static void handle_end_of_game(Status s);

  // The game record: a move made (already checked legal), a new start
  // position, plies taken back (false, and nothing changes, when the game
  // has fewer).
  static void play(const Move &m);
  static void start_position(const Board &b);
  // The standard start position in the session's notation.
  static Board start_board();
  // Chess960 notation on or off, for the position and the game behind it.
  static void set_chess960(bool on);
  static bool take_back(int plies);
  // The search's repetition record from the game so far.
  static void load_repetitions();

  // Input that arrives while the engine searches: called by the search's
  // poll; sets the stop flags.
  static void check_input();
  // The move pondered on was played: the pondering search becomes the
  // engine's own under the clock it was given.
  static void ponder_hit();

  static bool play_self(const string_vector &toks);
  static bool bench(const string_vector &toks);
  static bool dump_pawns(const string_vector &toks);
  static bool epd(const string_vector &toks);
  static void test_hashing(int depth);

 private:
  // The command table (commands.cpp) and the entry of a command's word,
  // null for none.
  static const std::vector<struct Command_Entry> &commands();
  static const Command_Entry *find_command(const std::string &word);
  // The commands that only execute calls, in the order of the command table.
  static void set_user_color(Color side);
  static void display_position();
  static void display_time_controls();
  static void print_evaluation();
  // NNUE-EVAL: the network's score of the position, "nnue-eval <cp>".
  static void print_network_evaluation();
  static void print_fen(const string_vector &toks);
  static void set_variant(const string_vector &toks);
  static void freeze_engine();
  static void engine_plays_side_to_move();
  static void display_help();
  static void level(const string_vector &args);
  static void print_legal_moves();
  static void start_new_game();
  static void play_other_side();
  static void set_depth_limit(const std::string &depth);
  static void set_board(const string_vector &fen);
  static void set_time_per_move(const std::string &seconds);
  static void set_clock(const std::string &centiseconds);
  static void undo_plies(const std::string &word, int plies);
  static void apply_unchecked_move(const std::string &text);
  static void print_attacks();
  static void run_divide(const std::string &depth_text);
  static void print_hash();
  static void run_perft(const std::string &depth_text);
  static void start_analysis();
  static void print_hint();
  static void set_ics_host(const string_vector &toks);
  static void set_thinking_output(bool on);
  static void answer_ping(const std::string &n);
  static void answer_status_query();
  static void leave_analysis();
  static void exclude_move(const std::string &text, bool exclude);
  // A word that names no command.
  static void bare_move_or_unknown(const std::string &word);
};

int test_hashing_rec(const Board &b, int depth);
void initialize_all();
