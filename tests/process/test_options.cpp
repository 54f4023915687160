// The option table: every protocol announces and sets the same options, and
// refuses a bad value in its own form.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine_run.h"
#include "protocol/options.h"

namespace {

TEST(Options, EveryRowIsAnnouncedAndItsDefaultPassesItsOwnChecks) {
  std::string uci = "uci\n", xboard = "xboard\n";
  for (const Engine_Option &o : engine_options()) {
    const std::string value = o.type == Option_Type::BUTTON ? "" : o.default_value;
    uci +=
        std::string("setoption name ") + o.name + (value.empty() ? "" : " value " + value) + "\n";
    xboard += std::string("option ") + o.name + (value.empty() ? "" : "=" + value) + "\n";
  }
  const Engine_Run u = run_engine(uci + "isready\n");
  std::vector<std::string> expected = {"id name Brelmor " BRELMOR_VERSION,
                                       "id author The Brelmor developers"};
  for (const Engine_Option &o : engine_options()) expected.push_back(uci_option_line(o));
  expected.push_back("uciok");
  expected.push_back("readyok");
  // Setting each option to its default is accepted without a word.
  EXPECT_EQ(lines_of(u.out), expected) << u.out;
  const Engine_Run x = run_engine(xboard + "ping 1\n");
  EXPECT_EQ(x.out, "pong 1\n");
}

TEST(Options, ABadValueIsRefusedInTheProtocolsFormAndChangesNothing) {
  struct Case {
    const char *script;
    const char *answer;
  } cases[] = {
      {"uci\nsetoption name Hash value 0\n",
       "info string Hash takes a whole number of MB from 1 to 65536: 0"},
      {"uci\nsetoption name Threads value 257\n",
       "info string Threads takes a whole number from 1 to 256: 257"},
      {"uci\nsetoption name Move Overhead value -5\n",
       "info string Move Overhead takes a whole number of ms from 0 to 5000: -5"},
      {"uci\nsetoption name Ponderous value 1\n", "info string No such option: ponderous"},
      {"memory 0\n", "Error (bad size): 0"},
      {"threads 0\n", "Error (bad thread count): 0"},
      {"cores lots\n", "Error (bad thread count): lots"},
      {"xboard\ncores 300\n", "Error (bad thread count): 300"},
      {"xboard\noption Move Overhead=x\n", "Error (bad time): x"},
      {"xboard\noption Ponderous=1\n", "Error (unknown option): Ponderous"},
      {"memory\n", "Error (missing argument): memory"},
  };
  for (const Case &c : cases) {
    const Engine_Run r = run_engine(std::string(c.script) + "dtc\n");
    std::vector<std::string> lines;
    for (const std::string &l : lines_of(r.out))
      if (l.rfind("id ", 0) != 0 && l.rfind("option ", 0) != 0 && l != "uciok") lines.push_back(l);
    ASSERT_FALSE(lines.empty()) << c.script;
    EXPECT_EQ(lines[0], c.answer) << c.script;
  }
  // The thread count stays as it was after a refusal, and takes a good one.
  const Engine_Run t = run_engine("threads 3\ncores 0\ndtc\noption Threads=2\ndtc\n");
  EXPECT_EQ(lines_starting(t.out, "threads: ").size(), 2u) << t.out;
  EXPECT_EQ(lines_starting(t.out, "threads:         3").size(), 1u) << t.out;
  EXPECT_EQ(lines_starting(t.out, "threads:         2").size(), 1u) << t.out;
}

// The strength limit's range is the same in every protocol: each announces
// it, takes both bounds and refuses a level just outside them, keeping the
// last good one, which the next move is played at.
TEST(Options, TheStrengthLimitsRangeIsTheSameInEveryProtocol) {
  struct Case {
    const char *setup;      // the protocol's greeting and what the move needs
    const char *set_level;  // the command that sets a level, before the level
    const char *play;       // starts a move at the level
    const char *refusal;    // the answer to a level out of range, before the level
    const char *note;       // how the move played at the level begins
    const char *announce;   // the range as the protocol announces it ("" for none)
  } cases[] = {
      {"uci\nsetoption name UCI_LimitStrength value true\n",
       "setoption name UCI_Elo value ",
       "position startpos\ngo depth 1\n",
       "info string UCI_Elo takes a whole number from 1350 to 2400: ",
       "info string Elo ",
       "option name UCI_Elo type spin default 1500 min 1350 max 2400"},
      {"xboard\nprotover 2\noption OwnBook=0\noption UCI_LimitStrength=1\nnew\nsd 1\n",
       "option UCI_Elo=",
       "usermove e2e4\n",
       "Error (bad level): ",
       "# Elo ",
       "feature option=\"UCI_Elo -spin 1500 1350 2400\""},
      {"book off\nlimitstrength on\nsd 1\n", "elo ", "go\n", "Error (bad level): ", "Elo ", ""},
  };
  for (const Case &c : cases) {
    std::string script = c.setup;
    for (const char *level : {"1349", "1350", "2401", "2400"})
      script += std::string(c.set_level) + level + "\n";
    Engine_Process e;
    ASSERT_TRUE(e.start(BRELMOR_BINARY)) << e.fault();
    ASSERT_TRUE(e.send(script + c.play)) << e.fault();
    ASSERT_TRUE(e.wait_for_match(
        std::regex(std::string("^") + c.note + "\\d+: plays .*\\)$"), 60, "the note of the move"))
        << c.setup << e.fault() << e.out();
    EXPECT_EQ(lines_starting(e.out(), c.refusal),
              (std::vector<std::string>{std::string(c.refusal) + "1349",
                                        std::string(c.refusal) + "2401"}))
        << c.setup << e.out();
    const std::vector<std::string> notes = lines_starting(e.out(), c.note);
    ASSERT_EQ(notes.size(), 1u) << e.out();
    EXPECT_EQ(notes[0].rfind(std::string(c.note) + "2400: plays ", 0), 0u) << notes[0];
    if (*c.announce) {
      EXPECT_EQ(lines_starting(e.out(), c.announce).size(), 1u) << e.out();
    }
    e.send("quit\n");
    finish_run(e, 60, script);
  }
}

}  // namespace
