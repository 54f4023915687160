// Syzygy tablebases: the reader against the values another reader gives on
// the test tables, and damaged files refused without harm to the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/util.h"
#include "chess/board.h"
#include "chess/move_text.h"
#include "chess/syzygy.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

namespace fs = std::filesystem;

// The tables and their list of positions (FEN, WDL, DTZ, table) as
// python-chess reads them, from a shared folder beside the source tree.
const std::string TABLES = BRELMOR_SYZYGY_DIR;

struct Row {
  std::string fen;
  int wdl, dtz;
  std::string table;
};

std::vector<Row> read_rows() {
  std::vector<Row> rows;
  std::ifstream in(TABLES + "/positions.tsv");
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row r;
    std::string wdl, dtz;
    if (std::getline(fields, r.fen, '\t') && std::getline(fields, wdl, '\t') &&
        std::getline(fields, dtz, '\t') && std::getline(fields, r.table, '\t')) {
      r.wdl = std::stoi(wdl);
      r.dtz = std::stoi(dtz);
      rows.push_back(r);
    }
  }
  return rows;
}

bool have_tables() {
  return fs::exists(TABLES + "/KQvK.rtbw") && fs::exists(TABLES + "/positions.tsv");
}

std::string with_lines(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += "\n  " + l;
  return s;
}

TEST(Syzygy, EveryListedPositionHasTheListedWdlAndDtz) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  Tablebases tb;
  std::vector<std::string> messages;
  ASSERT_TRUE(tb.init(TABLES, messages)) << with_lines(messages);
  ASSERT_EQ(messages.size(), 1u) << with_lines(messages);
  EXPECT_EQ(messages[0], "Syzygy tables: 45 WDL and 45 DTZ, up to 5 pieces");
  EXPECT_EQ(tb.max_pieces(), 5);

  const std::vector<Row> rows = read_rows();
  ASSERT_EQ(rows.size(), 1820u);
  int wrong = 0, past_fifty = 0;
  for (const Row &r : rows) {
    const Board b = Board::from_fen(r.fen, false);
    int wdl = 99, dtz = 99;
    const bool ok = tb.probe_wdl(b, wdl) && tb.probe_dtz(b, dtz);
    past_fifty += r.wdl == 1 || r.wdl == -1;
    if (!ok || wdl != r.wdl || dtz != r.dtz) {
      if (++wrong <= 10)
        ADD_FAILURE() << r.fen << " (" << r.table << "): listed " << r.wdl << " " << r.dtz
                      << ", read "
                      << (ok ? std::to_string(wdl) + " " + std::to_string(dtz)
                             : std::string("nothing"));
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(past_fifty, 20);  // the rows that need the fifty-move rule's values
}

TEST(Syzygy, PositionsOutsideTheTables) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  Tablebases tb;
  std::vector<std::string> messages;
  int v;
  const Board kqk = Board::from_fen("8/8/8/3k4/8/8/8/KQ6 w - - 0 1", false);
  EXPECT_FALSE(tb.probe_wdl(kqk, v)) << "no tables loaded";
  ASSERT_TRUE(tb.init(TABLES, messages));
  EXPECT_TRUE(tb.probe_wdl(kqk, v));
  EXPECT_EQ(v, 2);
  struct Case {
    const char *fen;
    bool in_tables;
    int wdl;
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/8/K7 w - - 0 1", true, 0},       // the kings alone
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", false, 0},    // castling rights
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", true, 2},     // the same without
      {"4k3/8/8/8/8/8/8/RR1QK3 w - - 0 1", false, 0},  // six pieces
      {"4k3/8/8/8/8/8/8/RBN1K3 w - - 0 1", false, 0},  // a table not there
      {"8/8/8/8/3Pp3/8/8/K6k b - d3 0 1", true, 2},    // en passant
  };
  for (const Case &c : cases) {
    const Board b = Board::from_fen(c.fen, false);
    int wdl = 99, dtz = 99;
    EXPECT_EQ(tb.probe_wdl(b, wdl), c.in_tables) << c.fen;
    EXPECT_EQ(tb.probe_dtz(b, dtz), c.in_tables) << c.fen;
    if (c.in_tables) {
      EXPECT_EQ(wdl, c.wdl) << c.fen;
    }
  }
}

class Syzygy_Files : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
    good_ = make_temp_dir("brelmor-syzygy-good");
    bad_ = make_temp_dir("brelmor-syzygy-bad");
  }
  void TearDown() override {
    if (!good_.empty()) fs::remove_all(good_);
    if (!bad_.empty()) fs::remove_all(bad_);
  }
  static std::string contents(const std::string &file) { return read_file(TABLES + "/" + file); }
  static void write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string good_, bad_;
};

// Each damaged file is refused in one line naming it; the tables beside it,
// in its folder or another, load and read right. (The good tables are those
// their captures lead to: a probe resolves captures first.)
TEST_F(Syzygy_Files, DamagedFilesAreRefusedAndTheRestLoad) {
  const std::vector<std::string> good = {"KRvK", "KRvKR", "KRRvKR"};
  for (const std::string &t : good)
    for (const char *ext : {".rtbw", ".rtbz"})
      fs::copy_file(TABLES + "/" + t + ext, good_ + "/" + t + ext);

  struct Damage {
    const char *file;
    const char *problem;
    std::string bytes;
    bool folder;  // a folder in the file's place
  };
  std::string wrong_magic = contents("KQvK.rtbw");
  wrong_magic[0] ^= 0x01;
  std::string dtz_as_wdl = contents("KRRvK.rtbz");
  dtz_as_wdl.replace(0, 4, contents("KRRvK.rtbw").substr(0, 4));
  std::string bad_pieces = contents("KNvKP.rtbw");
  bad_pieces[6] = static_cast<char>(0xFF);
  const std::string big = contents("KQRvKR.rtbw"), small = contents("KBNvK.rtbw");
  const Damage damage[] = {
      {"KBvK.rtbw", "is empty", "", false},
      {"KBNvK.rtbw", "truncated", small.substr(0, small.size() / 2), false},
      {"KQRvKR.rtbw", "is truncated", big.substr(0, big.size() / 2 / 64 * 64 + 16), false},
      {"KQvK.rtbw", "wrong magic", wrong_magic, false},
      {"KRRvK.rtbz", "wrong magic", dtz_as_wdl, false},
      {"KNvKP.rtbw", "do not match", bad_pieces, false},
      {"KQvKQ.rtbw", "not a regular file", "", true},
      {"KXvK.rtbw", "not a table's", contents("KQvK.rtbw"), false},
  };
  for (const Damage &d : damage) {
    const std::string path = bad_ + "/" + d.file;
    if (d.folder)
      fs::create_directory(path);
    else
      write(path, d.bytes);
  }
  fs::copy_file(TABLES + "/KRRvK.rtbw", bad_ + "/KRRvK.rtbw");  // its DTZ file is the bad one

  Tablebases tb;
  std::vector<std::string> messages;
  const std::string missing = bad_ + "/no-such-folder";
  ASSERT_TRUE(tb.init(good_ + ":" + missing + ":" + bad_, messages));
  for (const Damage &d : damage) {
    int lines = 0;
    for (const std::string &m : messages)
      if (m.find(std::string("/") + d.file + " ") != std::string::npos) {
        lines++;
        EXPECT_NE(m.find(d.problem), std::string::npos) << m;
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
      }
    EXPECT_EQ(lines, 1) << d.file << with_lines(messages);
  }
  int missing_lines = 0;
  for (const std::string &m : messages) missing_lines += m.find(missing) != std::string::npos;
  EXPECT_EQ(missing_lines, 1) << with_lines(messages);
  EXPECT_EQ(messages.size(), std::size(damage) + 2) << with_lines(messages);
  EXPECT_EQ(messages.back(), "Syzygy tables: 4 WDL and 3 DTZ, up to 5 pieces");

  // The good tables read as ever; KRRvK's WDL reads, its DTZ only where
  // the WDL tells it (a draw, a capture deciding); the refused tables not
  // at all.
  int checked = 0, without_dtz = 0;
  const std::vector<std::string> refused = {"KBvK", "KBNvK", "KQRvKR", "KQvK", "KNvKP", "KQvKQ"};
  for (const Row &r : read_rows()) {
    const Board b = Board::from_fen(r.fen, false);
    int wdl = 99, dtz = 99;
    if (std::count(good.begin(), good.end(), r.table)) {
      checked++;
      EXPECT_TRUE(tb.probe_wdl(b, wdl) && tb.probe_dtz(b, dtz)) << r.fen;
      EXPECT_EQ(wdl, r.wdl) << r.fen;
      EXPECT_EQ(dtz, r.dtz) << r.fen;
    } else if (r.table == "KRRvK") {
      EXPECT_TRUE(tb.probe_wdl(b, wdl)) << r.fen;
      EXPECT_EQ(wdl, r.wdl) << r.fen;
      if (tb.probe_dtz(b, dtz))
        EXPECT_EQ(dtz, r.dtz) << r.fen;
      else
        without_dtz++;
    } else if (std::count(refused.begin(), refused.end(), r.table)) {
      EXPECT_FALSE(tb.probe_wdl(b, wdl)) << r.fen;
    }
  }
  EXPECT_EQ(checked, 3 * 40);
  EXPECT_GT(without_dtz, 20);
}

// Noise over the compressed values (the headers left as they were, or
// damaged too) never makes a probe read outside the file: the probes answer,
// right or wrong, or say the position is not in the tables.
TEST_F(Syzygy_Files, NoiseInATableNeverCrashesAProbe) {
  std::vector<Row> rows;
  for (const Row &r : read_rows())
    if (r.table == "KRPvKR" || r.table == "KQBvKQ") rows.push_back(r);
  ASSERT_FALSE(rows.empty());
  std::mt19937 rng(7);
  for (int variant = 0; variant < 6; variant++) {
    fs::remove_all(bad_);
    fs::create_directory(bad_);
    for (const char *t : {"KRPvKR", "KQBvKQ"})
      for (const char *ext : {".rtbw", ".rtbz"}) {
        std::string bytes = contents(std::string(t) + ext);
        // From a point within the headers (variants 0 and 1) or after them.
        const size_t from = variant < 2 ? 5 + rng() % 200 : bytes.size() / 8 * (variant - 1);
        for (size_t i = from; i < bytes.size(); i++)
          if (variant % 2 == 0 || rng() % 16 == 0) bytes[i] = static_cast<char>(rng());
        write(bad_ + "/" + t + ext, bytes);
      }
    Tablebases tb;
    std::vector<std::string> messages;
    tb.init(bad_, messages);
    for (const Row &r : rows) {
      Board b = Board::from_fen(r.fen, false);
      int wdl, dtz;
      if (tb.probe_wdl(b, wdl)) {
        EXPECT_TRUE(wdl >= -2 && wdl <= 2) << wdl;
      }
      tb.probe_dtz(b, dtz);
    }
  }
}

// ---------------------------------------------------------------- protocols

// Positions of the list whose result some move would spoil: a search that
// keeps the result has to choose.
std::vector<Row> rows_with_a_spoiler(const Tablebases &tb, int wanted) {
  std::vector<Row> chosen;
  for (const Row &r : read_rows()) {
    if (r.wdl != 2 && r.wdl != 0) continue;
    const Board b = Board::from_fen(r.fen, false);
    Move_Vector moves(b);
    bool spoiler = false;
    for (int i = 0; i < moves.count && !spoiler; i++) {
      Board c = b;
      int w;
      if (c.apply(moves.move[i]) && tb.probe_wdl(c, w) && -w != r.wdl) spoiler = true;
    }
    if (spoiler) chosen.push_back(r);
    if (static_cast<int>(chosen.size()) == wanted) break;
  }
  return chosen;
}

// The result after the move text of b, from b's side to move.
int result_after(const Tablebases &tb, const Board &b, const std::string &text) {
  Move m;
  if (!parse_legal_move(b, text, m)) return 99;
  Board c = b;
  c.apply(m);
  int w;
  return tb.probe_wdl(c, w) ? -w : 99;
}

TEST(Syzygy_Protocols, UciLoadsTheTablesAndPlaysMovesThatKeepTheResult) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  Tablebases tb;
  std::vector<std::string> messages;
  ASSERT_TRUE(tb.init(TABLES, messages));
  const std::vector<Row> rows = rows_with_a_spoiler(tb, 6);
  ASSERT_EQ(rows.size(), 6u);

  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY) && e.send("uci\n") && e.wait_for_lines("uciok", 1, 30));
  for (const char *option : {"option name SyzygyPath type string default <empty>",
                             "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                             "option name Syzygy50MoveRule type check default true",
                             "option name SyzygyProbeLimit type spin default 7 min 0 max 7"})
    EXPECT_EQ(lines_starting(e.out(), option).size(), 1u) << option;
  // Without tables the thinking output has no tbhits.
  ASSERT_TRUE(e.send("position fen " + rows[0].fen + "\ngo depth 3\n") &&
              e.wait_for_lines("bestmove", 1, 60));
  EXPECT_EQ(e.out().find("tbhits"), std::string::npos);
  const std::string missing = TABLES + "/no-such-folder";
  ASSERT_TRUE(e.send("setoption name SyzygyPath value " + missing + ":" + TABLES + "\nisready\n") &&
              e.wait_for_lines("readyok", 1, 60));
  EXPECT_EQ(lines_starting(e.out(), "info string Syzygy folder " + missing + " ").size(), 1u)
      << e.out();
  EXPECT_EQ(lines_starting(e.out(), "info string Syzygy tables: 45 WDL and 45 DTZ, up to 5 pieces")
                .size(),
            1u)
      << e.out();
  for (size_t i = 0; i < rows.size(); i++) {
    ASSERT_TRUE(e.send("position fen " + rows[i].fen + "\ngo depth 3\n") &&
                e.wait_for_lines("bestmove", i + 2, 60))
        << e.out();
    const std::vector<std::string> best = lines_starting(e.out(), "bestmove ");
    const std::string move = tokenize(best.back())[1];
    EXPECT_EQ(result_after(tb, Board::from_fen(rows[i].fen, false), move), rows[i].wdl)
        << rows[i].fen << ": " << move;
  }
  EXPECT_NE(e.out().find(" tbhits "), std::string::npos);
  // A path of nothing is refused in a line, and the tables are gone.
  ASSERT_TRUE(e.send("setoption name SyzygyPath value <empty>\nsetoption name SyzygyPath value " +
                     missing + "\nisready\n") &&
              e.wait_for_lines("readyok", 2, 60));
  EXPECT_EQ(lines_starting(e.out(), "info string Syzygy folder " + missing + " ").size(), 2u);
  EXPECT_EQ(
      lines_starting(e.out(), "info string Syzygy tables: 0 WDL and 0 DTZ, up to 0 pieces").size(),
      1u)
      << e.out();
  EXPECT_TRUE(e.send("quit\n"));
  EXPECT_EQ(e.finish().status, 0);
}

TEST(Syzygy_Protocols, ARootInTheTablesReportsItsResultAtOnce) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  // The first iteration already says what the tables say; a mate found is
  // still told as a mate.
  const struct {
    const char *fen;
    const char *score;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "score cp 25000 "},     // KRvK: won
      {"8/8/8/4k3/8/8/1q6/R3K3 w - - 0 1", "score cp -25000 "},  // KRvKQ: lost
      {"8/8/8/4k3/8/8/1r6/R3K3 w - - 0 1", "score cp 0 "},       // KRvKR: drawn
      {"6k1/8/6K1/8/8/8/8/R7 w - - 0 1", "score mate 1 "},       // KRvK, mate in one
  };
  for (const auto &c : cases) {
    const Engine_Run r = run_engine("uci\nsetoption name SyzygyPath value " + TABLES +
                                        "\nposition fen " + c.fen + "\ngo depth 1\n",
                                    60);
    const std::vector<std::string> lines = lines_starting(r.out, "info depth 1 ");
    ASSERT_FALSE(lines.empty()) << c.fen << r.out;
    EXPECT_NE(lines.back().find(c.score), std::string::npos) << c.fen << r.out;
  }
}

TEST(Syzygy_Games, AWonEndingIsConvertedInTimeAndADrawnOneHeld) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  Tablebases tb;
  std::vector<std::string> messages;
  ASSERT_TRUE(tb.init(TABLES, messages));
  // The engine plays both sides with the tables, as in a game: the winner
  // mates before the fifty-move rule can end the game, and in a drawn ending
  // neither side ever leaves the draw (a stalemate ends it drawn).
  const struct {
    const char *fen;
    bool won;
    int plies;  // the most the game is played
  } cases[] = {
      {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", true, 200},    // KRvK
      {"8/8/2k5/8/8/8/1r6/3QK3 w - - 0 1", true, 200},  // KQvKR
      {"8/8/8/4k3/8/8/1r6/R3K3 w - - 0 1", false, 60},  // KRvKR
      {"8/8/4k3/8/2p5/8/2K5/8 w - - 0 1", false, 60},   // KvKP, the king in front
  };
  for (const auto &c : cases) {
    Board b = Board::from_fen(c.fen, false);
    int start_wdl;
    ASSERT_TRUE(tb.probe_wdl(b, start_wdl)) << c.fen;
    ASSERT_EQ(start_wdl != 0, c.won) << c.fen;
    Engine_Process e;
    ASSERT_TRUE(e.start(BRELMOR_BINARY) &&
                e.send("uci\nsetoption name SyzygyPath value " + TABLES + "\nisready\n") &&
                e.wait_for_lines("readyok", 1, 60));
    std::string moves;
    bool mated = false;
    for (int ply = 0; ply < c.plies && !mated; ply++) {
      ASSERT_TRUE(e.send("position fen " + std::string(c.fen) +
                         (moves.empty() ? "" : " moves" + moves) + "\ngo depth 3\n") &&
                  e.wait_for_lines("bestmove", static_cast<size_t>(ply) + 1, 60))
          << c.fen << moves;
      const std::string move = tokenize(lines_starting(e.out(), "bestmove ").back()).at(1);
      Move m;
      ASSERT_TRUE(parse_legal_move(b, move, m)) << c.fen << moves << " " << move;
      b.apply(m);
      moves += " " + move;
      if (b.child_count() == 0) {
        // A won ending ends in mate; a drawn one may end in stalemate, a
        // draw like any other.
        mated = b.in_check(b.to_move());
        ASSERT_TRUE(mated || !c.won) << c.fen << ": stalemate after" << moves;
        break;
      }
      ASSERT_LT(b.half_move_clock, 100) << c.fen << ": the fifty-move rule ends it after" << moves;
      int wdl;
      if (!c.won) {
        ASSERT_TRUE(tb.probe_wdl(b, wdl)) << moves;
        EXPECT_EQ(wdl, 0) << c.fen << ": the draw is left after" << moves;
      }
    }
    EXPECT_EQ(mated, c.won) << c.fen << moves;
    EXPECT_TRUE(e.send("quit\n"));
    EXPECT_EQ(e.finish().status, 0);
  }
}

TEST(Syzygy_Protocols, XboardEgtpathLoadsTheTables) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  Tablebases tb;
  std::vector<std::string> messages;
  ASSERT_TRUE(tb.init(TABLES, messages));
  const Row row = rows_with_a_spoiler(tb, 1).at(0);
  const Engine_Run r = run_engine(
      "xboard\nprotover 2\negtpath gaviota /tmp\negtpath syzygy\n"
      "egtpath syzygy " +
      TABLES + "\nforce\nsetboard " + row.fen + "\nsd 3\ngo\nping 1\n");
  const std::vector<std::string> out = lines_of(r.out);
  EXPECT_EQ(lines_starting(r.out, "feature egt=\"syzygy\"").size(), 1u);
  EXPECT_EQ(lines_starting(r.out, "Error (unsupported tablebase type): gaviota").size(), 1u);
  EXPECT_EQ(lines_starting(r.out, "Error (missing argument): egtpath").size(), 1u);
  EXPECT_EQ(lines_starting(r.out, "# Syzygy tables: 45 WDL and 45 DTZ, up to 5 pieces").size(), 1u)
      << r.out;
  const std::vector<std::string> moves = lines_starting(r.out, "move ");
  ASSERT_EQ(moves.size(), 1u) << r.out;
  EXPECT_EQ(result_after(tb, Board::from_fen(row.fen, false), tokenize(moves[0])[1]), row.wdl)
      << row.fen << ": " << moves[0];
}

// A capture into the tables is scored as the win they tell (beyond any
// evaluation), and the probes are counted; SyzygyProbeLimit holds the
// probes to positions of that many pieces or fewer (at 4 the capture's five
// pieces are not probed, positions further down the line may be).
TEST(Syzygy_Protocols, TheSearchProbesAfterACaptureIntoTheTables) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  // Six pieces; Qxd2 leaves KQRvKR, a win.
  const char *fen = "4k2r/8/8/8/8/8/3n4/R2QK3 w - - 0 1";
  const struct {
    const char *limit;  // the SyzygyProbeLimit option, empty for its default
    bool won;           // the capture scored as the tables' win
    bool no_probe;      // no position probed at all
  } cases[] = {{"", true, false}, {"5", true, false}, {"4", false, false}, {"0", false, true}};
  for (const auto &c : cases) {
    const std::string limit =
        *c.limit ? std::string("setoption name SyzygyProbeLimit value ") + c.limit + "\n" : "";
    const Engine_Run r =
        run_engine("uci\nsetoption name SyzygyPath value " + TABLES + "\n" + limit +
                   "position fen " + fen + "\ngo depth 6 searchmoves d1d2\n");
    const std::vector<std::string> info = lines_starting(r.out, "info depth 6 ");
    ASSERT_FALSE(info.empty()) << r.out;
    const string_vector words = tokenize(info.back());
    int score = 0;
    uint64 hits = 0;
    bool hits_told = false;
    for (size_t i = 0; i + 1 < words.size(); i++) {
      if (words[i] == "cp") score = std::stoi(words[i + 1]);
      if (words[i] == "tbhits") {
        hits = std::stoull(words[i + 1]);
        hits_told = true;
      }
    }
    // The tables are loaded whatever the limit: the count is told.
    EXPECT_TRUE(hits_told) << c.limit << ": " << info.back();
    EXPECT_EQ(score > 20000, c.won) << c.limit << ": " << info.back();
    if (c.won) {
      EXPECT_GT(hits, 0u) << c.limit << ": " << info.back();
    }
    if (c.no_probe) {
      EXPECT_EQ(hits, 0u) << c.limit << ": " << info.back();
    }
  }
}

// brelmor tbprobe: a line for each line of input, whatever it holds; what
// was loaded and refused on standard error.
TEST(Syzygy_Protocols, TbprobeAnswersEveryLine) {
  if (!have_tables()) GTEST_SKIP() << "no Syzygy test tables in " << TABLES;
  const std::string missing = TABLES + "/no-such-folder";
  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY, "", false, {"tbprobe", missing + ":" + TABLES}));
  ASSERT_TRUE(
      e.send("8/8/8/3k4/8/8/8/KQ6 w - - 0 1\n"
             "not a position\n"
             "8/8/8/3k4/8/8/8/KQ6 w - -\n"
             "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\n"
             "8/8/8/3k4/8/8/8/K7 b - - 0 1\n"
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"));
  const Engine_Run r = e.finish(60);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2 17\n- -\n2 17\n- -\n0 0\n- -\n");  // counters may be left out
  EXPECT_NE(r.err.find("Syzygy folder " + missing + " is not a folder"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Syzygy tables: 45 WDL and 45 DTZ, up to 5 pieces"), std::string::npos)
      << r.err;
}

}  // namespace
