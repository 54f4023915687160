// Soak driver: runs the engine program for thousands of commands and hundreds
// of engine moves in one process, through pipes, the way an interface does.
//
// Every command is followed by a "ping" whose "pong" marks the end of its
// answer: a ping that finds the engine on move is answered after its move, so
// the engine's thinking, move and result line come before the pong too. Then
// "fen", "hash" and another ping read the position. The driver keeps its own
// account of the session: the position, the game record since the last new
// game or accepted set-up (every position counts for repetitions), whether
// the engine is running and which side it plays, whether the position was
// accepted and whether the result was told. From it the driver predicts every
// answer, the position after every command, when the engine must move and
// when a game ends. After every step it checks that:
//  - the FEN the engine prints is the position the model expects, and one
//    the FEN checks accept (or at least a consistent board after the
//    unchecked debugging move);
//  - the engine's hash key stays a function of the position: one position
//    never shows two keys, and setting the position up afresh gives the key
//    the engine had kept incrementally;
//  - every output line has one of the program's known forms, and the answers
//    with fixed text (errors, refusals, takebacks) are exactly those expected;
//  - the engine moves exactly when it should, its moves are legal, and the
//    result lines come exactly when the game ends, after the user's move or
//    the engine's; commands sent while it thinks stop it as they should;
//  - the process does not grow: its resident memory at the end is compared
//    with that after the first search (the repetition table may grow with
//    the length of the game, nothing else may).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chess/move_text.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

struct Options {
  std::string binary;
  std::string suite;  // EPD file with perft counts
  long steps = 4000;
  long engine_moves = 400;
  unsigned seed = 1;
  bool brief = false;
};

// The transposition table's size in MB while memory is measured; the random
// MEMORY commands change it in between.
constexpr int TABLE_MB = 64;

// The last lines sent, for the failure report.
std::string last_sent;

[[noreturn]] void die(const std::string &what) {
  fprintf(stderr, "soak: FAILED: %s\n  last lines sent: %s\n", what.c_str(), last_sent.c_str());
  exit(1);
}

// ------------------------------------------------------------------ process

// The engine process; every fault of it ends the soak.
class Engine {
 public:
  void start(const std::string &binary) {
    if (!process.start(binary)) die(process.fault());
  }
  pid_t pid() const { return process.pid(); }
  void send(const std::string &text) {
    if (!process.send(text)) die("the engine stopped reading its input: " + process.fault());
  }
  // The next output line; dies when none comes within timeout_s seconds.
  std::string line(int timeout_s = 120) {
    std::string l;
    if (!process.line(l, timeout_s)) die(process.fault());
    return l;
  }
  // Sends `text` and a ping; gives the lines up to the ping's answer.
  std::vector<std::string> exchange(const std::string &text, int timeout_s = 120) {
    std::vector<std::string> lines;
    if (!process.until_pong(lines, timeout_s, text)) die(process.fault());
    process.forget_taken();
    return lines;
  }
  Engine_Run finish() { return process.finish(120); }

 private:
  Engine_Process process;
};

// Memory of a process, in kB: resident and peak resident (VmRSS, VmHWM), and
// the resident part split between the large fixed tables (anonymous mappings
// of 8 MiB or more: the transposition table, the pawn hash) and everything
// else. The tables are allocated untouched and fill their pages as they are
// used, so their resident size may grow up to their mapped size; a mapped size
// that changes, or growth anywhere else, is memory the program does not give back.
// Reserved address space without access rights counts as no table.
struct Memory {
  long rss = 0, hwm = 0, tables_mapped = 0, tables_rss = 0, other_rss = 0;
};

Memory memory_of(pid_t pid) {
  Memory m;
  {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (f >> key) {
      if (key == "VmRSS:") f >> m.rss;
      if (key == "VmHWM:") f >> m.hwm;
    }
  }
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool table = false;
  long total = 0;
  while (std::getline(f, line)) {
    unsigned long lo, hi;
    char perms[8], name[4096] = "";
    if (sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %*s %4095s", &lo, &hi, perms, name) >= 3 &&
        line.find(':') > line.find(' ')) {
      const long size_kb = static_cast<long>((hi - lo) / 1024);
      // Address space reserved without access (a thread's malloc arena
      // reserves 64 MiB that way) holds no memory.
      table = name[0] == '\0' && size_kb >= 8 * 1024 && std::strncmp(perms, "---", 3) != 0;
      if (table) m.tables_mapped += size_kb;
      continue;
    }
    long kb;
    if (sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) {
      total += kb;
      if (table) m.tables_rss += kb;
    }
  }
  m.other_rss = total - m.tables_rss;
  return m;
}

// ------------------------------------------------------------ output forms

std::vector<std::regex> compile(std::initializer_list<const char *> forms) {
  std::vector<std::regex> compiled;
  for (const char *f : forms) compiled.emplace_back(f);
  return compiled;
}

bool matches_one(const std::string &line, const std::vector<std::regex> &forms) {
  for (const std::regex &r : forms)
    if (std::regex_match(line, r)) return true;
  return false;
}

// Answers to commands.
bool answer_form(const std::string &line) {
  static const std::vector<std::regex> forms = compile(
      {R"(pong .*)",
       R"(Illegal move: .*)",
       R"(tellusererror Illegal position)",
       R"(Error \((missing argument|unknown command|depth too large|bad time|bad size|bad moves count|missing operand|depth must be at least [01]|command not legal now)\): .*)",
       R"(Error \(EPD record needs four position fields\))",
       R"(Error \(illegal EPD position: .*\): .*)",
       R"(Unrecognized command: .*)",
       R"([rnbqkpRNBQKP1-8/]+ [wb] (-|K?Q?k?q?) (-|[a-h][36]) \d+ \d+)",
       R"([wb] (-|K?Q?k?q?) (-|[a-h][36]) \d+ \d+)",
       R"(([rnbqkpRNBQKP.] ){7}[rnbqkpRNBQKP.])",
       R"()",
       R"(-?\d+)",
       R"([A-Z0-9?.-]+( \S+)*\.+[A-Z].*)",
       R"(nnue-eval -?\d+)",
       R"([a-z_]+: +.*)",
       R"(Computing perft to depth \d+\.\.\.)",
       R"(moves = \d+)",
       R"(\d+\.\d\d seconds elapsed\.)",
       R"((PASS|FAIL) \d+)",
       R"(Position .* fails at depth \d\.)",
       R"(Trying .* bm .*)",
       R"((PASS|FAIL): .* bm .*)",
       R"(FAIL at depth: \d+)",
       R"(feature [a-z]+=.*)",
       R"(tellicsnoalias .*)",
       R"(Hint: [a-h][1-8][a-h][1-8][qrbn]?)",
       R"(stat01: \d+ \d+ \d+ \d+ \d+)",
       R"((# )?No legal move: (checkmate|stalemate))",
       // SAN lines of MOVES
       R"((O-O(-O)?|[RNBQK]?[a-h]?[1-8]?x?[a-h][1-8](=[RNBQ])?)(\+|#| <illegal>)?)",
       // the end of a game
       R"(1-0 \{White mates\})",
       R"(0-1 \{Black mates\})",
       R"(1/2-1/2 \{(Stalemate|50 move rule|3-fold repetition)\})"});
  return matches_one(line, forms);
}

// The engine's thinking: the native table with its statistics, and the
// thinking lines of the xboard protocol; or, instead, the line that tells a
// move of the opening book (one is found on many machines).
bool thinking_form(const std::string &line) {
  static const std::vector<std::regex> forms =
      compile({R"((# )?book move [a-h][1-8][a-h][1-8][qrbn]?)",
               R"([wb]:\d+:\d+)",
               R"(Ply +Eval +Time +Nodes +(QNodes +)?Principal Variation)",
               R"( *\d+ +(-?\d+ +|[+-] *Mate *\d+ *)[\d.]+ +\d+( +\d+)? +.*)",
               R"()",
               R"(q?pv hist: .*)",
               R"(tt hit rate .*)",
               R"(null: .*)",
               R"([\d.e+-]+ knps\.)",
               R"(\? knps\.)",
               R"(depth \d+, \d+ nodes, \d+ knps)",
               R"(\d+ -?\d+ \d+ \d+( \S+)*)"});
  return matches_one(line, forms);
}

bool move_form(const std::string &line) {
  static const std::regex form(R"(move [a-h][1-8][a-h][1-8][qrbnQRBN]?)");
  return std::regex_match(line, form);
}

// Coordinate move text as the engine reads it: file, rank, file, rank and
// perhaps a promotion letter.
bool coordinate_text(const std::string &t) {
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return (t.size() == 4 || (t.size() == 5 && std::strchr("qrbnQRBN", t[4]) && t[4] != '\0')) &&
         file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3]);
}

// --------------------------------------------------------------- the model

// The four position fields of a FEN, without the clocks.
std::string position_key(const std::string &fen) {
  const string_vector toks = tokenize(fen);
  std::string key;
  for (size_t i = 0; i < 4 && i < toks.size(); i++) key += (i ? " " : "") + toks[i];
  return key;
}

struct Suite_Position {
  std::string fen;  // four fields
  std::vector<std::pair<int, std::string>> counts;
};

std::vector<Suite_Position> read_suite(const std::string &path) {
  std::vector<Suite_Position> suite;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    string_vector toks = tokenize(line);
    if (toks.size() < 4) continue;
    Suite_Position p;
    p.fen = toks[0] + " " + toks[1] + " " + toks[2] + " " + toks[3];
    for (size_t i = 4; i + 1 < toks.size(); i += 2)
      if (toks[i].size() == 2 && toks[i][0] == 'D')
        p.counts.push_back({toks[i][1] - '0', toks[i + 1]});
    suite.push_back(p);
  }
  if (suite.empty()) die("no positions in " + path);
  return suite;
}

// What came back for one command, up to the answer of the ping after it.
struct Reply {
  std::vector<std::string> answers;     // the command's answers (thinking lines left out)
  std::string engine_move;              // the engine's move, empty for none
  std::vector<std::string> after_move;  // what followed the engine's move
  long thinking = 0;                    // thinking lines seen
};

class Soak {
 public:
  explicit Soak(const Options &o) : opt(o), rng(o.seed), suite(read_suite(o.suite)) {}

  int run();

 private:
  Options opt;
  std::mt19937 rng;
  std::vector<Suite_Position> suite;
  Engine engine;

  // The driver's account of the session. The board keeps an en passant
  // square that WHITE or BLACK left behind, which the FEN does not show.
  Board board;
  // The game record: the position before each move made since the last NEW
  // or accepted SETBOARD, oldest first.
  std::vector<Board> history;
  std::string fen;
  hash_t engine_hash = 0;
  bool running = false, position_ok = true, result_announced = false, xboard = false;
  // After a takeback outside xboard mode the engine waits for the user's
  // move or GO (also NEW, PLAYOTHER, an accepted SETBOARD).
  bool waiting = false;
  // Set by the unchecked debugging move, and by WHITE or BLACK when they leave
  // the side not to move in check: the position then need not be one the FEN
  // checks accept, only a consistent board. Cleared by NEW and an accepted SETBOARD.
  bool after_apply = false;
  Color our_color = BLACK;
  std::map<std::string, hash_t> engine_keys;  // position -> the engine's hash key
  long commands = 0, moves_by_engine = 0, user_moves = 0, refused_moves = 0;
  long results = 0, lines_checked = 0, takebacks = 0, interrupted = 0, end_of_input_stops = 0;
  long step = 0;
  size_t longest_game = 0;

  long pick(long n) { return std::uniform_int_distribution<long>(0, n - 1)(rng); }
  bool chance(int percent) { return pick(100) < percent; }
  template <class T, size_t N>
  const T &one_of(const T (&table)[N]) {
    return table[pick(static_cast<long>(N))];
  }

  // Sends the command lines and a ping; returns what came before the pong.
  // Thinking lines are allowed without an engine move only when
  // `thinking_allowed` (searches of the debugging commands, analysis, an
  // interrupted search).
  Reply command(const std::string &lines, long count, bool thinking_allowed = false);
  // Sends fen, hash and a ping, and checks the position against the model's
  // board; with `adopt` the model takes the engine's position instead.
  void observe(bool adopt = false);
  // After a command has been answered and the model updated: the engine
  // moves exactly when it is on move in a game in progress.
  void engine_turn(const std::string &cmd, const Reply &r);
  // The result line the engine owes when it is on move in a finished game
  // whose result it has not told since the position was reached.
  std::vector<std::string> owed_result();
  void expect_answers(const Reply &r, const std::vector<std::string> &expected,
                      const std::string &cmd);

  // The result of the game in the current position, empty while it goes on.
  std::string result_now() const;
  void play(const Move &m);
  void start_position(const Board &b);
  std::string unknown(const std::string &word) const {
    return (xboard ? "Error (unknown command): " : "Unrecognized command: ") + word;
  }
  std::vector<std::string> dtc();

  // Actions.
  void user_move(bool legal);
  void setboard(bool valid);
  void take_back();
  void interrupt_search();
  void random_command();
  std::string random_text(size_t max_len);
  // Programs of their own, each given a short random game and its input
  // closed at a random moment, often while the engine thinks.
  void end_of_input_runs(int runs);
  std::string legal_move_text(const Board &b, Move &m);
};

std::string Soak::result_now() const {
  if (board.child_count() == 0) {
    if (!board.in_check(board.to_move())) return "1/2-1/2 {Stalemate}";
    return board.to_move() == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}";
  }
  if (board.half_move_clock >= 100) return "1/2-1/2 {50 move rule}";
  int stands = 1;
  for (const Board &b : history)
    if (b.hash == board.hash) stands++;
  if (stands >= 3) return "1/2-1/2 {3-fold repetition}";
  return "";
}

void Soak::play(const Move &m) {
  history.push_back(board);
  board.apply(m);
  result_announced = false;
  longest_game = std::max(longest_game, history.size() + 1);
}

void Soak::start_position(const Board &b) {
  board = b;
  history.clear();
  result_announced = false;
  waiting = false;
}

std::vector<std::string> Soak::owed_result() {
  if (!running || !position_ok || board.to_move() != our_color || result_announced) return {};
  const std::string r = result_now();
  if (r.empty()) return {};
  result_announced = true;
  results++;
  return {r};
}

Reply Soak::command(const std::string &lines, long count, bool thinking_allowed) {
  commands += count;
  last_sent = lines;
  // SOAK_TRACE in the environment copies every command to standard error.
  if (std::getenv("SOAK_TRACE")) fprintf(stderr, "> %s", last_sent.c_str());
  const std::vector<std::string> got = engine.exchange(lines);
  Reply r;
  size_t move_at = got.size();
  for (size_t i = 0; i < got.size(); i++)
    if (got[i].rfind("move ", 0) == 0) {
      if (move_at != got.size()) die("two engine moves after: " + lines);
      move_at = i;
    }
  for (size_t i = 0; i < got.size(); i++) {
    const std::string &l = got[i];
    lines_checked++;
    if (l.rfind("FAIL at depth", 0) == 0) die("hash self-test failure after: " + lines);
    if (i == move_at) {
      if (!move_form(l)) die("engine move of no known form: [" + l + "] after: " + lines);
      r.engine_move = l.substr(5);
    } else if (i < move_at && move_at != got.size()) {
      // Before the engine's move only its thinking.
      if (!thinking_form(l)) die("[" + l + "] before the engine's move, after: " + lines);
      r.thinking++;
    } else if (i > move_at) {
      if (!answer_form(l)) die("output line of no known form: [" + l + "] after the engine's move");
      r.after_move.push_back(l);
    } else if (thinking_allowed && thinking_form(l) && !l.empty()) {
      r.thinking++;
    } else if (thinking_allowed && l.empty()) {
      // Blank lines end the native thinking table and the pictures of self-play.
    } else if (!answer_form(l)) {
      die("output line of no known form: [" + l + "] after: " + lines);
    } else {
      r.answers.push_back(l);
    }
  }
  return r;
}

void Soak::observe(bool adopt) {
  const std::vector<std::string> got = engine.exchange("fen\nhash\n");
  if (got.size() != 2) die("fen and hash not answered by two lines after: " + last_sent);
  const std::string &fen_line = got[0], &hash_line = got[1];
  const string_vector toks = tokenize(fen_line);
  const std::string problem = Board::fen_problem(toks, false);
  if (!problem.empty() && !after_apply)
    die("the engine's position is refused by the FEN checks (" + problem + "): " + fen_line);
  Board seen = Board::from_fen(toks, false);
  const std::string broken = board_problem(seen, after_apply ? AT_MOST_ONE : ONE_KING_EACH);
  if (!broken.empty()) die("the engine's position is inconsistent (" + broken + "): " + fen_line);
  if (adopt)
    board = seen;
  else if (position_key(fen_line) != position_key(board.to_fen()))
    die("the engine shows " + fen_line + ", the model expects " + board.to_fen() +
        " after: " + last_sent);
  fen = fen_line;
  if (hash_line.empty() || hash_line.find_first_not_of("0123456789") != std::string::npos)
    die("hash answer is not a number: " + hash_line);
  engine_hash = std::strtoull(hash_line.c_str(), nullptr, 10);
  // An en passant square the FEN does not show is part of the position's key.
  std::string key = position_key(fen_line);
  if (board.flags.en_passant && !board.en_passant_target())
    key += " kept " + board.to_alg_coord(board.flags.en_passant);
  auto known_key = engine_keys.find(key);
  if (known_key == engine_keys.end())
    engine_keys[key] = engine_hash;
  else if (known_key->second != engine_hash)
    die("the engine's hash key for " + key + " changed from " + std::to_string(known_key->second) +
        " to " + hash_line);
}

void Soak::expect_answers(const Reply &r, const std::vector<std::string> &expected,
                          const std::string &cmd) {
  if (r.answers == expected) return;
  std::string got, want;
  for (const std::string &l : r.answers) got += "[" + l + "]";
  for (const std::string &l : expected) want += "[" + l + "]";
  die(cmd + " in " + fen + " answered " + got + ", expected " + want);
}

void Soak::engine_turn(const std::string &cmd, const Reply &r) {
  const bool on_move = running && position_ok && !waiting && board.to_move() == our_color;
  if (!on_move || !result_now().empty()) {
    if (!r.engine_move.empty())
      die("the engine moved (" + r.engine_move + ") after " + cmd + " in " + board.to_fen());
    return;
  }
  if (r.engine_move.empty())
    die("the engine did not move after " + cmd + " in " + board.to_fen() + " (" +
        std::to_string(r.thinking) + " thinking lines, " + std::to_string(history.size()) +
        " plies in the game)");
  Move m;
  if (!parse_legal_move(board, r.engine_move, m))
    die("illegal engine move " + r.engine_move + " in " + board.to_fen());
  moves_by_engine++;
  play(m);
  const std::string result = result_now();
  const std::vector<std::string> expected =
      result.empty() ? std::vector<std::string>{} : std::vector<std::string>{result};
  if (r.after_move != expected)
    die("after the engine's move " + r.engine_move + " (to " + board.to_fen() + ") expected [" +
        result + "], got " + std::to_string(r.after_move.size()) + " lines" +
        (r.after_move.empty() ? "" : ", the first [" + r.after_move[0] + "]"));
  if (!result.empty()) {
    result_announced = true;
    results++;
  }
}

std::string Soak::legal_move_text(const Board &b, Move &m) {
  Move_Vector moves(b);
  std::vector<Move> legal;
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) legal.push_back(moves.move[i]);
  }
  if (legal.empty()) return "";
  m = legal[static_cast<size_t>(pick(static_cast<long>(legal.size())))];
  std::string t = b.to_calg(m);
  if (t.size() == 5 && chance(50)) t[4] = static_cast<char>(std::tolower(t[4]));
  return t;
}

std::vector<std::string> Soak::dtc() {
  Reply r = command("dtc\n", 1);
  observe();
  return r.answers;
}

void Soak::user_move(bool legal) {
  // MOVE, USERMOVE, or the coordinates alone as the first word.
  const long form = pick(3);
  Move m;
  std::string text;
  if (legal) text = legal_move_text(board, m);
  // After a refused position every move is refused, legal or not.
  const bool expect_accept = !text.empty() && position_ok;
  if (text.empty()) {
    static const char *const bad[] = {"e2e5",
                                      "a1a1",
                                      "e7e8k",
                                      "zz",
                                      "e2",
                                      "E2E4",
                                      "e2-e4",
                                      "Nf3",
                                      "O-O",
                                      "h9h1",
                                      "e1g1",
                                      "a2a4a",
                                      "\x01\x02\x03\x04"};
    Move any;
    const std::string some = legal_move_text(board, any);
    if (chance(30) && some.size() == 4) {
      // A promotion letter on a move that promotes nothing.
      text = some + "qrbnQ"[pick(5)];
    } else {
      text = chance(50) ? bad[pick(sizeof bad / sizeof *bad)] : random_text(6);
    }
  }
  const string_vector toks = tokenize(text);
  if (toks.size() != 1) return;
  // A random text that happens to name a legal move is not a refusal test.
  Move ignored;
  if (!expect_accept && position_ok && parse_legal_move(board, toks[0], ignored)) return;
  // Only coordinate text on its own is a move; other words are no command.
  const bool bare = form == 2 && coordinate_text(toks[0]);
  const std::string word = bare ? "" : form == 0 ? "move " : "usermove ";
  const std::string cmd = word + text;

  Reply r = command(cmd + "\n", 1);
  if (!expect_accept) {
    expect_answers(r, {"Illegal move: " + toks[0]}, cmd);
    refused_moves++;
    engine_turn(cmd, r);
    observe();
    return;
  }
  user_moves++;
  play(m);
  waiting = false;
  // The game status is tested after every accepted move, also after a game
  // has ended and the user plays on.
  std::vector<std::string> expected;
  const std::string result = result_now();
  if (!result.empty()) {
    expected.push_back(result);
    result_announced = true;
    results++;
  }
  expect_answers(r, expected, cmd);
  engine_turn(cmd, r);
  observe();
}

void Soak::setboard(bool valid) {
  std::string f;
  if (valid) {
    f = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))].fen + " " +
        std::to_string(pick(60)) + " " + std::to_string(1 + pick(80));
  } else {
    f = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))].fen;
    switch (pick(5)) {
      case 0:
        f[static_cast<size_t>(pick(static_cast<long>(f.size())))] = "xX9/k"[pick(5)];
        break;
      case 1:
        f = "8/8/8/8/8/8/8/4K3 w - - 0 1";
        break;
      case 2:
        f = "4k3/8/8/8/8/8/8/4K3 w K - 0 1";
        break;
      case 3:
        f = random_text(40);
        break;
      default:
        f = "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1";
        break;
    }
  }
  const bool accept = Board::fen_problem(tokenize(f), false).empty();
  const std::string cmd = "setboard " + f;
  Reply r = command(cmd + "\n", 1);
  if (accept) {
    start_position(Board::from_fen(f, false));
    position_ok = true;
    after_apply = false;
    expect_answers(r, owed_result(), cmd);
  } else {
    position_ok = false;
    expect_answers(r, {"tellusererror Illegal position"}, cmd);
  }
  engine_turn(cmd, r);
  observe();
}

// UNDO takes back one ply, REMOVE two; with too few in the game, nothing
// changes. The engine plays on when the takeback leaves it on move.
void Soak::take_back() {
  const bool undo = chance(60);
  const std::string cmd = undo ? "undo" : "remove";
  const size_t plies = undo ? 1 : 2;
  Reply r = command(cmd + "\n", 1);
  if (history.size() < plies) {
    expect_answers(r, {"Error (command not legal now): " + cmd}, cmd);
  } else {
    board = history[history.size() - plies];
    history.resize(history.size() - plies);
    result_announced = false;
    if (!xboard) waiting = true;
    takebacks++;
    expect_answers(r, owed_result(), cmd);
  }
  engine_turn(cmd, r);
  observe();
}

// A command that arrives while the engine thinks: FORCE, NEW, UNDO and
// RESULT stop it without a move and are then carried out; ? makes it move
// at once.
void Soak::interrupt_search() {
  // A new game without a depth limit and a long fixed time: the engine
  // thinks until told otherwise. The book is off from here on, since a book
  // move would come at once.
  Reply r = command("book off\nnew\nst 30\npost\n", 4);
  start_position(Board::startpos());
  running = true;
  our_color = BLACK;
  position_ok = true;
  after_apply = false;
  expect_answers(r, {}, "new");
  observe();
  Move m;
  const std::string text = legal_move_text(board, m);
  last_sent = "move " + text + "\n";
  engine.send(last_sent);
  commands++;
  user_moves++;
  play(m);
  // Its first thinking line shows that the search runs.
  for (;;) {
    const std::string l = engine.line();
    lines_checked++;
    if (!thinking_form(l)) die("[" + l + "] while the engine begins to think");
    if (!l.empty()) break;
  }
  static const char *const stops[] = {"force", "new", "undo", "result 1/2-1/2 {Stop}", "?"};
  const std::string cmd = one_of(stops);
  r = command(cmd + "\n", 1, true);
  interrupted++;
  if (cmd == "force" || cmd.rfind("result", 0) == 0) {
    running = false;
  } else if (cmd == "new") {
    start_position(Board::startpos());
    our_color = BLACK;
  } else if (cmd == "undo") {
    board = history.back();
    history.pop_back();
    if (!xboard) waiting = true;
    takebacks++;
  }
  expect_answers(r, {}, cmd + " during a search");
  engine_turn(cmd + " during a search", r);
  observe();
  // The search depth limit again.
  r = command("sd " + std::to_string(1 + pick(2)) + "\n", 1);
  expect_answers(r, {}, "sd");
  observe();
}

std::string Soak::random_text(size_t max_len) {
  std::string t;
  size_t n = static_cast<size_t>(pick(static_cast<long>(max_len) + 1));
  for (size_t i = 0; i < n; i++) t += static_cast<char>(32 + pick(95));
  return t;
}

namespace {

// A command and its answer lines, when fixed.
struct Fixed_Answer {
  const char *cmd;
  std::vector<std::string> answer;
  bool checked;
};

}  // namespace

void Soak::random_command() {
  std::string cmd;
  const long r = pick(100);
  if (r < 7) {
    // NEW keeps the time controls and clears the depth limit.
    const bool check = chance(30);
    std::vector<std::string> before;
    if (check) before = dtc();
    Reply reply = command("new\n", 1);
    start_position(Board::startpos());
    running = true;
    our_color = BLACK;
    position_ok = true;
    after_apply = false;
    expect_answers(reply, {}, "new");
    engine_turn("new", reply);
    observe();
    if (check) {
      std::vector<std::string> after = dtc();
      if (after.size() != before.size()) die("dtc changed its form across new");
      for (size_t i = 0; i < after.size(); i++) {
        if (after[i].rfind("fixed_depth", 0) == 0) {
          if (after[i] != "fixed_depth:     -1") die("new kept the depth limit: " + after[i]);
        } else if (after[i].rfind("time_remaining", 0) != 0 &&
                   after[i].rfind("moves_remaining", 0) != 0 && after[i] != before[i]) {
          die("new changed the time controls: " + before[i] + " -> " + after[i]);
        }
      }
    }
    reply = command("sd " + std::to_string(1 + pick(2)) + "\n", 1);
    expect_answers(reply, {}, "sd");
    observe();
    return;
  }
  if (r < 14) {
    Reply reply = command("go\n", 1);
    our_color = board.to_move();
    running = true;
    waiting = false;
    // In a finished game GO tells the result again.
    result_announced = false;
    expect_answers(reply, owed_result(), "go");
    engine_turn("go", reply);
    observe();
    return;
  }
  if (r < 17) {
    Reply reply = command("force\n", 1);
    running = false;
    expect_answers(reply, {}, "force");
    observe();
    return;
  }
  if (r < 20) {
    // PLAYOTHER swaps the sides and leaves force mode.
    Reply reply = command("playother\n", 1);
    our_color = invert(our_color);
    running = true;
    waiting = false;
    expect_answers(reply, owed_result(), "playother");
    engine_turn("playother", reply);
    observe();
    return;
  }
  if (r < 23) {
    // The side to move changes and the en passant square stays, no target
    // for the other side; a change that would leave the side not to move in
    // check is refused and changes nothing.
    const Color side = chance(50) ? WHITE : BLACK;
    Board turned = board;
    turned.set_color(side);
    cmd = side == WHITE ? "white" : "black";
    Reply reply = command(cmd + "\n", 1);
    if (turned.in_check(invert(side))) {
      expect_answers(reply, {"tellusererror Illegal position"}, cmd);
    } else {
      board = turned;
      our_color = invert(side);
      expect_answers(reply, {}, cmd);
    }
    engine_turn(cmd, reply);
    observe();
    return;
  }
  if (r < 28) {
    take_back();
    return;
  }
  if (r < 30) {
    // The unchecked debugging move: a piece of the side to move anywhere.
    std::string t;
    t += static_cast<char>('a' + pick(8));
    t += static_cast<char>('1' + pick(8));
    t += static_cast<char>('a' + pick(8));
    t += static_cast<char>('1' + pick(8));
    const coord from = static_cast<coord>((t[0] - 'a') + 8 * (t[1] - '1'));
    bool ours = position_ok && board.get_color(from) == board.to_move();
    // A king move of castling shape is refused unless castling is available.
    const Move m = board.from_calg(t);
    if (ours && board.castling(m)) {
      Move_Vector moves(board);
      bool available = false;
      for (int i = 0; i < moves.count; i++) available = available || moves.move[i] == m;
      ours = available;
    }
    if (ours) after_apply = true;
    cmd = "apply " + t;
    Reply reply = command(cmd + "\n", 1);
    if (position_ok) running = false;
    expect_answers(
        reply,
        ours ? std::vector<std::string>{} : std::vector<std::string>{"Illegal move: " + t},
        cmd);
    engine_turn(cmd, reply);
    observe(ours);
    return;
  }
  if (r < 38) {
    static const char *const queries[] = {"fen",
                                          "disp",
                                          "eval",
                                          "nnue-eval",
                                          "hash",
                                          "moves",
                                          "dtc",
                                          "help",
                                          "attacks",
                                          "protover 2",
                                          "xboard",
                                          "hint",
                                          "bk",
                                          "computer",
                                          "post",
                                          "nopost",
                                          "random",
                                          "easy",
                                          "hard",
                                          "accepted setboard",
                                          "rejected san",
                                          "name soak",
                                          "rating 2000 1800",
                                          "ics -",
                                          "variant normal",
                                          "pause",
                                          "resume",
                                          "draw",
                                          "edit",
                                          "?",
                                          "exit",
                                          ".",
                                          "result 1-0 {White mates}",
                                          "otim 1000",
                                          "qmark",
                                          "memory 16",
                                          "memory 64",
                                          "memory x"};
    cmd = one_of(queries);
    Reply reply = command(cmd + "\n", 1);
    if (cmd == "xboard") xboard = true;
    if (cmd.rfind("result", 0) == 0) running = false;
    if (cmd == "memory x") expect_answers(reply, {"Error (bad size): x"}, cmd);
    if (cmd == "memory 16" || cmd == "memory 64") expect_answers(reply, {}, cmd);
    if (cmd == "ics -" || cmd == "?" || cmd == "exit" || cmd == "." || cmd == "edit")
      expect_answers(reply, {}, cmd);
    if (cmd == "hint")
      for (const std::string &l : reply.answers) {
        Move ignored;
        if (!parse_legal_move(board, l.substr(6), ignored)) die("hint not legal: " + l);
      }
    engine_turn(cmd, reply);
    observe();
    return;
  }
  if (r < 41) {
    // Analysis until EXIT: the engine searches and never moves; "." asks
    // how far it has come. During the search the status is held back a
    // moment, and the EXIT right behind it takes the question back; once the
    // depth-limited search has ended, it is answered at once.
    Reply reply = command("analyze\n.\nexit\n", 3, true);
    running = false;
    // With no move to analyse, analysis says so (in the native form) and ends.
    if (board.child_count() == 0 && !reply.answers.empty() &&
        reply.answers[0] == (board.in_check(board.to_move()) ? "No legal move: checkmate"
                                                             : "No legal move: stalemate"))
      reply.answers.erase(reply.answers.begin());
    if (reply.answers.size() > 1 ||
        (reply.answers.size() == 1 && reply.answers[0].rfind("stat01: ", 0) != 0))
      die("analysis answered " + std::to_string(reply.answers.size()) + " lines to \".\", first [" +
          reply.answers[0] + "]");
    engine_turn("analyze", reply);
    observe();
    return;
  }
  if (r < 49) {
    static const Fixed_Answer controls[] = {
        {"st 0", {}, true},
        {"st 1", {}, true},
        {"st 0.5", {}, true},
        {"st .25", {}, true},
        {"st x", {"Error (bad time): x"}, true},
        {"st -1", {"Error (bad time): -1"}, true},
        {"sd 1", {}, true},
        {"sd 2", {}, true},
        {"time 500", {}, true},
        {"time 99999999999", {}, true},
        {"level 40 5 0", {}, true},
        {"level 0 2:30 12", {}, true},
        {"level 40 :45 0", {}, true},
        {"level 0 1 0.5", {}, true},
        {"level 40 5", {"Error (missing argument): level"}, true},
        {"level 1", {"Error (missing argument): level"}, true},
        {"level x40 5 0", {"Error (bad moves count): x40"}, true},
        {"level 0 0 0", {}, true},
        {"time -5", {}, true},
        {"level 1 2 3", {}, true}};
    const Fixed_Answer &c = one_of(controls);
    cmd = c.cmd;
    Reply reply = command(cmd + "\n", 1);
    expect_answers(reply, c.answer, cmd);
    observe();
    // Level increments are seconds with fractions, kept in milliseconds.
    static const std::map<std::string, std::string> increments = {{"level 0 2:30 12", "12000"},
                                                                  {"level 0 1 0.5", "500"},
                                                                  {"level 1 2 3", "3000"},
                                                                  {"level 40 5 0", "0"}};
    auto inc = increments.find(cmd);
    if (inc != increments.end()) {
      const std::vector<std::string> shown = dtc();
      if (std::find(shown.begin(), shown.end(), "increment:       " + inc->second) == shown.end())
        die(cmd + " did not set the increment to " + inc->second + " ms");
    }
    // Keep every search short: the depth limit stays at one or two plies.
    reply = command("sd " + std::to_string(1 + pick(2)) + "\n", 1);
    expect_answers(reply, {}, "sd");
    observe();
    return;
  }
  if (r < 56) {
    const std::string four_fields = "Error (EPD record needs four position fields)";
    static const std::vector<std::pair<const char *, std::vector<std::string>>> hostile = {
        {"move", {"Error (missing argument): move"}},
        {"usermove", {"Error (missing argument): usermove"}},
        {"apply", {"Error (missing argument): apply"}},
        {"time", {"Error (missing argument): time"}},
        {"st", {"Error (missing argument): st"}},
        {"sd", {"Error (missing argument): sd"}},
        {"div", {"Error (missing argument): div"}},
        {"perft", {"Error (missing argument): perft"}},
        {"memory", {"Error (missing argument): memory"}},
        {"perft -3", {"Error (depth must be at least 0): -3"}},
        {"div 0", {"Error (depth must be at least 1): 0"}},
        {"div -1", {"Error (depth must be at least 1): -1"}},
        {"bench -1", {"Error (depth must be at least 1): -1"}},
        {"bench x", {"Error (depth must be at least 1): x"}},
        {"bench 0", {"Error (depth must be at least 1): 0"}},
        {"perft 21", {"Error (depth too large): 21"}},
        {"perft 5000", {"Error (depth too large): 5000"}},
        {"div 99999", {"Error (depth too large): 99999"}},
        {"level", {"Error (missing argument): level"}},
        {"epd", {four_fields}},
        {"epd 4k3/8/8 w", {four_fields}},
        {"epd 4k3/8/8/8/8/8/8/4K3 w - - D1", {"Error (missing operand): D1"}},
        {"epd 4k3/8/8/8/8/8/8/4K3 w - - ;D1 5 ;id \"a b\" ;D2 7", {"PASS 5"}},
        {"ping \"a;b c\"", {"pong a;b c"}},
        {"PiNg x", {"pong x"}},
        {"\t  ", {}},
        {";;;", {}},
        {"\"\"", {}},
        {"QUI", {}},
        {"quits", {}},
        {"hel", {}},
        {"dumppawn", {}},
        {"epd 8/8/8/8/8/8/8/4K3 w - - D1 3", {}}};
    const auto &h = hostile[static_cast<size_t>(pick(static_cast<long>(hostile.size())))];
    cmd = h.first;
    Reply reply = command(cmd + "\n", 1);
    std::vector<std::string> expected = h.second;
    const string_vector toks = tokenize(cmd);
    if (cmd == "QUI" || cmd == "quits" || cmd == "hel" || cmd == "dumppawn")
      expected = {unknown(toks[0])};
    if (cmd.rfind("epd 8/", 0) == 0) {
      if (reply.answers.size() != 1 ||
          reply.answers[0].rfind("Error (illegal EPD position: ", 0) != 0)
        die(cmd + " not refused");
    } else {
      expect_answers(reply, expected, cmd);
    }
    engine_turn(cmd, reply);
    observe();
    return;
  }
  if (r < 62) {
    cmd = random_text(chance(10) ? 5000 : 30);
    // A line of any length is read whole. Only lines whose first word is no
    // command are sent: a random argument to a real one could start a search
    // or a perft of any depth.
    static const char *const words[] = {
        "BLACK",   "DISP",        "DTC",      "EVAL",    "FEN",       "FORCE",     "GO",
        "HELP",    "LEVEL",       "MOVE",     "MOVES",   "NEW",       "PLAYOTHER", "PLAYSELF",
        "QUIT",    "SD",          "SETBOARD", "ST",      "TIME",      "UNDO",      "WHITE",
        "APPLY",   "ATTACKS",     "BENCH",    "DIV",     "DUMPPAWNS", "EPD",       "HASH",
        "PERFT",   "TESTHASHING", "ACCEPTED", "ANALYZE", "BK",        "COMPUTER",  "DRAW",
        "EASY",    "EDIT",        "HARD",     "HINT",    "ICS",       "NAME",      "NOPOST",
        "OTIM",    "PAUSE",       "PING",     "POST",    "PROTOVER",  "QMARK",     "RANDOM",
        "RATING",  "REJECTED",    "REMOVE",   "RESULT",  "RESUME",    "USERMOVE",  "VARIANT",
        "XBOARD",  "?",           ".",        "EXIT",    "MEMORY",    "UCI",       "OPTION",
        "THREADS", "CORES"};
    std::vector<std::string> expected;
    {
      const string_vector toks = tokenize(cmd);
      if (toks.empty()) return;
      std::string word = toks[0];
      for (char &c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const char *w : words)
        if (word == w) return;
      // Coordinates on their own are a move.
      if (coordinate_text(toks[0])) return;
      // A word too long to repeat is repeated cut, with its length.
      expected.push_back(unknown(echo(toks[0])));
    }
    Reply reply = command(cmd + "\n", 1);
    expect_answers(reply, expected, "a junk line");
    observe();
    return;
  }
  if (r < 70) {
    const int depth = static_cast<int>(pick(4));
    if (chance(50)) {
      Reply reply = command("perft " + std::to_string(depth) + "\n", 1);
      Board b = board;
      const std::string expected = "moves = " + std::to_string(b.perft(depth));
      if (reply.answers.size() != 3 || reply.answers[1] != expected)
        die("perft " + std::to_string(depth) + " in " + fen);
    } else {
      Reply reply = command("div " + std::to_string(1 + depth % 2) + "\n", 1);
      expect_answers(reply, {}, "div");
    }
    observe();
    return;
  }
  if (r < 76) {
    const Suite_Position &p = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))];
    std::string line = "epd " + p.fen;
    size_t expected_lines = 0;
    for (const auto &c : p.counts)
      if (c.first <= 2) {
        line += " ;D" + std::to_string(c.first) + " " + c.second;
        expected_lines++;
      }
    Reply reply = command(line + "\n", 1);
    if (reply.answers.size() != expected_lines) die("epd answered unexpectedly: " + line);
    for (const std::string &l : reply.answers)
      if (l.rfind("PASS ", 0) != 0) die("epd perft failed: " + line + " -> " + l);
    observe();
    return;
  }
  if (r < 79) {
    // The benchmark searches the position and puts the time controls back.
    const std::vector<std::string> before = dtc();
    Reply reply = command("bench " + std::to_string(1 + pick(2)) + "\n", 1, true);
    std::vector<std::string> expected;
    if (board.child_count() == 0)
      expected.push_back(std::string(xboard ? "# " : "") + "No legal move: " +
                         (board.in_check(board.to_move()) ? "checkmate" : "stalemate"));
    expect_answers(reply, expected, "bench");
    observe();
    if (dtc() != before) die("bench changed the time controls");
    return;
  }
  if (r < 80 && chance(40)) {
    // A best-move test: a search of one second; it leaves the engine stopped
    // and the time controls as they were.
    const Suite_Position &p = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))];
    Board b = Board::from_fen(p.fen, true);
    Move m;
    std::string text = legal_move_text(b, m);
    if (text.empty()) return;
    const std::vector<std::string> before = dtc();
    cmd = "epd " + p.fen + " bm " + b.to_san(m);
    Reply reply = command(cmd + "\n", 1, true);
    running = false;
    if (reply.answers.size() != 2 || reply.answers[0].rfind("Trying ", 0) != 0 ||
        (reply.answers[1].rfind("PASS: ", 0) != 0 && reply.answers[1].rfind("FAIL: ", 0) != 0))
      die(cmd + " answered unexpectedly");
    observe();
    if (dtc() != before) die("epd bm changed the time controls");
    return;
  }
  if (r < 82) {
    interrupt_search();
    return;
  }
  setboard(chance(80));
}

void Soak::end_of_input_runs(int runs) {
  // The end of input lets every line read before it finish by its own
  // limits; only a search without an end of its own stops for it. Each
  // script's limits are kept short and the run may take twice their sum,
  // and a minute besides for starting and loading.
  static const char *const native_words[] = {"go",
                                             "force",
                                             "playother",
                                             "undo",
                                             "?",
                                             "sd 2",
                                             "st 1",
                                             "st 0.2",
                                             "fen",
                                             "post",
                                             "nopost",
                                             "hint",
                                             "new",
                                             "ping 7"};
  struct Uci_Go {
    const char *line;
    double seconds;  // the longest the search may take by its limit, generously
  };
  static const Uci_Go uci_go[] = {{"go infinite", 0},
                                  {"go movetime 300", 0.3},
                                  {"go depth 8", 5},
                                  {"go wtime 3000 btime 3000", 3},
                                  {"go nodes 50000", 5}};
  const std::regex fen_form(R"(^[1-8pnbrqkPNBRQK/]+ [wb] [KQkq-]+ [a-h1-8-]+ \d+ \d+$)");
  for (int run = 0; run < runs; run++) {
    const long kind = pick(3);  // native, xboard, UCI
    std::string script;
    double limits = 0;  // the sum of the limits of the searches sent
    long searches = 0;  // UCI: the bestmoves owed
    if (kind == 2) {
      script = "uci\nposition startpos\n";
      for (long i = 0, n = 1 + pick(3); i < n; i++) {
        const Uci_Go &go = one_of(uci_go);
        script += std::string(go.line) + "\n";
        limits += go.seconds;
        searches++;
        if (chance(30)) script += "isready\n";
        if (i + 1 < n || chance(30)) script += "stop\n";
        if (chance(30)) script += "position startpos moves e2e4\n";
      }
    } else {
      script = kind == 1 ? "xboard\nnew\nst 0.1\n" : "new\nst 0.1\n";
      // A word starts at most one search, of at most a second.
      for (long i = 0, n = pick(6); i < n; i++) {
        script += std::string(one_of(native_words)) + "\n";
        limits += 1;
      }
      // The last line starts a search of a second, or none.
      if (chance(70)) {
        script += "st 1\ngo\n";
        limits += 1;
      }
    }
    // Half the scripts end with force, then the position.
    const bool ends_with_fen = kind != 2 && chance(50);
    if (ends_with_fen) script += "force\nfen\n";
    Engine_Process e;
    if (!e.start(opt.binary)) die("cannot start " + opt.binary);
    last_sent = script;
    if (!e.send(script)) die("the engine ended before it read its script");
    // The input closes at once, or while the engine thinks.
    if (chance(70)) usleep(static_cast<useconds_t>(pick(300000)));
    const Engine_Run r = e.finish(60 + 2 * limits);
    commands++;
    if (!r.fault.empty()) die("end of input: " + r.fault);
    if (r.status != 0) die("end of input: exit status " + std::to_string(r.status));
    const std::vector<std::string> lines = lines_of(r.out);
    lines_checked += static_cast<long>(lines.size());
    if (ends_with_fen && (lines.empty() || !std::regex_search(lines.back(), fen_form)))
      die("end of input: the script ended with force and fen, the output with [" +
          (lines.empty() ? std::string() : lines.back()) + "]");
    if (kind == 2 && static_cast<long>(lines_starting(r.out, "bestmove ").size()) != searches)
      die("end of input: " + std::to_string(searches) + " go, " +
          std::to_string(lines_starting(r.out, "bestmove ").size()) + " bestmove");
    end_of_input_stops++;
  }
}

int Soak::run() {
  engine.start(opt.binary);
  const auto t0 = std::chrono::steady_clock::now();

  // Warm up: one search touches the transposition table, which is allocated
  // untouched at start-up. MEMORY maps the table afresh at once; the size
  // set here is the one the soak comes back to before it measures the end.
  Reply r = command("new\nmemory " + std::to_string(TABLE_MB) + "\nsd 1\n", 3);
  start_position(Board::startpos());
  running = true;
  our_color = BLACK;
  observe();
  Memory at_start_up = memory_of(engine.pid());
  r = command("st 0\nmove e2e4\n", 2, true);
  Move first;
  parse_legal_move(board, "e2e4", first);
  play(first);
  user_moves++;
  engine_turn("move e2e4", r);
  observe();
  const Memory start = memory_of(engine.pid());

  while (step < opt.steps || moves_by_engine < opt.engine_moves) {
    step++;
    if (step > 20 * opt.steps) die("too few engine moves");
    if (chance(45))
      user_move(chance(80));
    else
      random_command();

    // Every so often set the position up afresh: the key the engine kept
    // incrementally must be the one it builds from scratch. An en passant
    // square kept from a change of sides is no part of a FEN.
    if (step % 25 == 0 && !after_apply && position_ok &&
        !(board.flags.en_passant && !board.en_passant_target())) {
      const hash_t kept = engine_hash;
      const std::string f = fen;
      const std::string cmd = "setboard " + f;
      r = command(cmd + "\n", 1);
      start_position(Board::from_fen(f, false));
      expect_answers(r, owed_result(), cmd);
      const bool moved = !r.engine_move.empty();
      engine_turn(cmd, r);
      observe();
      if (!moved && engine_hash != kept)
        die("the incrementally kept hash key differs from a fresh one in " + f);
    }
  }

  if (!opt.brief) {
    // One self-play game to its end at the depth limit in force; it leaves
    // its last position on the board, a finished game.
    r = command("playself\n", 1, true);
    observe(true);
    const std::string last = r.answers.empty() ? std::string() : r.answers.back();
    std::string expected;
    if (board.child_count() == 0)
      expected = board.in_check(board.to_move())
                     ? (board.to_move() == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}")
                     : "1/2-1/2 {Stalemate}";
    else if (board.half_move_clock >= 100)
      expected = "1/2-1/2 {50 move rule}";
    else
      expected = "1/2-1/2 {3-fold repetition}";
    if (last != expected)
      die("self-play ended with [" + last + "] in " + fen + ", expected [" + expected + "]");
    results++;
  }
  if (!opt.brief) {
    // The hash self-test from the start position, at the end of the run.
    r = command("new\nsd 1\ntesthashing\n", 3);
    start_position(Board::startpos());
    running = true;
    our_color = BLACK;
    position_ok = true;
    after_apply = false;
    expect_answers(r, {"5072213"}, "testhashing");
    observe();
  }

  end_of_input_runs(opt.brief ? 12 : 40);

  r = command("memory " + std::to_string(TABLE_MB) + "\n", 1);
  expect_answers(r, {}, "memory");
  const Memory end = memory_of(engine.pid());
  engine.send("quit\n");
  const Engine_Run run = engine.finish();
  if (!run.fault.empty()) die(run.fault);
  const int status = run.status;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Standard error carries only the DIV lines and the ATTACKS maps.
  std::istringstream err(run.err);
  const std::regex div_line(R"([a-h][1-8][a-h][1-8][qrbnQRBN]? \d+)"), map_line(R"(([X.] ){8})");
  std::string l;
  long err_lines = 0;
  while (std::getline(err, l)) {
    err_lines++;
    if (!l.empty() && !std::regex_match(l, div_line) && !std::regex_match(l, map_line))
      die("unexpected line on standard error: " + l);
  }
  if (status != 0) die("exit status " + std::to_string(status));

  // The repetition table holds one node per position of the game; allow a
  // generous 256 bytes each, and 4 MiB for the allocator's slack.
  const long allowance_kb = 4096 + static_cast<long>(longest_game) * 256 / 1024;
  printf(
      "soak: %ld commands (%ld steps), %ld engine moves, %ld user moves, %ld refused moves, "
      "%ld takebacks, %ld searches interrupted, %ld results, %ld runs ended by the end of input, "
      "%ld output lines checked, %ld on standard error, %.1f s\n",
      commands,
      step,
      moves_by_engine,
      user_moves,
      refused_moves,
      takebacks,
      interrupted,
      results,
      end_of_input_stops,
      lines_checked,
      err_lines,
      seconds);
  const std::pair<const char *, Memory> points[] = {
      {"at start-up", at_start_up}, {"after the first search", start}, {"at the end", end}};
  for (const auto &p : points)
    printf(
        "soak: memory %-22s VmRSS %7ld kB, VmHWM %7ld kB; tables %7ld kB resident of %7ld "
        "kB mapped; the rest %6ld kB\n",
        p.first,
        p.second.rss,
        p.second.hwm,
        p.second.tables_rss,
        p.second.tables_mapped,
        p.second.other_rss);
  printf("soak: positions in the longest game: %zu\n", longest_game);
  if (end.tables_mapped != start.tables_mapped)
    die("the large tables' mappings changed size from " + std::to_string(start.tables_mapped) +
        " kB to " + std::to_string(end.tables_mapped) + " kB");
  if (end.other_rss - start.other_rss > allowance_kb)
    die("memory outside the fixed tables grew by " +
        std::to_string(end.other_rss - start.other_rss) + " kB, more than " +
        std::to_string(allowance_kb) + " kB");
  printf("soak: passed\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--brief") {
      o.brief = true;
      o.steps = 1500;
      o.engine_moves = 120;
    } else if (a == "--binary") {
      o.binary = value();
    } else if (a == "--suite") {
      o.suite = value();
    } else if (a == "--steps") {
      o.steps = std::atol(value().c_str());
    } else if (a == "--engine-moves") {
      o.engine_moves = std::atol(value().c_str());
    } else if (a == "--seed") {
      o.seed = static_cast<unsigned>(std::atol(value().c_str()));
    } else {
      fprintf(stderr,
              "usage: %s --binary BRELMOR --suite PERFT_EPD [--brief] [--steps N] "
              "[--engine-moves N] [--seed N]\n",
              argv[0]);
      return 2;
    }
  }
  if (o.binary.empty() || o.suite.empty()) die("--binary and --suite are required");
  signal(SIGPIPE, SIG_IGN);
  Board::precompute_tables();
  return Soak(o).run();
}
