// The command interpreter fed whole command scripts, one line at a time, in
// one session, with the engine taking its turn after every command as the
// idle loop gives it. After every command and every engine move the session
// board must be consistent.
//
// Commands that would run for a long time are bounded here, not left out:
// the search depth is capped through the engine's own depth control before
// every command and every engine turn, PERFT/DIV depths and the depths of EPD
// perft operations are lowered, and TESTHASHING runs the same self-test to a
// small depth. DUMPPAWNS never returns and PLAYSELF plays a whole game, so
// their lines are skipped.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board_check.h"
#include "fuzz_support.h"

namespace {

const int SEARCH_DEPTH_CAP = 2;
const int PERFT_DEPTH_CAP = 3;
const char EPD_DEPTH_CAP = '2';
const int HASH_TEST_DEPTH = 2;
const size_t MAX_LINES = 48;

Search_Controls initial_controls;

// The transposition table is used through its first entries only, so that a
// search does not spend its time clearing 128 MiB; the search itself is
// unchanged (it simply meets more collisions). The full size is restored
// before the table is released at exit.
const uint32 FUZZ_TT_ENTRIES = 1 << 12;
uint32 full_tt_entries = 0;
void restore_tt_size() { Session::se.tt.sz = full_tt_entries; }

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

void cap_search_depth() {
  int32 &d = Session::se.controls.fixed_depth;
  if (d < 1 || d > SEARCH_DEPTH_CAP) d = SEARCH_DEPTH_CAP;
}

// Each input starts from the state of a freshly started program.
void reset_session() {
  Session::board = Board::startpos();
  Session::our_color = BLACK;
  Session::op_is_computer = false;
  Session::running = false;
  Session::position_ok = true;
  Session::ui_mode = BATCH;
  Session::protocol = NATIVE;
  Session::se.controls = initial_controls;
  Session::se.rt.clear();
  Session::se.post = true;
}

// How far the session position can be trusted. Positions set up from FEN and
// reached by legal moves are positions the FEN checks accept. The unchecked
// debugging move may put anything anywhere (even take a king), and WHITE and
// BLACK hand the move to a side whose opponent may stand in check; after
// those only the board's own consistency is required, until the next new
// game or accepted position.
enum Trust { ACCEPTED_POSITION, CONSISTENT_BOARD };

void broken(const char *when, const std::string &problem, const std::string &line) {
  fprintf(stderr, "session board broken %s: %s\n  line: %s\n  position: %s\n", when,
          problem.c_str(), line.c_str(), Session::board.to_fen().c_str());
  abort();
}

void check_board(const char *when, const std::string &line, Trust trust) {
  std::string problem =
      board_problem(Session::board, trust == ACCEPTED_POSITION ? ONE_KING_EACH : AT_MOST_ONE);
  if (!problem.empty()) broken(when, problem, line);
  if (trust == CONSISTENT_BOARD) return;
  problem = Board::fen_problem(tokenize(Session::board.to_fen()), false);
  if (!problem.empty()) broken(when, "position refused by the FEN checks: " + problem, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool first = true;
  fuzz::init_once();
  if (first) {
    first = false;
    initial_controls = Session::se.controls;
    full_tt_entries = Session::se.tt.sz;
    if (full_tt_entries > FUZZ_TT_ENTRIES) {
      Session::se.tt.sz = FUZZ_TT_ENTRIES;
      atexit(restore_tt_size);
    }
  }
  reset_session();
  Trust trust = ACCEPTED_POSITION;

  fuzz::for_each_line(data, size, MAX_LINES, [&](std::string line) {
    string_vector toks = tokenize(line);
    const std::string word = toks.empty() ? "" : upper(toks[0]);
    if (word == "DUMPPAWNS" || word == "PLAYSELF") return true;
    if (word == "TESTHASHING") {
      Session::test_hashing(HASH_TEST_DEPTH);
      return true;
    }
    if ((word == "PERFT" || word == "DIV") && toks.size() > 1 && to_int(toks[1]) > PERFT_DEPTH_CAP) {
      toks[1] = std::to_string(PERFT_DEPTH_CAP);
      line = quoted_line(toks);
    }
    if (word == "EPD") {
      for (size_t i = 5; i < toks.size(); i += 2)
        if (toks[i].size() == 2 && toks[i][0] == 'D' && toks[i][1] > EPD_DEPTH_CAP &&
            toks[i][1] <= '9')
          toks[i][1] = EPD_DEPTH_CAP;
      line = quoted_line(toks);
    }

    cap_search_depth();
    std::vector<char> copy(line.begin(), line.end());
    copy.push_back('\0');
    bool go_on;
    try {
      go_on = Session::execute(copy.data());
    } catch (const std::string &) {
      // A text error ends the program through its top-level report.
      return false;
    }
    if (word == "APPLY") trust = CONSISTENT_BOARD;
    if ((word == "WHITE" || word == "BLACK") &&
        Session::board.in_check(invert(Session::board.to_move())))
      trust = CONSISTENT_BOARD;
    if (word == "NEW" || (word == "SETBOARD" && Session::position_ok)) trust = ACCEPTED_POSITION;
    check_board("after the command", line, trust);
    if (!go_on) return false;

    cap_search_depth();
    Session::work();
    check_board("after the engine's turn", line, trust);
    return true;
  });
  return 0;
}
