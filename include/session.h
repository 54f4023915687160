// The session: the game position, the engine, the command loop and the commands.
#pragma once

#include <cstdio>
#include <ostream>

#include "board.h"
#include "search.h"
#include "util.h"

enum Status { GAME_IN_PROGRESS = 0, GAME_WIN_WHITE = 1, GAME_WIN_BLACK = 2, GAME_DRAW = 3 };
enum UI_Mode { INTERACTIVE = 0, BATCH = 1 };
enum Protocol { NATIVE = 0, UCI = 1, XBOARD = 2 };

std::ostream &operator<<(std::ostream &os, Status s);

// The invocation name, announced to an xboard interface.
extern char *arg0;

class Session {
 public:
  static Board board;
  static Color our_color;
  static bool op_is_computer;
  static bool running;
  static const char *prompt;
  static UI_Mode ui_mode;
  static Protocol protocol;
  static Search_Engine se;
  static FILE *in;
  static FILE *out;
  static bool tty;
  // False after a refused set-up position: moves are refused and the engine
  // stays still until the next NEW or accepted SETBOARD.
  static bool position_ok;

  static void init_session();
  static void cmd_loop();
  static void write_prompt();
  static void handle_alarm(int sig);

  static bool execute(char *line);
  static bool display_help(const string_vector &args);
  static bool display_time_controls(const string_vector &args);
  static bool level(const string_vector &args);
  static bool set_xboard_mode(const string_vector &toks);
  static void announce_features();

  // The user's move (MOVE and USERMOVE).
  static void user_move(const string_vector &toks);
  // Decodes coordinate text against board; false when the text is not a legal move.
  static bool parse_legal_move(const Board &b, const std::string &text, Move &m);

  static void work();
  static Move find_a_move();
  static Status get_status();
  static void handle_end_of_game(Status s);

  static bool play_self(const string_vector &toks);
  static bool bench(const string_vector &toks);
  static bool dump_pawns(const string_vector &toks);
  static bool epd(const string_vector &toks);
  static void test_hashing(int depth);
};

int test_hashing_rec(const Board &b, int depth);
void initialize_all();
