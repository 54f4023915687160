// The session state, the command loop and the engine's turn.
#include "session.h"

char *arg0 = nullptr;

Board Session::board;
Color Session::our_color = WHITE;
bool Session::op_is_computer = false;
bool Session::running = false;
const char *Session::prompt = nullptr;
UI_Mode Session::ui_mode = INTERACTIVE;
Protocol Session::protocol = NATIVE;
Search_Engine Session::se;
FILE *Session::in = nullptr;
FILE *Session::out = nullptr;
bool Session::tty = false;
bool Session::position_ok = true;
bool Session::chess960 = false;
std::vector<Board> Session::history;
bool Session::analyzing = false;
bool Session::analysis_done = false;
bool Session::result_announced = false;
Move Session::hint_move;
hash_t Session::hint_position = 0;
std::string Session::ics_host;

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "brelmor.h"
#include "input.h"

std::ostream &operator<<(std::ostream &os, Status s) {
  switch (s) {
    case GAME_IN_PROGRESS:
      return os << "GAME_IN_PROGRESS";
    case GAME_WIN_WHITE:
      return os << "GAME_WIN_WHITE";
    case GAME_WIN_BLACK:
      return os << "GAME_WIN_BLACK";
    case GAME_DRAW:
      return os << "GAME_DRAW";
  }
  return os;
}

void Session::handle_alarm(int) {}

void Session::init_session() {
  board = Board::startpos();
  history.clear();
  our_color = BLACK;
  op_is_computer = false;
  running = false;
  position_ok = true;
  analyzing = analysis_done = result_announced = false;
  hint_move = NULL_MOVE;
  hint_position = 0;
  ics_host.clear();
  se.reset();
  se.post = true;
  in = stdin;
  out = stdout;
  setvbuf(out, nullptr, _IONBF, 0);
  tty = isatty(fileno(in));
  ui_mode = tty ? INTERACTIVE : BATCH;
  protocol = NATIVE;
  prompt = tty ? "> " : "";

  // The handler does nothing; SA_RESTART keeps a tick from ending a blocking
  // read or write.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handle_alarm;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);

  struct itimerval timer;
  timer.it_value.tv_sec = 0;
  timer.it_value.tv_usec = 100000;
  timer.it_interval = timer.it_value;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void Session::write_prompt() {
  if (prompt && ui_mode == INTERACTIVE) fprintf(out, "%s", prompt);
}

void Session::cmd_loop() {
  if (ui_mode == INTERACTIVE) fprintf(out, "%s\n", get_prologue());
  write_prompt();
  input.start(fileno(in));
  std::string line;
  for (;;) {
    // The engine takes its turn once every waiting command has been carried
    // out (PING first lets it move: its answer follows the engine's reply).
    if (!input.waiting()) work();
    if (!input.pop(line)) return;
    if (!execute(line)) return;
    write_prompt();
  }
}

void Session::quit_now() {
  fflush(out);
  fflush(stdout);
  _exit(0);
}

namespace {

std::string lower_word(const std::string &w) {
  std::string l = w;
  for (char &ch : l)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return l;
}

bool one_of(const std::string &word, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (word == w) return true;
  return false;
}

// Commands that leave the position and the search alone: during analysis
// they are carried out at once and the analysis goes on. MEMORY and CORES
// are not among them: they replace the table and the threads the search is
// using, so they stop the analysis, which starts again after them.
bool harmless_during_analysis(const std::string &word) {
  return one_of(word, {"ping",   "post", "nopost", "hint",     "bk",       "computer", "name",
                       "rating", "otim", "time",   "accepted", "rejected", "easy",     "hard",
                       "random", "ics",  "level",  "st",       "sd",       "draw"});
}

// Commands that end the engine's thinking without a move.
bool stops_thinking(const std::string &word) {
  return one_of(word, {"force", "new", "setboard", "undo", "remove", "result", "exit", "edit"});
}

}  // namespace

namespace {

// "." during analysis is answered when the next line comes, or this long
// after it arrives, unless that line is EXIT: clients that leave analysis
// send both, and a status line for an analysis being left only troubles them.
const uint64 STATUS_GRACE_MS = 50;
uint64 status_asked_at = 0;

}  // namespace

bool Session::check_input() {
  if (status_asked_at != 0 && now_ms() - status_asked_at >= STATUS_GRACE_MS) {
    status_asked_at = 0;
    print_analysis_status();
  }
  if (!input.pending()) return false;
  bool stop = false;
  input.scan([&](const std::string &line) {
    const string_vector toks = tokenize(line);
    if (toks.empty()) return Input_Queue::TAKE;
    const std::string word = lower_word(toks[0]);
    if (word == "quit") quit_now();
    if (protocol == UCI) {
      if (word == "isready") {
        fprintf(out, "readyok\n");
        return Input_Queue::TAKE;
      }
      if (word == "ponderhit") return Input_Queue::TAKE;
      if (word == "stop") {
        stop = true;
        return Input_Queue::TAKE_AND_STOP;
      }
      return Input_Queue::KEEP;
    }
    if (analyzing) {
      // A status asked for is sent before whatever follows it, but EXIT.
      if (status_asked_at != 0 && word != "exit") {
        status_asked_at = 0;
        print_analysis_status();
      }
      if (word == ".") {
        if (status_asked_at == 0) status_asked_at = now_ms();
        return Input_Queue::TAKE;
      }
      if (word == "exit") status_asked_at = 0;
      if (harmless_during_analysis(word)) {
        execute(line);
        return Input_Queue::TAKE;
      }
      se.controls.abort_search = true;
      stop = true;
      return Input_Queue::STOP;
    }
    if (word == "?") {
      stop = true;
      return Input_Queue::TAKE_AND_STOP;
    }
    if (stops_thinking(word)) {
      se.controls.abort_search = true;
      stop = true;
      return Input_Queue::STOP;
    }
    return Input_Queue::KEEP;
  });
  if (input.at_end()) quit_now();
  return stop;
}

void Session::print_analysis_status() {
  // Before the first search there is nothing to tell but the moves.
  const uint64 elapsed = se.search_start != 0 ? now_ms() - se.search_start : 0;
  Move_Vector moves(board);
  int legal = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = board;
    if (c.apply(moves.move[i])) legal++;
  }
  fprintf(out,
          "stat01: %llu %llu %i %i %i\n",
          static_cast<unsigned long long>(elapsed / 10),
          static_cast<unsigned long long>(se.nodes()),
          se.root_depth,
          legal,
          legal);
}

namespace {

// Watches the input while the engine searches, and stops watching after.
struct Watching_Input {
  Watching_Input() { Session::se.input_hook = &Session::check_input; }
  ~Watching_Input() { Session::se.input_hook = nullptr; }
  Watching_Input(const Watching_Input &) = delete;
  Watching_Input &operator=(const Watching_Input &) = delete;
};

}  // namespace

void Session::play(const Move &m) {
  history.push_back(board);
  board.apply(m);
  result_announced = false;
  analysis_done = false;
}

void Session::start_position(const Board &b) {
  board = b;
  history.clear();
  result_announced = false;
  analysis_done = false;
  hint_move = NULL_MOVE;
}

Board Session::start_board() {
  Board b = Board::startpos();
  b.chess960 = chess960;
  return b;
}

void Session::set_chess960(bool on) {
  chess960 = on;
  board.chess960 = on;
  for (Board &b : history) b.chess960 = on;
}

bool Session::take_back(int plies) {
  if (plies < 1 || static_cast<size_t>(plies) > history.size()) return false;
  board = history[history.size() - static_cast<size_t>(plies)];
  history.resize(history.size() - static_cast<size_t>(plies));
  result_announced = false;
  analysis_done = false;
  hint_move = NULL_MOVE;
  return true;
}

void Session::load_repetitions() {
  se.rt.clear();
  for (const Board &b : history) se.rt_push(b);
  se.rt_push(board);
}

void Session::work() {
  if (protocol == UCI) return;
  if (analyzing) {
    analyse();
    return;
  }
  if (!running || !position_ok) return;
  if (board.to_move() != our_color) return;
  const Status status = get_status();
  if (status != GAME_IN_PROGRESS) {
    if (!result_announced) handle_end_of_game(status);
    return;
  }
  Move m = find_a_move();
  if (se.controls.abort_search) return;
  Board next = board;
  if (m == NULL_MOVE || !next.apply(m)) {
    // Cannot happen for a position in progress; stop rather than play nonsense.
    running = false;
    return;
  }
  // xboard writes castling in Chess960 as O-O and O-O-O.
  const Castling *cs = board.castling(m);
  const std::string text =
      protocol == XBOARD && board.chess960 && cs ? std::string(cs->san) : board.to_calg(m);
  play(m);
  if (se.last_pv.count > 1 && se.last_pv.move[0] == m) {
    hint_move = se.last_pv.move[1];
    hint_position = board.hash;
  } else {
    hint_move = NULL_MOVE;
  }
  fprintf(out, "move %s\n", text.c_str());
  const Status s = get_status();
  if (s != GAME_IN_PROGRESS) handle_end_of_game(s);
}

void Session::analyse() {
  if (analysis_done || !position_ok) return;
  if (get_status() != GAME_IN_PROGRESS) {
    analysis_done = true;
    return;
  }
  load_repetitions();
  Watching_Input watch;
  const Search_Controls saved = se.controls;
  se.controls.infinite = true;
  Board b = board;
  se.choose_move(b, MAX_DEPTH);
  const bool aborted = se.controls.abort_search;
  se.controls = saved;
  // A status asked for just before the search ended is still owed, unless
  // the analysis is being left.
  if (status_asked_at != 0 && !input.starts_with("exit")) {
    status_asked_at = 0;
    print_analysis_status();
  }
  // A search that ran to its end is not begun again for the same position.
  if (!aborted) analysis_done = true;
}

Move Session::find_a_move() {
  load_repetitions();
  Watching_Input watch;
  const uint64 t0 = now_ms();
  Move m = se.choose_move(board, MAX_DEPTH);
  const uint64 elapsed = now_ms() - t0;
  if (se.controls.abort_search) return NULL_MOVE;
  Search_Controls &c = se.controls;
  if (c.time_remaining >= 0) {
    c.time_remaining =
        clamp_to_int(static_cast<long long>(c.time_remaining) - static_cast<long long>(elapsed));
    if (c.time_remaining < 0) c.time_remaining = 0;
    if (c.increment > 0)
      c.time_remaining = clamp_to_int(static_cast<long long>(c.time_remaining) + c.increment);
  }
  // The period's moves count down to 0, then the next period begins.
  if (c.moves_remaining > 0 && --c.moves_remaining == 0) {
    c.moves_remaining = c.moves_ptc;
    if (c.time_ptc > 0 && c.time_remaining >= 0)
      c.time_remaining = clamp_to_int(static_cast<long long>(c.time_remaining) + c.time_ptc);
  }
  return m;
}

Status Session::get_status() {
  // Mate comes before the fifty-move rule: a mate given on the hundredth ply wins.
  if (board.child_count() == 0) {
    if (board.in_check(board.to_move()))
      return board.to_move() == WHITE ? GAME_WIN_BLACK : GAME_WIN_WHITE;
    return GAME_DRAW;
  }
  // The fifty-move rule: 100 plies without a capture or pawn move.
  if (board.half_move_clock >= 100) return GAME_DRAW;
  if (repetitions() >= 3) return GAME_DRAW;
  return GAME_IN_PROGRESS;
}

int Session::repetitions() {
  int count = 1;
  for (const Board &b : history)
    if (b.hash == board.hash) count++;
  return count;
}

std::string Session::result_line() {
  switch (get_status()) {
    case GAME_WIN_WHITE:
      return "1-0 {White mates}";
    case GAME_WIN_BLACK:
      return "0-1 {Black mates}";
    case GAME_DRAW:
      if (board.child_count() == 0) return "1/2-1/2 {Stalemate}";
      if (board.half_move_clock >= 100) return "1/2-1/2 {50 move rule}";
      return "1/2-1/2 {3-fold repetition}";
    case GAME_IN_PROGRESS:
      break;
  }
  return "";
}

void Session::handle_end_of_game(Status s) {
  assert(s != GAME_IN_PROGRESS);
  std::string line = result_line();
  // A game stopped while in progress (self-play's move limit) is a draw.
  if (line.empty())
    line = s == GAME_WIN_WHITE   ? "1-0 {White mates}"
           : s == GAME_WIN_BLACK ? "0-1 {Black mates}"
                                 : "1/2-1/2 {Draw}";
  fprintf(out, "%s\n", line.c_str());
  result_announced = true;
}
