// Every line read is carried out in order: a line that makes it the
// engine's turn starts that turn before the next line is taken, and the
// end of input is a quit behind every line. Whole scripted games are piped
// in, and every line of their output is checked, the same on every run.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_text.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

// The output with the figures that vary from run to run (times, nodes a
// second) blanked.
std::string steady(const std::string &out) {
  static const std::regex time(R"( time \d+)"), nps(R"( nps \d+)");
  return std::regex_replace(std::regex_replace(out, time, " time T"), nps, " nps N");
}

// Runs script three times: the output must be the same each time. The
// scripts turn the book off: its picks differ from run to run.
std::vector<std::string> run_three_times(const std::string &script) {
  std::vector<std::string> first;
  for (int run = 0; run < 3; run++) {
    const Engine_Run r = run_engine(script);
    EXPECT_EQ(r.status, 0) << script;
    const std::vector<std::string> lines = lines_of(steady(r.out));
    if (run == 0)
      first = lines;
    else
      EXPECT_EQ(lines, first) << "run " << run << " of\n" << script;
  }
  return first;
}

// The position after the moves, from the start.
std::string fen_after(const std::vector<std::string> &moves) {
  Board b = Board::startpos();
  for (const std::string &text : moves) {
    Move m;
    if (!parse_legal_move(b, text, m)) return "illegal move " + text;
    b.apply(m);
  }
  return b.to_fen();
}

// The moves of the "move ..." lines, and the kinds of all lines, a letter each.
std::vector<std::string> moves_of(const std::vector<std::string> &lines, const char *prefix) {
  std::vector<std::string> moves;
  for (const std::string &l : lines)
    if (l.rfind(prefix, 0) == 0) moves.push_back(tokenize(l)[1]);
  return moves;
}

TEST(LineOrder, NativeScriptedGameAnswersEveryMoveBeforeTheNextLine) {
  // The user's moves come in one piece; each waits for the engine's reply,
  // and fen for the last one.
  const std::vector<std::string> out =
      run_three_times("book off\nnew\nsd 3\nnopost\ne2e4\nd2d4\ng1f3\nfen\n");
  ASSERT_EQ(out.size(), 4u) << ::testing::PrintToString(out);
  const std::vector<std::string> replies = moves_of(out, "move ");
  ASSERT_EQ(replies.size(), 3u) << ::testing::PrintToString(out);
  EXPECT_EQ(out[3], fen_after({"e2e4", replies[0], "d2d4", replies[1], "g1f3", replies[2]}));
}

TEST(LineOrder, XboardScriptedGameAnswersPingsAfterTheMove) {
  const std::vector<std::string> out = run_three_times(
      "xboard\nprotover 2\noption OwnBook=0\nnew\nsd 3\nnopost\nusermove e2e4\nping 1\n"
      "usermove d2d4\nping 2\n"
      "usermove g1f3\nping 3\n");
  std::string kinds;
  for (const std::string &l : out)
    if (l.rfind("feature ", 0) != 0) kinds += l.rfind("move ", 0) == 0 ? l.substr(0, 4) : l;
  EXPECT_EQ(kinds, "movepong 1movepong 2movepong 3") << ::testing::PrintToString(out);
  const std::vector<std::string> replies = moves_of(out, "move ");
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(fen_after({"e2e4", replies[0], "d2d4", replies[1], "g1f3", replies[2]}).find("illegal"),
            std::string::npos);
}

TEST(LineOrder, UciScriptedGameGivesEveryBestmoveInOrder) {
  const std::vector<std::string> out = run_three_times(
      "uci\nisready\nucinewgame\nposition startpos moves e2e4\ngo depth 2\nisready\n"
      "position startpos moves e2e4 b8c6 d2d4\ngo depth 2\n"
      "position startpos moves e2e4 b8c6 d2d4 d7d5 g1f3\ngo depth 1\n");
  std::string kinds;
  for (const std::string &l : out)
    if (l == "uciok" || l == "readyok" || l.rfind("info depth ", 0) == 0 ||
        l.rfind("bestmove ", 0) == 0)
      kinds += l[0];
    else
      EXPECT_TRUE(l.rfind("id ", 0) == 0 || l.rfind("option ", 0) == 0) << l;
  // The second isready is answered while the first search runs.
  EXPECT_TRUE(std::regex_match(kinds, std::regex("ur(i*ri*b)(i+b)(i+b)"))) << kinds;
  const std::vector<std::string> best = moves_of(out, "bestmove ");
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(fen_after({"e2e4", best[0]}).find("illegal"), std::string::npos);
  EXPECT_EQ(fen_after({"e2e4", "b8c6", "d2d4", best[1]}).find("illegal"), std::string::npos);
  EXPECT_EQ(fen_after({"e2e4", "b8c6", "d2d4", "d7d5", "g1f3", best[2]}).find("illegal"),
            std::string::npos);
}

TEST(EndOfInput, ASearchEndsByItsOwnLimitAndOnlyAnEndlessOneStops) {
  // The end of input waits for what was read before it: a search with a
  // limit ends by that limit and gives its move. A search with no end of its
  // own, and any search followed by QUIT, stops at once with its move; each
  // of those would run for a minute or for ever, against a limit of half that.
  struct Case {
    const char *script;
    const char *answer;
    const char *deepest;  // the thinking line of the last depth, or ""
  } cases[] = {
      {"book off\nnew\nst 1\ne2e4\n", "move ", ""},
      {"xboard\nbook off\nnew\nst 1\nusermove e2e4\n", "move ", ""},
      {"uci\nposition startpos\ngo depth 12\n", "bestmove ", "info depth 12 "},
      {"uci\nposition startpos\ngo nodes 20000\n", "bestmove ", ""},
      {"new\nst 60\ne2e4\nquit\nfen\n", "move ", ""},
      {"uci\nposition startpos\ngo movetime 60000\nquit\ngo depth 1\n", "bestmove ", ""},
      {"uci\nposition startpos\ngo infinite\n", "bestmove ", ""},
      {"uci\nposition startpos\ngo ponder wtime 60000 btime 60000\n", "bestmove ", ""},
      {"uci\nposition startpos\ngo infinite\nisready\nposition startpos moves e2e4\n",
       "bestmove ",
       ""},
      {"xboard\nnew\nforce\nanalyze\n", "", ""},
  };
  for (const Case &c : cases) {
    const Engine_Run r = run_engine(c.script, 30);
    EXPECT_EQ(r.status, 0) << c.script << r.fault;
    if (*c.answer) {
      EXPECT_EQ(lines_starting(r.out, c.answer).size(), 1u) << c.script << r.out;
    }
    if (*c.deepest) {
      EXPECT_EQ(lines_starting(r.out, c.deepest).empty(), false) << c.script << r.out;
    }
    // Nothing after quit is carried out.
    EXPECT_EQ(r.out.find("rnbqkbnr/"), std::string::npos) << c.script << r.out;
  }
}

TEST(EndOfInput, AMoveTimeIsSpentInFull) {
  // The search runs its 1.5 s by the clock, however loaded the machine; only
  // the lower bound is looked at.
  const Engine_Process::Clock::time_point t0 = Engine_Process::Clock::now();
  const Engine_Run r = run_engine("uci\nposition startpos\ngo movetime 1500\n", 60);
  const double spent = std::chrono::duration<double>(Engine_Process::Clock::now() - t0).count();
  EXPECT_EQ(r.status, 0) << r.fault;
  EXPECT_GE(spent, 1.4) << r.out;
  EXPECT_EQ(lines_starting(r.out, "bestmove ").size(), 1u) << r.out;
}

TEST(EndOfInput, RandomScriptsEndingWithForceAndFenPrintTheFinalPosition) {
  const char *words[] = {"new",
                         "go",
                         "force",
                         "e2e4",
                         "d2d4",
                         "e7e5",
                         "g8f6",
                         "b1c3",
                         "undo",
                         "remove",
                         "?",
                         "sd 2",
                         "st 0.05",
                         "level 0 0:01 0",
                         "time 30",
                         "playother",
                         "white",
                         "black",
                         "fen",
                         "nopost",
                         "post",
                         "hint",
                         "moves",
                         "ping 5",
                         "xboard",
                         "dtc",
                         "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
                         "analyze",
                         "exit",
                         "."};
  const std::regex fen_line(R"(^[1-8pnbrqkPNBRQK/]+ [wb] [KQkq-]+ [a-h1-8-]+ \d+ \d+$)");
  std::mt19937 random(2512);
  for (int script = 0; script < 24; script++) {
    std::string text = "sd 3\n";
    const int length = 4 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; i++) text += std::string(words[random() % std::size(words)]) + "\n";
    text += "force\nfen\n";
    const Engine_Run r = run_engine(text, 60);
    EXPECT_EQ(r.status, 0) << text;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty()) << text;
    EXPECT_TRUE(std::regex_search(lines.back(), fen_line)) << text << r.out;
  }
}

TEST(LineOrder, MoveNowBetweenTheMoveAndTheSearchAppliesToThatSearch) {
  // The user's move and ? come in one piece: the engine moves at once
  // instead of after the minute it was given.
  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY));
  ASSERT_TRUE(e.send("xboard\nnew\nst 60\nusermove e2e4\n?\n"));
  EXPECT_TRUE(e.wait_for_lines("move ", 1, 20)) << e.out();
  const Engine_Run r = e.finish();
  EXPECT_EQ(lines_starting(r.out, "move ").size(), 1u) << r.out;
}

TEST(LineOrder, SettingsSentDuringAnAnalysisTakeEffectAndStay) {
  // The settings come once the analysis runs (it has printed a line).
  const Engine_Run r = run_engine_steps(
      {{"xboard\nanalyze\n"}, {"level 40 5 0\nst 7\nsd 9\n", 0, "^[0-9]+ "}, {"exit\ndtc\n"}});
  std::vector<std::string> settings;
  for (const std::string &l : lines_of(r.out))
    if (l.find(": ") != std::string::npos) settings.push_back(l);
  EXPECT_EQ(settings,
            (std::vector<std::string>{"mode:            EXACT",
                                      "moves_ptc:       -1",
                                      "time_ptc:        -1",
                                      "increment:       -1",
                                      "fixed_time:      7000",
                                      "fixed_depth:     9",
                                      "time_remaining:  -1",
                                      "moves_remaining: -1",
                                      "threads:         1"}))
      << r.out;
}

TEST(LineOrder, ATakebackAtTheTerminalWaitsForTheUsersMoveOrGo) {
  // The engine's reply is taken back: it does not play it again, but
  // answers the user's next move, or goes on at go. Without the book, whose
  // moves would have lines of their own.
  const Engine_Run r = run_engine_steps({{"book off\nnew\nsd 2\nnopost\ne2e4\n"},
                                         {"undo\nfen\n", 1},
                                         {"undo\nfen\nd2d4\n"},
                                         {"remove\nfen\ngo\n", 2},
                                         {"fen\n", 3}});
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0].rfind("move ", 0), 0u) << r.out;
  EXPECT_EQ(lines[1], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(lines[2], fen_after({}));
  EXPECT_EQ(lines[3].rfind("move ", 0), 0u) << r.out;
  EXPECT_EQ(lines[4], fen_after({}));
  // After go the engine plays the side to move: white, from the start.
  ASSERT_EQ(lines[5].rfind("move ", 0), 0u) << r.out;
  EXPECT_EQ(lines[6], fen_after({lines[5].substr(5)})) << r.out;
}

}  // namespace
