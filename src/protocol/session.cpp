// The session: its start, the command loop and the engine's turn.
#include "protocol/session.h"

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/version.h"
#include "chess/move_text.h"
#include "protocol/input.h"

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

namespace {

// The clock tick's handler does nothing.
void on_tick(int) {}

}  // namespace

Session::Session(Engine &e, FILE *input_file, FILE *output_file)
    : engine(e), in(input_file), out(output_file) {
  engine.start_position(Board::startpos());
  engine.position_ok = true;
  engine.clock = Clock_Settings();
  engine.own_book = true;
  engine.book.close();
  engine.book_file = default_book_file();
  engine.book_file_tried = false;
  engine.book_random.seed(now_ms() ^ static_cast<uint64>(getpid()) << 32);
  // The main thread's pawn table is had before anything else may take the
  // memory (threads, a larger hash table).
  engine.pawn_table.allocate();
  tty = in && isatty(fileno(in));
  ui_mode = tty ? INTERACTIVE : BATCH;
  prompt = tty ? "> " : "";
}

void Session::start_clock_tick() {
  // SA_RESTART keeps a tick from ending a blocking read or write.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_tick;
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

const int ANALYSIS_SETTLE_MS = 20;

}  // namespace

void Session::cmd_loop() {
  if (ui_mode == INTERACTIVE) fprintf(out, "%s\n", get_prologue());
  write_prompt();
  input.start(fileno(in));
  std::string line;
  for (;;) {
    // An analysis runs while no line waits; every line ends it. It begins
    // once a burst of lines (a script's, the end of input after them) has
    // settled, so that it does not begin only to be ended at once.
    // A position without moves has its one line at once.
    if (analyzing && !analysis_done && engine.board.child_count() == 0) analyse();
    if (analyzing && !analysis_done && !input.waiting()) {
      input.wait_for_news(ANALYSIS_SETTLE_MS);
      if (!input.waiting()) analyse();
    }
    // The end of input is a QUIT behind every line read.
    if (!input.pop(line)) return;
    if (!execute(line)) return;
    // A line that makes it the engine's turn starts that turn before the
    // next line is taken.
    work();
    write_prompt();
  }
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

// Commands that end the engine's thinking without a move.
bool stops_thinking(const std::string &word) {
  return one_of(word, {"force", "new", "setboard", "undo", "remove", "result", "exit", "edit"});
}

}  // namespace

// Called by the search's poll: looks at the lines that have come and sets the
// stop flags. Nothing is carried out here but the answers a search owes at
// once (readyok, the analysis status); every other line waits its turn.
void Session::check_input() {
  if (status_asked_at != 0 && now_ms() - status_asked_at >= STATUS_GRACE_MS) {
    status_asked_at = 0;
    print_analysis_status();
  }
  if (!input.pending()) return;
  input.scan([&](const std::string &line) {
    const string_vector toks = tokenize(line);
    if (toks.empty()) return Input_Queue::TAKE;
    const std::string word = lower_word(toks[0]);
    switch (watching) {
      case WATCH_UCI:
        if (word == "isready") {
          fprintf(out, "readyok\n");
          return Input_Queue::TAKE;
        }
        if (word == "ponderhit") {
          ponder_hit();
          return Input_Queue::TAKE;
        }
        if (word == "stop") {
          stops.stop.store(true, std::memory_order_relaxed);
          return Input_Queue::TAKE_AND_STOP;
        }
        return Input_Queue::KEEP;
      case WATCH_ANALYSIS:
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
        // Any other line ends the analysis; it starts again after the line.
        stops.abort.store(true, std::memory_order_relaxed);
        return Input_Queue::STOP;
      case WATCH_MOVE:
        if (word == "?") {
          stops.stop.store(true, std::memory_order_relaxed);
          return Input_Queue::TAKE_AND_STOP;
        }
        if (stops_thinking(word)) {
          stops.abort.store(true, std::memory_order_relaxed);
          return Input_Queue::STOP;
        }
        return Input_Queue::KEEP;
      case WATCH_PONDER:
        if (word == "time" || word == "otim") {
          if (word == "time" && toks.size() > 1) set_clock(toks[1]);
          return Input_Queue::TAKE;
        }
        if ((word == "usermove" && toks.size() > 1 && lower_word(toks[1]) == pondered_text) ||
            (word == pondered_text && toks.size() == 1)) {
          // From now on the search is the engine's own move's.
          watching = WATCH_MOVE;
          ponder_hit();
          return Input_Queue::TAKE;
        }
        stops.abort.store(true, std::memory_order_relaxed);
        return Input_Queue::STOP;
      case WATCH_QUIT:
        return Input_Queue::STOP;
    }
    return Input_Queue::KEEP;
  });
  // QUIT, once every line before it has run, stops the search at once; its
  // move is still given. A search without an end of its own (UCI's infinite
  // and ponder, xboard's analysis and pondering) also stops for a QUIT anywhere
  // or for the end of input: the lines before them cannot run until it ends.
  // Every other search ends by its own limits. A diagnostic's search stops
  // only for a QUIT typed at a terminal.
  const bool endless = watching == WATCH_ANALYSIS || watching == WATCH_PONDER ||
                       (watching == WATCH_UCI && (engine.limits.infinite || engine.limits.ponder));
  const bool stop = watching == WATCH_QUIT
                        ? input.diagnostic_stop().load(std::memory_order_relaxed)
                        : input.quit_is_next() || (endless && input.quit_waiting());
  if (stop) {
    if (watching == WATCH_ANALYSIS)
      stops.abort.store(true, std::memory_order_relaxed);
    else
      stops.stop.store(true, std::memory_order_relaxed);
  }
}

void Session::ponder_hit() {
  if (!engine.ponder_hit()) return;
  stops.ponderhit.store(true, std::memory_order_relaxed);
  ponder_hit_at = now_ms();
  note("Ponder hit: the search goes on as the engine's own");
}

void Session::print_analysis_status() {
  Move_Vector moves(engine.board);
  int legal = 0, searched = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = engine.board;
    if (!c.apply(moves.move[i])) continue;
    legal++;
    if (excluded_position != engine.board.hash ||
        std::find(excluded.begin(), excluded.end(), moves.move[i]) == excluded.end())
      searched++;
  }
  // A position without moves has nothing to tell.
  if (legal == 0) return;
  // Before the first search of this analysis there is nothing to tell but
  // the moves.
  const Engine::Progress p = engine.progress();
  const bool begun = analysis_begun && p.start != 0;
  const uint64 elapsed = begun ? now_ms() - p.start : 0;
  uint64 nodes = 0;
  int depth = 0, left = searched, total = searched;
  if (begun) {
    nodes = p.nodes;
    depth = p.depth;
    // The default search's own count: the moves it searches (those not
    // excluded) and where its iteration stands.
    if (p.counts_moves) {
      total = p.moves;
      left = p.moves_left;
    }
  }
  fprintf(out,
          "stat01: %llu %llu %i %i %i\n",
          static_cast<unsigned long long>(elapsed / 10),
          static_cast<unsigned long long>(nodes),
          depth,
          left,
          total);
}

Session::Thought Session::think(const Board &position, const Search_Controls &limits, Watch watch,
                                bool game_position) {
  engine.limits = limits;
  if (engine.classic_search && !limits.searchmoves.empty())
    note("The classic search takes no searchmoves; all moves are searched");
  stops.clear();
  watching = watch;
  Thought t;
  // A position without moves has a score all the same: UCI interfaces take
  // it from a line of depth 0 (the search then says why there is no move).
  if (protocol == UCI && position.child_count() == 0)
    fprintf(
        out, "info depth 0 score %s\n", position.in_check(position.to_move()) ? "mate 0" : "cp 0");
  const uint64 t0 = now_ms();
  Board b = position;
  if (engine.classic_search) {
    Classic_Callbacks callbacks;
    if (post)
      callbacks =
          classic_thinking.callbacks(protocol, [this](const std::string &text) { write(text); });
    // The input is read on its own thread; the watch turns what came into
    // the stop flags.
    callbacks.poll = [this] { check_input(); };
    const Classic_Answer a = engine.think_classic(b, game_position, stops, callbacks);
    if (a.move == NULL_MOVE)
      note(b.in_check(b.to_move()) ? "No legal move: checkmate" : "No legal move: stalemate");
    t.move = a.move;
    t.reply = a.reply;
    t.aborted = a.aborted;
  } else {
    t = think_default(b, game_position);
  }
  t.elapsed_ms = now_ms() - t0;
  // A search without an end of its own (UCI's infinite, ponder) waits for
  // STOP even when it has nothing more to search.
  while (((watch == WATCH_UCI && limits.infinite) ||
          ((watch == WATCH_UCI || watch == WATCH_PONDER) && engine.limits.ponder)) &&
         !stops.stop.load(std::memory_order_relaxed) &&
         !stops.abort.load(std::memory_order_relaxed)) {
    input.wait_for_news(100);
    check_input();
  }
  watching = WATCH_QUIT;
  return t;
}

void Session::play(const Move &m) {
  engine.play(m);
  result_announced = false;
  analysis_done = analysis_begun = false;
}

void Session::start_position(const Board &b) {
  engine.start_position(b);
  result_announced = false;
  analysis_done = analysis_begun = false;
  hint_move = NULL_MOVE;
}

bool Session::take_back(int plies) {
  if (!engine.take_back(plies)) return false;
  result_announced = false;
  analysis_done = analysis_begun = false;
  hint_move = NULL_MOVE;
  return true;
}

void Session::work() {
  if (protocol == UCI || analyzing) return;
  if (!running || !engine.position_ok || waiting_for_user) return;
  if (engine.board.to_move() != our_color) return;
  const Status status = engine.status();
  if (status != GAME_IN_PROGRESS) {
    if (!result_announced) handle_end_of_game(status);
    return;
  }
  Move m = find_a_move();
  if (m == NULL_MOVE) return;
  Board next = engine.board;
  if (!next.apply(m)) {
    // Cannot happen for a position in progress; stop rather than play nonsense.
    running = false;
    return;
  }
  // xboard writes castling in Chess960 as O-O and O-O-O.
  const Castling *cs = engine.board.castling(m);
  const std::string text = protocol == XBOARD && engine.board.chess960 && cs
                               ? std::string(cs->san)
                               : engine.board.to_calg(m);
  play(m);
  if (hint_move != NULL_MOVE) hint_position = engine.board.hash;
  fprintf(out, "move %s\n", text.c_str());
  const Status s = engine.status();
  if (s != GAME_IN_PROGRESS) {
    handle_end_of_game(s);
    return;
  }
  while (ponder_on_reply()) {
  }
}

bool Session::ponder_on_reply() {
  if (!engine.ponder || protocol != XBOARD || !running || analyzing || !engine.position_ok)
    return false;
  if (engine.board.to_move() == our_color || hint_move == NULL_MOVE ||
      hint_position != engine.board.hash || input.waiting())
    return false;
  Move reply;
  if (!parse_legal_move(engine.board, engine.board.to_calg(hint_move), reply)) return false;
  pondered_text = lower_word(engine.board.to_calg(reply));
  // The expected reply stands in the game while the search runs; no line
  // is carried out meanwhile, and a miss takes it back.
  play(reply);
  if (engine.status() != GAME_IN_PROGRESS) {
    take_back(1);
    return false;
  }
  Search_Controls c = engine.clock.limits();
  c.ponder = true;
  ponder_hit_at = 0;
  const Thought t = think(engine.board, c, WATCH_PONDER, true);
  if (t.aborted || ponder_hit_at == 0 || t.move == NULL_MOVE) {
    take_back(1);
    return false;
  }
  engine.clock.after_move(now_ms() - ponder_hit_at);
  hint_move = t.reply;
  const std::string text = engine.board.to_calg(t.move);
  play(t.move);
  if (hint_move != NULL_MOVE) hint_position = engine.board.hash;
  fprintf(out, "move %s\n", text.c_str());
  const Status s = engine.status();
  if (s != GAME_IN_PROGRESS) {
    handle_end_of_game(s);
    return false;
  }
  return true;
}

void Session::analyse() {
  if (analysis_done || !engine.position_ok) return;
  if (engine.board.child_count() == 0) {
    // Mate or stalemate: one line of depth 0 with its score, as a search
    // that can go no deeper would give.
    const bool mated = engine.board.in_check(engine.board.to_move());
    if (protocol == XBOARD)
      fprintf(out, "0 %i 0 0\n", mated ? xboard_score(-MATE) : 0);
    else
      fprintf(out, "No legal move: %s\n", mated ? "checkmate" : "stalemate");
    analysis_done = true;
    return;
  }
  if (engine.status() != GAME_IN_PROGRESS) {
    analysis_done = true;
    return;
  }
  Search_Controls limits;
  limits.infinite = true;
  if (excluded_position == engine.board.hash && !excluded.empty()) {
    const Move_Vector moves(engine.board);
    for (int i = 0; i < moves.count; i++) {
      Board child = engine.board;
      if (child.apply(moves.move[i]) &&
          std::find(excluded.begin(), excluded.end(), moves.move[i]) == excluded.end())
        limits.searchmoves.push_back(moves.move[i]);
    }
    if (limits.searchmoves.empty()) {
      note("Every move is excluded: nothing to analyse");
      analysis_done = true;
      return;
    }
  }
  analysis_begun = true;
  const Thought t = think(engine.board, limits, WATCH_ANALYSIS, true);
  // A status asked for just before the search ended is still owed, unless
  // the analysis is being left.
  if (status_asked_at != 0 && !input.starts_with("exit")) {
    status_asked_at = 0;
    print_analysis_status();
  }
  // A search that ran to its end is not begun again for the same position.
  if (!t.aborted) analysis_done = true;
}

Move Session::find_a_move() {
  const uint64 t0 = now_ms();
  const Move booked = book_move();
  if (booked != NULL_MOVE) {
    // Played at once, its time kept as a search's would be; no reply is
    // expected.
    announce_book_move(booked);
    engine.clock.after_move(now_ms() - t0);
    hint_move = NULL_MOVE;
    return booked;
  }
  const Thought t = think(engine.board, engine.clock.limits(), WATCH_MOVE, true);
  if (t.aborted) return NULL_MOVE;
  engine.clock.after_move(t.elapsed_ms);
  hint_move = t.reply;
  return t.move;
}

std::string Session::result_line() {
  switch (engine.status()) {
    case GAME_WIN_WHITE:
      return "1-0 {White mates}";
    case GAME_WIN_BLACK:
      return "0-1 {Black mates}";
    case GAME_DRAW:
      if (engine.board.child_count() == 0) return "1/2-1/2 {Stalemate}";
      if (engine.board.half_move_clock >= 100) return "1/2-1/2 {50 move rule}";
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
