// Soak driver: runs the engine program for thousands of commands and hundreds
// of engine moves in one process, through pipes, the way an interface does.
//
// Every command is followed by "fen", "hash" and a "ping" whose "pong" marks
// the end of the answer, so the driver always knows where the answers to one
// command end. The driver keeps its own account of the session (the position
// from the engine's FEN, whether the engine is running and which side it
// plays, whether the position was accepted, and the positions the engine has
// reached with its moves) and from it predicts when the engine must move and
// when a game ends. After every step it checks that:
//  - the FEN the engine prints is a position the FEN checks accept (or at
//    least a consistent board after the unchecked debugging move);
//  - the engine's hash key stays a function of the position: one position
//    never shows two keys, and setting the position up afresh gives the key
//    the engine had kept incrementally;
//  - every output line has one of the program's known forms;
//  - the engine moves exactly when it should, its moves are legal, and the
//    result lines come exactly when the game ends;
//  - the process does not grow: its resident memory at the end is compared
//    with that after the first search (the repetition table may grow with
//    the positions the engine has reached, nothing else may).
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

#include "board_check.h"
#include "brelmor.h"
#include "engine_run.h"

namespace {

struct Options {
  std::string binary;
  std::string suite;  // EPD file with perft counts
  long steps = 4000;
  long engine_moves = 400;
  unsigned seed = 1;
  bool brief = false;
};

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
      table = name[0] == '\0' && size_kb >= 8 * 1024;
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

const std::vector<std::regex> &known_forms() {
  static const char *const forms[] = {
      // answers to commands
      R"(pong .*)", R"(Illegal move: .*)", R"(tellusererror Illegal position)",
      R"(Error \(missing argument\): .*)", R"(Error \(depth must be at least [01]\): .*)",
      R"(Error \(bad moves count\): .*)", R"(Error \(EPD record needs four position fields\))",
      R"(Error \(missing operand\): .*)", R"(Error \(illegal EPD position: .*\): .*)",
      R"(Unrecognized command: .*)", R"([rnbqkpRNBQKP1-8/]+ [wb] (-|K?Q?k?q?) (-|[a-h][36]) \d+ \d+)",
      R"([wb] (-|K?Q?k?q?) (-|[a-h][36]) \d+ \d+)", R"(([rnbqkpRNBQKP.] ){7}[rnbqkpRNBQKP.])",
      R"(-?\d+)", R"([A-Z]+\.+[A-Z].*)", R"([a-z_]+: +.*)", R"(Computing perft to depth \d+\.\.\.)",
      R"(moves = \d+)", R"(\d+\.\d\d seconds elapsed\.)", R"((PASS|FAIL) \d+)",
      R"(Position .* fails at depth \d\.)", R"(Trying .* bm .*)", R"((PASS|FAIL): .* bm .*)",
      R"(FAIL at depth: \d+)", R"(feature [a-z]+=.*)", R"(tellicsnoalias .*)",
      // SAN lines of MOVES
      R"((O-O(-O)?|[RNBQK]?[a-h]?[1-8]?x?[a-h][1-8](=[RNBQ])?)(\+|#| <illegal>)?)",
      // the engine's turn and its thinking
      R"(move [a-h][1-8][a-h][1-8][RNBQ]?)", R"(1-0 \{White mates\})", R"(0-1 \{Black mates\})",
      R"(1/2-1/2 \{Draw\})", R"(No legal move: (checkmate|stalemate))", R"([wb]:\d+:\d+)",
      R"(Ply +Eval +Time +Nodes +(QNodes +)?Principal Variation)",
      R"( *\d+ +(-?\d+|[+-] *Mate *\d+) +[\d.]+ +\d+( +\d+)? +.*)", R"()", R"(q?pv hist: .*)",
      R"(tt hit rate .*)", R"(null: .*)", R"([\d.e+-]+ knps\.)"};
  static std::vector<std::regex> compiled;
  if (compiled.empty())
    for (const char *f : forms) compiled.emplace_back(f);
  return compiled;
}

bool known(const std::string &line) {
  for (const std::regex &r : known_forms())
    if (std::regex_match(line, r)) return true;
  return false;
}

// --------------------------------------------------------------- the model

// The four position fields of a FEN, without the clocks.
std::string position_key(const std::string &fen) {
  const string_vector toks = tokenize(fen);
  std::string key;
  for (size_t i = 0; i < 4 && i < toks.size(); i++) key += (i ? " " : "") + toks[i];
  return key;
}

Status status_of(const Board &b, const std::map<hash_t, int> &reps) {
  if (b.half_move_clock >= 100) return GAME_DRAW;
  auto r = reps.find(b.hash);
  if (r != reps.end() && r->second >= 3) return GAME_DRAW;
  if (b.child_count() == 0) {
    if (b.in_check(b.to_move())) return b.to_move() == WHITE ? GAME_WIN_BLACK : GAME_WIN_WHITE;
    return GAME_DRAW;
  }
  return GAME_IN_PROGRESS;
}

const char *result_line(Status s) {
  switch (s) {
    case GAME_WIN_WHITE: return "1-0 {White mates}";
    case GAME_WIN_BLACK: return "0-1 {Black mates}";
    case GAME_DRAW: return "1/2-1/2 {Draw}";
    default: return "";
  }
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
      if (toks[i].size() == 2 && toks[i][0] == 'D') p.counts.push_back({toks[i][1] - '0', toks[i + 1]});
    suite.push_back(p);
  }
  if (suite.empty()) die("no positions in " + path);
  return suite;
}

class Soak {
 public:
  explicit Soak(const Options &o) : opt(o), rng(o.seed), suite(read_suite(o.suite)) {}

  int run();

 private:
  Options opt;
  std::mt19937 rng;
  std::vector<Suite_Position> suite;
  Engine engine;

  // The driver's account of the session.
  Board board;
  std::string fen;
  hash_t engine_hash = 0;
  bool running = false, position_ok = true;
  // Set by the unchecked debugging move, and by WHITE or BLACK when they leave
  // the side not to move in check: the position then need not be one the FEN
  // checks accept, only a consistent board. Cleared by NEW and an accepted SETBOARD.
  bool after_apply = false;
  Color our_color = BLACK;
  std::map<hash_t, int> reps;                  // positions the engine reached, by the driver's key
  std::map<std::string, hash_t> engine_keys;   // position -> the engine's hash key
  long commands = 0, moves_by_engine = 0, user_moves = 0, refused_moves = 0;
  long results = 0, lines_checked = 0;
  long step = 0;
  size_t most_reps = 0;

  long pick(long n) { return std::uniform_int_distribution<long>(0, n - 1)(rng); }
  bool chance(int percent) { return pick(100) < percent; }

  // Sends the command lines followed by fen, hash and ping; returns the
  // answer lines before the FEN line, and records position and key.
  std::vector<std::string> exchange(const std::string &lines, long count);
  void observe_position(const std::string &fen_line, const std::string &hash_line);
  void check_lines(const std::vector<std::string> &lines, const std::string &cmd);
  void engine_turn_if_due(const std::string &cmd);
  void check_move_outcome(const std::string &who, const std::string &text, const Board &before,
                          const Move &m, const std::vector<std::string> &out);
  Status status() const { return status_of(board, reps); }
  bool engine_due() const {
    return running && position_ok && board.to_move() == our_color && status() == GAME_IN_PROGRESS;
  }

  // Actions.
  void user_move(bool legal);
  void setboard(bool valid);
  void random_command();
  std::string random_text(size_t max_len);
  std::string legal_move_text(const Board &b, Move &m);
};

std::vector<std::string> Soak::exchange(const std::string &lines, long count) {
  commands += count;
  last_sent = lines + "fen\nhash\n";
  std::vector<std::string> got = engine.exchange(last_sent);
  if (got.size() < 2) die("no fen and hash after: " + lines);
  const std::string hash_line = got.back();
  got.pop_back();
  const std::string fen_line = got.back();
  got.pop_back();
  check_lines(got, lines);
  observe_position(fen_line, hash_line);
  return got;
}

void Soak::check_lines(const std::vector<std::string> &lines, const std::string &cmd) {
  for (const std::string &l : lines) {
    lines_checked++;
    if (!known(l)) die("output line of no known form: [" + l + "] after: " + cmd);
    if (l.rfind("move ", 0) == 0) die("the engine moved unexpectedly (" + l + ") around: " + cmd);
    if (l.rfind("FAIL at depth", 0) == 0) die("hash self-test failure after: " + cmd);
  }
}

void Soak::observe_position(const std::string &fen_line, const std::string &hash_line) {
  const string_vector toks = tokenize(fen_line);
  const std::string problem = Board::fen_problem(toks, false);
  if (!problem.empty() && !after_apply)
    die("the engine's position is refused by the FEN checks (" + problem + "): " + fen_line);
  board = Board::from_fen(toks, false);
  const std::string broken = board_problem(board, after_apply ? AT_MOST_ONE : ONE_KING_EACH);
  if (!broken.empty()) die("the engine's position is inconsistent (" + broken + "): " + fen_line);
  fen = fen_line;
  if (hash_line.empty() || hash_line.find_first_not_of("0123456789") != std::string::npos)
    die("hash answer is not a number: " + hash_line);
  engine_hash = std::strtoull(hash_line.c_str(), nullptr, 10);
  const std::string key = position_key(fen_line);
  auto known_key = engine_keys.find(key);
  if (known_key == engine_keys.end())
    engine_keys[key] = engine_hash;
  else if (known_key->second != engine_hash)
    die("the engine's hash key for " + key + " changed from " + std::to_string(known_key->second) +
        " to " + hash_line);
}

// After a command: if the engine is due to move, wait for its move, check it
// and the result line, and record the position it reached.
void Soak::engine_turn_if_due(const std::string &cmd) {
  if (!engine_due()) return;
  const Board before = board;
  std::string l;
  for (;;) {
    l = engine.line();
    lines_checked++;
    if (!known(l)) die("output line of no known form: [" + l + "] while the engine thinks");
    if (l.rfind("move ", 0) == 0) break;
    if (l.rfind("No legal move", 0) == 0) die("the engine found no move in " + fen);
  }
  const std::string text = l.substr(5);
  Move m;
  if (!Session::parse_legal_move(before, text, m)) die("illegal engine move " + text + " in " + fen);
  moves_by_engine++;
  std::vector<std::string> after = exchange("", 0);
  reps[board.hash]++;
  most_reps = std::max(most_reps, reps.size());
  check_move_outcome("the engine's move, after the command " + cmd + ",", text, before, m, after);
}

// After a move: the result line exactly when the game ended, nothing else,
// and the position the move leads to.
void Soak::check_move_outcome(const std::string &who, const std::string &text,
                              const Board &before, const Move &m,
                              const std::vector<std::string> &out) {
  const Status s = status();
  const std::string expected = s == GAME_IN_PROGRESS ? "" : result_line(s);
  const std::string got = out.empty() ? "" : out.front();
  if (got != expected || out.size() > 1)
    die("after " + who + " " + text + " (" + fen + ") expected [" + expected + "], got [" + got +
        "]");
  if (s != GAME_IN_PROGRESS) {
    running = false;
    results++;
  }
  Board c = before;
  c.apply(m);
  if (position_key(c.to_fen()) != position_key(fen))
    die(who + " " + text + " did not lead to " + fen);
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

void Soak::user_move(bool legal) {
  const char *word = chance(50) ? "move" : "usermove";
  Move m;
  std::string text;
  if (legal) text = legal_move_text(board, m);
  // After a refused position every move is refused, legal or not.
  const bool expect_accept = !text.empty() && position_ok;
  if (text.empty()) {
    static const char *const bad[] = {"e2e5", "a1a1", "e7e8k", "zz", "e2", "E2E4", "e2-e4",
                                      "Nf3", "O-O", "h9h1", "e1g1", "a2a4a", "\x01\x02\x03\x04"};
    text = chance(50) ? bad[pick(sizeof bad / sizeof *bad)] : random_text(6);
  }
  const string_vector toks = tokenize(text);
  if (toks.size() != 1) return;
  // A random text that happens to name a legal move is not a refusal test.
  Move ignored;
  if (!expect_accept && position_ok && Session::parse_legal_move(board, toks[0], ignored)) return;

  const Board before = board;
  std::vector<std::string> out = exchange(std::string(word) + " " + text + "\n", 1);
  if (!expect_accept) {
    if (out.size() != 1 || out[0] != "Illegal move: " + toks[0])
      die(std::string(word) + " " + text + " was not refused in " + before.to_fen());
    if (position_key(fen) != position_key(before.to_fen())) die("a refused move changed the position");
    refused_moves++;
    return;
  }
  user_moves++;
  // The game status is tested after every accepted move, also after a game
  // has ended and the user plays on.
  check_move_outcome("the user's move", text, before, m, out);
  engine_turn_if_due(std::string(word) + " " + text);
}

void Soak::setboard(bool valid) {
  std::string f;
  if (valid) {
    f = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))].fen + " " +
        std::to_string(pick(60)) + " " + std::to_string(1 + pick(80));
  } else {
    f = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))].fen;
    switch (pick(5)) {
      case 0: f[static_cast<size_t>(pick(static_cast<long>(f.size())))] = "xX9/k"[pick(5)]; break;
      case 1: f = "8/8/8/8/8/8/8/4K3 w - - 0 1"; break;
      case 2: f = "4k3/8/8/8/8/8/8/4K3 w K - 0 1"; break;
      case 3: f = random_text(40); break;
      default: f = "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1"; break;
    }
  }
  const bool accept = Board::fen_problem(tokenize(f), false).empty();
  std::vector<std::string> out = exchange("setboard " + f + "\n", 1);
  const std::vector<std::string> expected =
      accept ? std::vector<std::string>{} : std::vector<std::string>{"tellusererror Illegal position"};
  if (out != expected) die("setboard " + f + " answered unexpectedly");
  position_ok = accept;
  if (accept) after_apply = false;
  engine_turn_if_due("setboard " + f);
}

std::string Soak::random_text(size_t max_len) {
  std::string t;
  size_t n = static_cast<size_t>(pick(static_cast<long>(max_len) + 1));
  for (size_t i = 0; i < n; i++) t += static_cast<char>(32 + pick(95));
  return t;
}

void Soak::random_command() {
  std::string cmd;
  const long r = pick(100);
  if (r < 8) {
    exchange("new\nsd " + std::to_string(1 + pick(2)) + "\n", 2);
    running = true;
    our_color = BLACK;
    position_ok = true;
    after_apply = false;
    reps.clear();
    return;
  }
  if (r < 16) {
    const Color to_move = board.to_move();
    exchange("go\n", 1);
    our_color = to_move;
    running = true;
    engine_turn_if_due("go");
    return;
  }
  if (r < 20) {
    exchange("force\n", 1);
    running = false;
    return;
  }
  if (r < 24) {
    exchange("playother\n", 1);
    our_color = invert(our_color);
    engine_turn_if_due("playother");
    return;
  }
  if (r < 27) {
    // The side to move changes and an en passant square goes with it; the
    // side not to move may now stand in check, a position no FEN may set up.
    const Color side = chance(50) ? WHITE : BLACK;
    Board expected = board;
    if (expected.to_move() != side) expected.set_en_passant(0);
    expected.set_color(side);
    if (expected.in_check(invert(side))) after_apply = true;
    cmd = side == WHITE ? "white" : "black";
    exchange(cmd + "\n", 1);
    our_color = invert(side);
    if (position_key(fen) != position_key(expected.to_fen())) die(cmd + " gave " + fen);
    engine_turn_if_due(cmd);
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
    bool ours = board.get_color(from) == board.to_move();
    // A king move of castling shape is refused unless castling is available.
    const Move m = board.from_calg(t);
    if (ours && m.is_castle()) {
      Move_Vector moves(board);
      bool available = false;
      for (int i = 0; i < moves.count; i++) available = available || moves.move[i] == m;
      ours = available;
    }
    if (ours) after_apply = true;
    const std::string before = fen;
    std::vector<std::string> out = exchange("apply " + t + "\n", 1);
    running = false;
    if (ours != out.empty()) die("apply " + t + " answered unexpectedly in " + before);
    return;
  }
  if (r < 40) {
    static const char *const queries[] = {"fen", "disp", "eval", "hash", "moves", "dtc", "help",
                                          "attacks", "protover 2", "xboard", "hint", "bk",
                                          "computer", "post", "nopost", "random", "easy", "hard",
                                          "accepted setboard", "rejected san", "name soak",
                                          "rating 2000 1800", "ics -", "variant normal",
                                          "pause", "resume", "draw", "remove", "edit", "analyze",
                                          "result 1-0 {White mates}", "otim 1000", "qmark"};
    cmd = queries[pick(sizeof queries / sizeof *queries)];
    exchange(cmd + "\n", 1);
    return;
  }
  if (r < 50) {
    static const char *const controls[] = {"st 0", "st 1", "sd 1", "sd 2", "time 500",
                                           "time 99999999999", "level 40 5 0", "level 0 2:30 12",
                                           "level 40 :45 0", "level 40 5", "level x40 5 0",
                                           "level 0 0 0", "time -5", "st -1", "level 1 2 3"};
    cmd = controls[pick(sizeof controls / sizeof *controls)];
    // Keep every search short: the depth limit stays at one or two plies.
    exchange(cmd + "\nsd " + std::to_string(1 + pick(2)) + "\n", 2);
    return;
  }
  if (r < 58) {
    static const char *const hostile[] = {"move", "usermove", "apply", "time", "st", "sd", "div",
                                          "perft", "ping", "perft -3", "div 0", "div -1",
                                          "bench -1", "level", "level 1", "epd",
                                          "epd 4k3/8/8 w",
                                          "epd 4k3/8/8/8/8/8/8/4K3 w - - D1",
                                          "epd 8/8/8/8/8/8/8/4K3 w - - D1 3",
                                          "epd 4k3/8/8/8/8/8/8/4K3 w - - ;D1 5 ;id \"a b\" ;D2 7",
                                          "ping \"a;b c\"", "QUI", "quits", "?", "hel", "PiNg x",
                                          "\t  ", ";;;", "\"\"", "setboard", "dumppawns x"};
    cmd = hostile[pick(sizeof hostile / sizeof *hostile)];
    if (cmd.rfind("dumppawns", 0) == 0) cmd = "dumppawn";  // the real one never returns
    if (cmd == "setboard") {
      exchange("setboard\n", 1);
      position_ok = false;
      return;
    }
    exchange(cmd + "\n", 1);
    return;
  }
  if (r < 64) {
    cmd = random_text(chance(10) ? 5000 : 30);
    // A line longer than 4095 characters is read in pieces, each a line of
    // its own. Only pieces whose first word is no command are sent: a random
    // argument to a real one could start a search or a perft of any depth.
    static const char *const words[] = {
        "BLACK", "DISP", "DTC", "EVAL", "FEN", "FORCE", "GO", "HELP", "LEVEL", "MOVE", "MOVES",
        "NEW", "PLAYOTHER", "PLAYSELF", "QUIT", "SD", "SETBOARD", "ST", "TIME", "WHITE", "APPLY",
        "ATTACKS", "BENCH", "DIV", "DUMPPAWNS", "EPD", "HASH", "PERFT", "TESTHASHING",
        "ACCEPTED", "ANALYZE", "BK", "COMPUTER", "DRAW", "EASY", "EDIT", "HARD", "HINT", "ICS",
        "NAME", "NOPOST", "OTIM", "PAUSE", "PING", "POST", "PROTOVER", "QMARK", "RANDOM",
        "RATING", "REJECTED", "REMOVE", "RESULT", "RESUME", "USERMOVE", "VARIANT", "XBOARD"};
    std::vector<std::string> expected;
    for (size_t p = 0; p < cmd.size(); p += 4095) {
      const string_vector toks = tokenize(cmd.substr(p, 4095));
      if (toks.empty()) continue;
      std::string word = toks[0];
      for (char &c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const char *w : words)
        if (word == w) return;
      expected.push_back("Unrecognized command: " + toks[0]);
    }
    if (exchange(cmd + "\n", 1) != expected) die("junk line not reported as unrecognized: " + cmd);
    return;
  }
  if (r < 72) {
    const int depth = static_cast<int>(pick(4));
    if (chance(50)) {
      std::vector<std::string> out = exchange("perft " + std::to_string(depth) + "\n", 1);
      Board b = board;
      const std::string expected = "moves = " + std::to_string(b.perft(depth));
      if (out.size() != 3 || out[1] != expected) die("perft " + std::to_string(depth) + " in " + fen);
    } else {
      exchange("div " + std::to_string(1 + depth % 2) + "\n", 1);
    }
    return;
  }
  if (r < 78) {
    const Suite_Position &p = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))];
    std::string line = "epd " + p.fen;
    size_t expected_lines = 0;
    for (const auto &c : p.counts)
      if (c.first <= 2) {
        line += " ;D" + std::to_string(c.first) + " " + c.second;
        expected_lines++;
      }
    std::vector<std::string> out = exchange(line + "\n", 1);
    if (out.size() != expected_lines) die("epd answered unexpectedly: " + line);
    for (const std::string &l : out)
      if (l.rfind("PASS ", 0) != 0) die("epd perft failed: " + line + " -> " + l);
    return;
  }
  if (r < 80) {
    exchange("bench " + std::to_string(1 + pick(2)) + "\n", 1);
    return;
  }
  if (r < 81) {
    // A best-move test: it sets the engine's fixed time to one second but
    // the depth limit keeps it short; it leaves the engine stopped.
    const Suite_Position &p = suite[static_cast<size_t>(pick(static_cast<long>(suite.size())))];
    Board b = Board::from_fen(p.fen, true);
    Move m;
    std::string text = legal_move_text(b, m);
    if (text.empty()) return;
    exchange("epd " + p.fen + " bm " + b.to_san(m) + "\n", 1);
    running = false;
    return;
  }
  setboard(chance(80));
}

int Soak::run() {
  engine.start(opt.binary);
  const auto t0 = std::chrono::steady_clock::now();

  // Warm up: one search touches the transposition table, which is allocated
  // untouched at start-up.
  exchange("new\nsd 1\n", 2);
  running = true;
  our_color = BLACK;
  Memory at_start_up = memory_of(engine.pid());
  exchange("st 0\nmove e2e4\n", 2);
  user_moves++;
  engine_turn_if_due("move e2e4");
  const Memory start = memory_of(engine.pid());

  while (step < opt.steps || moves_by_engine < opt.engine_moves) {
    step++;
    if (step > 20 * opt.steps) die("too few engine moves");
    const long r = pick(100);
    if (r < 45)
      user_move(chance(80));
    else
      random_command();

    // Every so often set the position up afresh: the key the engine kept
    // incrementally must be the one it builds from scratch.
    if (step % 25 == 0 && !after_apply && position_ok) {
      const hash_t kept = engine_hash;
      const std::string f = fen;
      exchange("setboard " + f + "\n", 1);
      if (engine_hash != kept) die("the incrementally kept hash key differs from a fresh one in " + f);
      engine_turn_if_due("setboard");
    }
  }

  if (!opt.brief) {
    // One self-play game to its end at the depth limit in force; it records
    // no repetitions, leaves the engine stopped and its last position on the board.
    std::vector<std::string> out = exchange("playself\n", 1);
    running = false;
    position_ok = true;
    after_apply = false;
    const Status s = status();
    if (s == GAME_IN_PROGRESS || out.empty() || out.back() != result_line(s))
      die("self-play ended with [" + (out.empty() ? std::string() : out.back()) + "] in " + fen);
    results++;
  }
  if (!opt.brief) {
    // The hash self-test from the start position, at the end of the run.
    std::vector<std::string> out = exchange("new\nsd 1\ntesthashing\n", 3);
    reps.clear();
    if (out != std::vector<std::string>{"5072213"}) die("testhashing answered unexpectedly");
  }

  const Memory end = memory_of(engine.pid());
  engine.send("quit\n");
  const Engine_Run run = engine.finish();
  if (!run.fault.empty()) die(run.fault);
  const int status = run.status;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Standard error carries only the DIV lines and the ATTACKS maps.
  std::istringstream err(run.err);
  const std::regex div_line(R"([a-h][1-8][a-h][1-8][RNBQ]? \d+)"), map_line(R"(([X.] ){8})");
  std::string l;
  long err_lines = 0;
  while (std::getline(err, l)) {
    err_lines++;
    if (!l.empty() && !std::regex_match(l, div_line) && !std::regex_match(l, map_line))
      die("unexpected line on standard error: " + l);
  }
  if (status != 0) die("exit status " + std::to_string(status));

  // The repetition table holds one node per position the engine reached;
  // allow a generous 256 bytes each, and 4 MiB for the allocator's slack.
  const long allowance_kb = 4096 + static_cast<long>(most_reps) * 256 / 1024;
  printf("soak: %ld commands (%ld steps), %ld engine moves, %ld user moves, %ld refused moves, "
         "%ld results, %ld output lines checked, %ld on standard error, %.1f s\n",
         commands, step, moves_by_engine, user_moves, refused_moves, results, lines_checked,
         err_lines, seconds);
  const std::pair<const char *, Memory> points[] = {
      {"at start-up", at_start_up}, {"after the first search", start}, {"at the end", end}};
  for (const auto &p : points)
    printf("soak: memory %-22s VmRSS %7ld kB, VmHWM %7ld kB; tables %7ld kB resident of %7ld "
           "kB mapped; the rest %6ld kB\n",
           p.first, p.second.rss, p.second.hwm, p.second.tables_rss, p.second.tables_mapped,
           p.second.other_rss);
  printf("soak: positions in the repetition table: at most %zu\n", most_reps);
  if (end.tables_mapped != start.tables_mapped)
    die("the large tables' mappings changed size from " + std::to_string(start.tables_mapped) +
        " kB to " + std::to_string(end.tables_mapped) + " kB");
  if (end.other_rss - start.other_rss > allowance_kb)
    die("memory outside the fixed tables grew by " + std::to_string(end.other_rss - start.other_rss) +
        " kB, more than " + std::to_string(allowance_kb) + " kB");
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
  seed_random();
  Board::precompute_tables();
  return Soak(o).run();
}
