// The command interpreter fed whole command scripts, one line at a time, in
// one session, with the engine taking its turn after every command as the
// idle loop gives it. After every command and every engine move the session
// board must be consistent.
//
// A line that begins with "@" is held back and reaches the engine while it
// takes its next turn: such lines go through the program's own input queue
// (read from a pipe by its reader thread) and are all waiting before that
// turn begins, so the search's input poll meets them at its first look, as
// when an interface sends commands while the engine thinks. What the search
// leaves waiting is then carried out in order, as the command loop does.
//
// Commands that would run for a long time are bounded here, not left out:
// the search depth is capped through the game's depth setting (sd) before
// every command and every engine turn, a BENCH's depth likewise; a UCI "go"
// gets a depth and a node limit and loses "infinite" and "ponder" (it would
// wait for a STOP that no script sends), and xboard pondering stays off. Analysis runs only in the
// command loop's idle time, which the harness does not have. PERFT/DIV depths the interpreter
// accepts are lowered (the deeper ones it refuses are passed on, and the refusal is checked), as
// are the depths of EPD perft operations, and TESTHASHING runs the same self-test to a small depth.
// DUMPPAWNS never returns and PLAYSELF plays a whole game, so their lines are skipped. A QUIT that
// arrives during a search stops it, and ends the script when its turn comes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "chess/board.h"
#include "fuzz_support.h"
#include "protocol/input.h"

namespace {

const int SEARCH_DEPTH_CAP = 2;
const uint64 SEARCH_NODE_CAP = 4000;
const int PERFT_DEPTH_CAP = 3;
// The deepest PERFT and DIV the interpreter accepts; deeper ones are refused.
const int DEEPEST_PERFT = 20;
const char EPD_DEPTH_CAP = '2';
const int HASH_TEST_DEPTH = 2;
const size_t MAX_LINES = 48;

Clock_Settings initial_clock;
// The write end of the pipe the program's input reader reads.
int input_pipe = -1;

// The transposition table is used through its first entries only, so that a
// search does not spend its time clearing 128 MiB; the search itself is
// unchanged (it simply meets more collisions). The full size is restored
// before the table is released at exit.
const uint32 FUZZ_TT_ENTRIES = 1 << 12;
uint32 full_tt_entries = 0;
void restore_tt_size() { fuzz::session().engine.classic.tt.slot_count = full_tt_entries; }

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The same tokens as a line again: each token quoted, so blanks and
// semicolons inside tokens survive.
std::string quoted_line(const string_vector &toks) {
  std::string line;
  for (const std::string &t : toks) line += "\"" + t + "\" ";
  return line;
}

void cap_search() {
  // xboard pondering (HARD) searches after the engine's move until a line
  // comes, and a script has no end of input to send one: it stays off, as
  // a UCI "go ponder" loses its ponder.
  fuzz::session().engine.ponder = false;
  int32 &d = fuzz::session().engine.clock.fixed_depth;
  if (d < 1 || d > SEARCH_DEPTH_CAP) d = SEARCH_DEPTH_CAP;
}

// Each input starts from the state of a freshly started program.
void reset_session() {
  Session &s = fuzz::session();
  s.engine.start_position(Board::startpos());
  s.our_color = BLACK;
  s.running = false;
  s.engine.position_ok = true;
  s.analyzing = s.analysis_done = s.result_announced = false;
  s.hint_move = NULL_MOVE;
  s.hint_position = 0;
  s.ics_host.clear();
  s.ui_mode = BATCH;
  s.protocol = NATIVE;
  s.engine.clock = initial_clock;
  s.waiting_for_user = s.analysis_begun = false;
  s.engine.classic.rep_table.clear();
  s.post = true;
}

// How far the session position can be trusted. Positions set up from FEN and
// reached by legal moves are positions the FEN checks accept. The unchecked
// debugging move may put anything anywhere (even take a king), and WHITE and
// BLACK hand the move to a side whose opponent may stand in check; after
// those only the board's own consistency is required, until the next new
// game or accepted position.
enum Trust { ACCEPTED_POSITION, CONSISTENT_BOARD };

void broken(const char *when, const std::string &problem, const std::string &line) {
  fprintf(stderr,
          "session board broken %s: %s\n  line: %s\n  position: %s\n",
          when,
          problem.c_str(),
          line.c_str(),
          fuzz::session().engine.board.to_fen().c_str());
  abort();
}

void check_board(const char *when, const std::string &line, Trust trust) {
  std::string problem = board_problem(fuzz::session().engine.board,
                                      trust == ACCEPTED_POSITION ? ONE_KING_EACH : AT_MOST_ONE);
  if (!problem.empty()) broken(when, problem, line);
  if (trust == CONSISTENT_BOARD) return;
  problem = Board::fen_problem(tokenize(fuzz::session().engine.board.to_fen()), false);
  if (!problem.empty()) broken(when, "position refused by the FEN checks: " + problem, line);
}

// The line as the session may be given it here: bounded, or empty when it is
// skipped.
std::string bounded(std::string line) {
  string_vector toks = tokenize(line);
  const std::string word = toks.empty() ? "" : upper(toks[0]);
  if (word == "DUMPPAWNS" || word == "PLAYSELF") return "";
  if (fuzz::session().protocol == UCI && word == "GO") {
    string_vector kept;
    for (const std::string &t : toks)
      if (upper(t) != "INFINITE" && upper(t) != "PONDER") kept.push_back(t);
    kept.push_back("depth");
    kept.push_back(std::to_string(SEARCH_DEPTH_CAP));
    kept.push_back("nodes");
    kept.push_back(std::to_string(SEARCH_NODE_CAP));
    return quoted_line(kept);
  }
  if (word == "BENCH" && toks.size() > 1 && to_int(toks[1]) > SEARCH_DEPTH_CAP) {
    toks[1] = std::to_string(SEARCH_DEPTH_CAP);
    return quoted_line(toks);
  }
  if ((word == "PERFT" || word == "DIV") && toks.size() > 1) {
    const int depth = to_int(toks[1]);
    if (depth > PERFT_DEPTH_CAP && depth <= DEEPEST_PERFT) {
      toks[1] = std::to_string(PERFT_DEPTH_CAP);
      return quoted_line(toks);
    }
  }
  if (word == "EPD") {
    for (size_t i = 5; i < toks.size(); i += 2)
      if (toks[i].size() == 2 && toks[i][0] == 'D' && toks[i][1] > EPD_DEPTH_CAP &&
          toks[i][1] <= '9')
        toks[i][1] = EPD_DEPTH_CAP;
    return quoted_line(toks);
  }
  return line.empty() ? " " : line;
}

// A PERFT or DIV deeper than the interpreter accepts, outside UCI mode.
bool too_deep(const std::string &line) {
  const string_vector toks = tokenize(line);
  if (fuzz::session().protocol == UCI || toks.size() < 2) return false;
  const std::string word = upper(toks[0]);
  return (word == "PERFT" || word == "DIV") && to_int(toks[1]) > DEEPEST_PERFT;
}

// Carries out one line, as the command loop does; false when the program
// would end. A PERFT or DIV too deep must be refused at once.
bool execute(const std::string &line, Trust &trust) {
  const string_vector toks = tokenize(line);
  const std::string word = toks.empty() ? "" : upper(toks[0]);
  if (word == "TESTHASHING" && fuzz::session().protocol != UCI) {
    fuzz::session().test_hashing(HASH_TEST_DEPTH);
    return true;
  }
  cap_search();
  const bool refused_expected = too_deep(line);
  FILE *const out = fuzz::session().out;
  char *text = nullptr;
  size_t text_size = 0;
  if (refused_expected) fuzz::session().out = open_memstream(&text, &text_size);
  bool go_on;
  try {
    go_on = fuzz::session().execute(line);
  } catch (const std::string &) {
    // A text error ends the program through its top-level report.
    go_on = false;
  }
  if (refused_expected) {
    fclose(fuzz::session().out);
    fuzz::session().out = out;
    const std::string answer = "Error (depth too large): " + toks[1] + "\n";
    if (text_size != answer.size() || std::memcmp(text, answer.data(), answer.size()) != 0) {
      fprintf(stderr,
              "deep perft not refused\n  line: %s\n  answer: %.*s\n",
              line.c_str(),
              static_cast<int>(text_size),
              text);
      abort();
    }
    free(text);
  }
  if (word == "APPLY") trust = CONSISTENT_BOARD;
  if ((word == "WHITE" || word == "BLACK") &&
      fuzz::session().engine.board.in_check(invert(fuzz::session().engine.board.to_move())))
    trust = CONSISTENT_BOARD;
  if (word == "NEW" || (word == "SETBOARD" && fuzz::session().engine.position_ok))
    trust = ACCEPTED_POSITION;
  check_board("after the command", line, trust);
  return go_on;
}

// The lines waiting in the input queue.
size_t waiting_lines() {
  size_t n = 0;
  input.scan([&](const std::string &) {
    n++;
    return Input_Queue::KEEP;
  });
  return n;
}

// Puts the lines into the program's input queue and waits until all of them
// wait there, news not yet seen by a poll.
void deliver(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(input_pipe, text.data() + done, text.size() - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  while (waiting_lines() < lines.size()) std::this_thread::yield();
  // Counting marked the lines as seen; a blank line, which every reader of
  // the queue drops, makes them news again.
  if (write(input_pipe, "\n", 1) != 1) abort();
  while (!input.pending()) std::this_thread::yield();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool first = true;
  fuzz::init_once();
  if (first) {
    first = false;
    initial_clock = fuzz::session().engine.clock;
    full_tt_entries = fuzz::session().engine.classic.tt.slot_count;
    if (full_tt_entries > FUZZ_TT_ENTRIES) {
      fuzz::session().engine.classic.tt.slot_count = FUZZ_TT_ENTRIES;
      atexit(restore_tt_size);
    }
    int fds[2];
    if (pipe(fds) != 0) abort();
    input_pipe = fds[1];
    input.start(fds[0]);
  }
  reset_session();
  Trust trust = ACCEPTED_POSITION;
  std::vector<std::string> during_search;

  fuzz::for_each_line(data, size, MAX_LINES, [&](std::string line) {
    if (!line.empty() && line[0] == '@') {
      const std::string l = bounded(line.substr(1));
      if (!l.empty()) during_search.push_back(l);
      return true;
    }
    line = bounded(line);
    if (line.empty()) return true;
    if (!execute(line, trust)) return false;

    // The engine's turn, with the held-back lines arriving as it begins;
    // then what waits is carried out, and the engine has its turn again.
    if (!during_search.empty()) {
      deliver(during_search);
      during_search.clear();
    }
    cap_search();
    fuzz::session().work();
    check_board("after the engine's turn", line, trust);
    if (!input.waiting()) return true;
    std::string waiting;
    while (input.waiting()) {
      if (!input.pop(waiting)) abort();
      if (!execute(bounded(waiting), trust)) {
        while (input.waiting() && input.pop(waiting)) {
        }
        return false;
      }
    }
    cap_search();
    fuzz::session().work();
    check_board("after the engine's turn", waiting, trust);
    return true;
  });
  // Nothing is left for the next input.
  std::string rest;
  while (input.waiting() && input.pop(rest)) {
  }
  return 0;
}
