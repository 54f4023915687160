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

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "brelmor.h"

std::ostream &operator<<(std::ostream &os, Status s) {
  switch (s) {
    case GAME_IN_PROGRESS: return os << "GAME_IN_PROGRESS";
    case GAME_WIN_WHITE: return os << "GAME_WIN_WHITE";
    case GAME_WIN_BLACK: return os << "GAME_WIN_BLACK";
    case GAME_DRAW: return os << "GAME_DRAW";
  }
  return os;
}

void Session::handle_alarm(int) {}

void Session::init_session() {
  board = Board::startpos();
  our_color = BLACK;
  op_is_computer = false;
  running = false;
  position_ok = true;
  se.reset();
  se.post = true;
  in = stdin;
  out = stdout;
  setvbuf(in, nullptr, _IONBF, 0);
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

namespace {

// Waits up to timeout_us for input on f. Zero: nothing waiting; anything else
// (input, end of input, an error) sends the loop back to reading. A timer tick
// that interrupts the wait counts as no input.
int input_waiting(FILE *f, long timeout_us) {
  int fd = fileno(f);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  struct timeval tv;
  tv.tv_sec = 0;
  tv.tv_usec = timeout_us;
  int r = select(fd + 1, &set, nullptr, nullptr, &tv);
  if (r < 0 && errno == EINTR) return 0;
  return r;
}

}  // namespace

void Session::cmd_loop() {
  if (ui_mode == INTERACTIVE) fprintf(out, "%s\n", get_prologue());
  write_prompt();
  for (;;) {
    char *line = get_line(in);
    if (!line) return;
    // The copy is released even when a text error leaves the loop.
    std::unique_ptr<char, void (*)(void *)> copy(strdup(line), std::free);
    if (!copy) return;
    if (!execute(copy.get())) return;
    write_prompt();
    // Idle: the engine takes its turn while no input waits; a line that
    // arrives during the wait is read at once.
    while (input_waiting(in, 0) == 0) {
      work();
      if (input_waiting(in, 100000) != 0) break;
    }
  }
}

void Session::work() {
  if (!running || !position_ok) return;
  if (get_status() != GAME_IN_PROGRESS) return;
  if (board.to_move() != our_color) return;
  Move m = find_a_move();
  assert(m != NULL_MOVE);
  Board next = board;
  bool legal = next.apply(m);
  assert(legal);
  if (m == NULL_MOVE || !legal) {
    // Cannot happen for a position in progress; stop rather than play nonsense.
    running = false;
    return;
  }
  board = next;
  se.rt_push(board);
  fprintf(out, "move %s\n", board.to_calg(m).c_str());
  Status s = get_status();
  if (s != GAME_IN_PROGRESS) handle_end_of_game(s);
}

Move Session::find_a_move() {
  const uint64 t0 = now_ms();
  Move m = se.choose_move(board, 99);
  const uint64 elapsed = now_ms() - t0;
  Search_Controls &c = se.controls;
  if (c.time_remaining < 0)
    c.time_remaining = clamp_to_int(static_cast<long long>(c.time_remaining) -
                                    static_cast<long long>(elapsed));
  else if (elapsed >= static_cast<uint64>(c.time_remaining))
    c.time_remaining = 0;
  else
    c.time_remaining -= static_cast<int32>(elapsed);
  if (c.moves_remaining > 0)
    c.moves_remaining--;
  else
    c.moves_remaining = c.moves_ptc;
  return m;
}

Status Session::get_status() {
  // The fifty-move rule: 100 plies without a capture or pawn move.
  if (board.half_move_clock >= 100) return GAME_DRAW;
  if (se.is_triple_rep(board)) return GAME_DRAW;
  if (board.child_count() == 0) {
    if (board.in_check(board.to_move()))
      return board.to_move() == WHITE ? GAME_WIN_BLACK : GAME_WIN_WHITE;
    return GAME_DRAW;
  }
  return GAME_IN_PROGRESS;
}

void Session::handle_end_of_game(Status s) {
  assert(s != GAME_IN_PROGRESS);
  switch (s) {
    case GAME_WIN_WHITE: fprintf(out, "1-0 {White mates}\n"); break;
    case GAME_WIN_BLACK: fprintf(out, "0-1 {Black mates}\n"); break;
    case GAME_DRAW: fprintf(out, "1/2-1/2 {Draw}\n"); break;
    case GAME_IN_PROGRESS: break;
  }
  running = false;
}
