// Faults users met in the clients, each kept with the answer it gets now.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/util.h"
#include "chess/move.h"
#include "engine_run.h"
#include "protocol/input.h"

namespace {

TEST(LongDiagnostics, RunToTheirEndWhenPipedAndStopOnAQuitTyped) {
  // A script's diagnostics complete: the end of input, or a QUIT after
  // them, waits for what was read before it.
  const std::string startpos = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
  struct Case {
    std::string script;
    std::vector<std::string> said;  // lines of the output, each once
    size_t lines_of_moves;          // divide's lines "e2e4 20" and the like; 0 when not asked
  } cases[] = {
      {"perft 6\n", {"moves = 119060324"}, 0},
      {"perft 6\nquit\n", {"moves = 119060324"}, 0},
      {"div 1\n", {}, 20},
      {"div 3\nquit\n", {}, 20},
      {"epd " + startpos +
           " D4 197281\nepd r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w "
           "KQkq - D3 97862\n",
       {"PASS 197281", "PASS 97862"},
       0},
  };
  for (const Case &c : cases) {
    const Engine_Run r = run_engine(c.script, 120);
    EXPECT_EQ(r.status, 0) << c.script << r.fault;
    for (const std::string &line : c.said)
      EXPECT_EQ(lines_starting(r.out, line).size(), 1u) << c.script << r.out;
    EXPECT_EQ(r.out.find("stopped by quit"), std::string::npos) << c.script << r.out;
    if (c.lines_of_moves) {
      size_t moves = 0;
      // Divide writes its counts on standard error.
      for (const std::string &l : lines_of(r.err)) {
        const string_vector t = tokenize(l);
        if (t.size() == 2 && t[0].size() == 4 && all_digits(t[1])) moves++;
      }
      EXPECT_EQ(moves, c.lines_of_moves) << c.script << r.out;
    }
  }
  // A bench searches to the depth asked.
  const Engine_Run bench = run_engine("bench 8\n", 300);
  EXPECT_EQ(bench.status, 0) << bench.fault;
  bool deepest = false;
  for (const std::string &l : lines_of(bench.out))
    deepest |= tokenize(l).size() > 4 && tokenize(l)[0] == "8";
  EXPECT_TRUE(deepest) << bench.out;

  // A short one runs to its end and the lines after it run.
  const Engine_Run r = run_engine("perft 3\nfen\n");
  EXPECT_EQ(lines_starting(r.out, "moves = 8902").size(), 1u) << r.out;
  EXPECT_EQ(lines_of(r.out).back(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(SideToMove, WhiteOrBlackThatLeavesTheOtherSideInCheckIsRefused) {
  struct Case {
    const char *fen;
    const char *command;
    bool refused;
  } cases[] = {
      {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "black", true},   // white's king in check
      {"4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1", "white", true},   // black's king in check
      {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "white", false},  // already to move
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "black", false},
  };
  for (const Case &c : cases) {
    const Engine_Run r =
        run_engine(std::string("setboard ") + c.fen + "\n" + c.command + "\nfen\nmoves\n");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0] == "tellusererror Illegal position", c.refused) << c.fen << r.out;
    const std::string fen = c.refused ? lines[1] : lines[0];
    if (c.refused) {
      EXPECT_EQ(fen, c.fen);
    }
    // No move list holds a capture of a king.
    for (const std::string &l : lines) EXPECT_EQ(l.find("xK"), std::string::npos) << l;
    for (const std::string &l : lines) EXPECT_EQ(l.find("xk"), std::string::npos) << l;
  }
}

TEST(Xboard, ANegativeClockIsAClockWithNoTime) {
  const Engine_Run r = run_engine("xboard\ntime -5\ndtc\ntime 0\ndtc\n");
  EXPECT_EQ(lines_starting(r.out, "time_remaining:  0").size(), 2u) << r.out;
}

TEST(Xboard, NodesASecondStandForTheTime) {
  // python-chess's node limit: nps 1, then st with the nodes. Fifty minutes
  // by the wall clock; 3000 nodes at one a second.
  const Engine_Run r = run_engine(
      "xboard\nprotover 2\noption OwnBook=0\nnew\nnps 1\nst 3000\npost\nusermove e2e4\nping 1\n",
      60);
  EXPECT_EQ(lines_starting(r.out, "move ").size(), 1u) << r.out;
  unsigned long long most = 0;
  for (const std::string &l : lines_of(r.out)) {
    const string_vector t = tokenize(l);
    if (t.size() >= 5 && all_digits(t[0])) most = std::max(most, std::stoull(t[3]));
  }
  EXPECT_GT(most, 0u) << r.out;
  // The limit is looked at every few nodes: a little more may be searched.
  EXPECT_LE(most, 4000u) << r.out;
}

TEST(Analysis, MateAndStalemateAreAnsweredWithADepthZeroLine) {
  struct Case {
    const char *fen;
    const char *line;
  } cases[] = {
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "0 -100000 0 0"},
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "0 0 0 0"},
  };
  for (const Case &c : cases) {
    const Engine_Run r =
        run_engine(std::string("xboard\nsetboard ") + c.fen + "\nanalyze\n.\nping 1\nexit\n");
    // No status line of zeros: the position has no moves to tell of.
    EXPECT_EQ(r.out, std::string(c.line) + "\npong 1\n") << c.fen;
  }
}

TEST(Analysis, UciSearchOfMateOrStalemateTellsItsScore) {
  const Engine_Run r = run_engine(
      "uci\nposition fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo depth 3\n"
      "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1\ngo infinite\nstop\n");
  EXPECT_EQ(lines_starting(r.out, "info depth 0 score mate 0").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "info depth 0 score cp 0").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "bestmove 0000").size(), 2u) << r.out;
}

TEST(Analysis, TheStatusBeforeTheFirstSearchTellsNothingOfTheLastOne) {
  const Engine_Run r =
      // The book is off: the engine's move must come from a search.
      run_engine(
          "xboard\noption OwnBook=0\nnew\nsd 4\nnopost\nusermove e2e4\nping 1\nanalyze\n.\nping 2\n"
          "exit\n");
  EXPECT_EQ(lines_starting(r.out, "stat01: ").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "stat01: 0 0 0 20 20").size(), 1u) << r.out;
}

TEST(Analysis, TheStatusTellsWhereTheRunningSearchStands) {
  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY));
  ASSERT_TRUE(e.send("xboard\nprotover 2\nnew\nforce\npost\nanalyze\n"));
  // The status after a depth's line, first with every move searched, then
  // with two left out.
  struct Case {
    const char *sent;
    int moves;
  } cases[] = {{"", 20}, {"exclude a2a3\nexclude h2h3\n", 18}};
  // The whole lines that begin with prefix, once `count` have come.
  auto whole_lines = [&](const std::string &prefix, size_t count) {
    std::vector<std::string> found;
    e.wait_until(
        [&] {
          found = lines_starting(e.out().substr(0, e.out().rfind('\n') + 1), prefix);
          return found.size() >= count;
        },
        60,
        prefix);
    return found;
  };
  size_t depth_lines = 0;
  for (const Case &c : cases) {
    ASSERT_TRUE(e.send(c.sent));
    const std::vector<std::string> depth = whole_lines("8 ", ++depth_lines);
    ASSERT_EQ(depth.size(), depth_lines) << e.out();
    const string_vector eighth = tokenize(depth.back());
    ASSERT_GE(eighth.size(), 4u) << e.out();
    ASSERT_TRUE(e.send(".\n"));
    const std::vector<std::string> status = whole_lines("stat01: ", depth_lines);
    ASSERT_EQ(status.size(), depth_lines) << e.out();
    const string_vector t = tokenize(status.back());
    ASSERT_EQ(t.size(), 6u) << e.out();
    EXPECT_GE(std::stoull(t[2]), std::stoull(eighth[3])) << e.out();
    EXPECT_GE(std::stoi(t[3]), 8) << e.out();
    EXPECT_LE(std::stoi(t[4]), c.moves) << e.out();
    EXPECT_EQ(std::stoi(t[5]), c.moves) << e.out();
  }
  ASSERT_TRUE(e.send("exit\n"));
  EXPECT_EQ(e.finish().status, 0);
}

TEST(Analysis, MovesTakenBackInAfterAllWereExcludedAreAnalysedAgain) {
  struct Case {
    const char *back;   // the moves taken back in
    const char *first;  // the first move of every line then, when one move is left
    int moves;
  } cases[] = {
      {"include e2e4\n", "e4", 1},
      {"include all\n", "", 20},
      {"include g1f3\ninclude e2e4\n", "", 2},
  };
  for (const Case &c : cases) {
    Engine_Process e;
    ASSERT_TRUE(e.start(BRELMOR_BINARY));
    ASSERT_TRUE(e.send("xboard\nprotover 2\nnew\nforce\npost\nanalyze\n") &&
                e.wait_for_lines("5 ", 1, 60))
        << e.out();
    ASSERT_TRUE(e.send("exclude all\n") &&
                e.wait_for_lines("# Every move is excluded: nothing to analyse", 1, 60))
        << e.out();
    const size_t quiet_from = e.out().size();
    // The analysis goes on with the moves back, and the status tells of it.
    auto depth_six_whole = [&] {
      const size_t at = e.out().find("\n6 ", quiet_from);
      return at != std::string::npos && e.out().find('\n', at + 1) != std::string::npos;
    };
    ASSERT_TRUE(e.send(c.back) && e.wait_until(depth_six_whole, 60, "a depth-6 line"))
        << c.back << e.out();
    ASSERT_TRUE(e.send(".\n") && e.wait_for_lines("stat01: ", 1, 60)) << c.back << e.out();
    ASSERT_TRUE(e.send("exit\n"));
    const Engine_Run r = e.finish();
    const std::vector<std::string> status = lines_starting(r.out, "stat01: ");
    ASSERT_EQ(status.size(), 1u) << r.out;
    const string_vector t = tokenize(status[0]);
    ASSERT_EQ(t.size(), 6u) << r.out;
    EXPECT_GT(std::stoull(t[2]), 0u) << r.out;
    EXPECT_GE(std::stoi(t[3]), 6) << r.out;
    EXPECT_EQ(std::stoi(t[5]), c.moves) << r.out;
    if (*c.first) {
      for (const std::string &l : lines_of(r.out.substr(quiet_from))) {
        const string_vector w = tokenize(l);
        if (w.size() > 4 && all_digits(w[0])) {
          EXPECT_EQ(w[4], c.first) << l;
        }
      }
    }
  }
}

TEST(Memory, ATableOrThreadsThatCannotBeHadAreRefusedAndPlayGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers reserve more address space than any limit here leaves.
  GTEST_SKIP() << "an address-space limit and a sanitizer do not go together";
#endif
  // Under a limit of the address space, as a small machine or a container has.
  struct Case {
    const char *limit_kb;
    const char *script;
    const char *said;
  } cases[] = {
      {"1500000",
       "memory 65536\nnew\nsd 2\nnopost\ne2e4\nfen\n",
       "Cannot allocate a hash table of 65536 MB; the table keeps its size"},
      {"1500000",
       "uci\nsetoption name Hash value 65536\nposition startpos\ngo depth 2\nisready\n",
       "info string Cannot allocate a hash table of 65536 MB; the table keeps its size"},
      {"400000", "memory 1\ncores 8\nnew\nsd 3\nnopost\ne2e4\nfen\n", ""},
      {"400000",
       "memory 1\ncores 3\ncores 200\ndtc\nnew\nsd 3\nnopost\ne2e4\nfen\n",
       "Cannot start 200 threads; the search keeps 3"},
  };
  for (const Case &c : cases) {
    Engine_Process e;
    ASSERT_TRUE(e.start(
        "/bin/sh",
        "",
        false,
        {"-c", std::string("ulimit -v ") + c.limit_kb + " && exec \"$0\"", BRELMOR_BINARY}));
    ASSERT_TRUE(e.send(c.script));
    const Engine_Run r = finish_run(e, 60, c.script);
    EXPECT_EQ(r.status, 0) << c.script << r.out << r.err;
    if (*c.said) {
      EXPECT_EQ(lines_starting(r.out, c.said).size(), 1u) << c.script << r.out;
    }
    // The game went on: the engine moved.
    EXPECT_EQ(lines_starting(r.out, "move ").size() + lines_starting(r.out, "bestmove ").size(), 1u)
        << c.script << r.out;
  }
}

// The address space of the process's mappings of 64 MB or more (its hash
// tables; stacks, the program and the network are smaller), in MB.
unsigned long long large_mappings_mb(pid_t pid) {
  unsigned long long total_kb = 0;
  for (const std::string &l : lines_of(read_file("/proc/" + std::to_string(pid) + "/smaps"))) {
    const string_vector t = tokenize(l);
    if (t.size() == 3 && t[0] == "Size:" && std::stoull(t[1]) >= 65536)
      total_kb += std::stoull(t[1]);
  }
  return total_kb / 1024;
}

TEST(Memory, OnlyTheTableOfTheSearchInUseIsHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own mappings are larger than the tables";
#endif
  // Whatever the order of Hash and the search's choice, one table of 512 MB
  // is mapped after a search.
  const std::string search = "new\nsd 4\nnopost\nusermove e2e4\n";
  const char *settings[] = {
      "memory 512\n",
      "option Classic Search=1\nmemory 512\n",
      "memory 512\noption Classic Search=1\n",
      "option Classic Search=1\nmemory 512\noption Classic Search=0\n",
      "memory 512\noption Classic Search=1\noption Classic Search=0\n",
  };
  for (const char *setting : settings) {
    Engine_Process e;
    ASSERT_TRUE(e.start(BRELMOR_BINARY));
    ASSERT_TRUE(e.send(std::string("xboard\nprotover 2\noption OwnBook=0\n") + setting + search) &&
                e.wait_for_lines("move ", 1, 60) && e.sync())
        << setting << e.out();
    const unsigned long long mb = large_mappings_mb(e.pid());
    EXPECT_GE(mb, 512u) << setting;
    EXPECT_LT(mb, 600u) << setting;
    EXPECT_EQ(e.finish().status, 0) << setting;
  }
}

TEST(Moves, EveryByteOfAMoveIsSet) {
  // The table stores a move whole: garbage under it must not show.
  alignas(Move) unsigned char a[sizeof(Move)], b[sizeof(Move)];
  std::memset(a, 0xAA, sizeof a);
  std::memset(b, 0x55, sizeof b);
  new (a) Move(12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, false);
  new (b) Move(12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, false);
  EXPECT_EQ(std::memcmp(a, b, sizeof(Move)), 0);
}

TEST(Xboard, OnlyHardTurnsPonderingOnAndAQuestionMarkWhileIdleIsIgnored) {
  struct Case {
    const char *commands;
    bool ponders;
  } cases[] = {
      {"hard\n", true},
      {"?\n", false},
      {"hard\n?\n", true},
      {"hard\neasy\n?\n", false},
  };
  for (const Case &c : cases) {
    Engine_Process e;
    ASSERT_TRUE(e.start(BRELMOR_BINARY));
    ASSERT_TRUE(e.send(std::string("xboard\nprotover 2\noption OwnBook=0\nnew\n") + c.commands +
                       "sd 3\npost\nusermove e2e4\n") &&
                e.wait_for_lines("move ", 1, 60))
        << c.commands << e.out();
    if (c.ponders) {
      // The pondering search after the move prints its depths again and
      // waits at its limit for the opponent's move.
      EXPECT_TRUE(e.wait_for_lines("3 ", 2, 60)) << c.commands << e.out();
    } else {
      // Nothing is thought after the move.
      ASSERT_TRUE(e.sync()) << c.commands << e.out();
      const std::string after = e.out().substr(e.out().find("\nmove "));
      for (const std::string &l : lines_of(after))
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(l[0]))) << c.commands << e.out();
    }
    EXPECT_EQ(e.finish().status, 0) << c.commands;
  }
}

TEST(Errors, ALongLineIsEchoedCutAndPlayGoesOn) {
  const std::string word(1 << 20, 'x');
  const std::string cut = "... (cut: 1048576 characters)";
  struct Case {
    std::string script;
    std::string said;  // the start of the error line
  } cases[] = {
      {"xboard\n" + word + "\nping 1\n", "Error (unknown command): "},
      {"xboard\nnew\nforce\nusermove " + word + "\nping 1\n", "Illegal move: "},
      {word + "\nping 1\n", "Unrecognized command: "},
      {"uci\n" + word + "\nisready\n", "info string Unknown command: "},
  };
  for (const Case &c : cases) {
    const Engine_Run r = run_engine(c.script);
    const std::vector<std::string> said = lines_starting(r.out, c.said);
    ASSERT_EQ(said.size(), 1u) << c.said;
    EXPECT_EQ(said[0], c.said + std::string(ECHO_LIMIT, 'x') + cut);
    for (const std::string &l : lines_of(r.out)) EXPECT_LT(l.size(), 1000u) << c.said;
    EXPECT_EQ(lines_starting(r.out, "pong 1").size() + lines_starting(r.out, "readyok").size(), 1u)
        << c.said;
  }
}

TEST(Uci, TheRateOfASearchOfNoMeasuredTimeIsZero) {
  // A shallow search takes under a millisecond: its rate is no count of
  // nodes. Each line's rate is its nodes over its time.
  for (const char *classic : {"false", "true"}) {
    const Engine_Run r = run_engine(std::string("uci\nsetoption name Classic Search value ") +
                                    classic + "\nposition startpos\ngo depth 3\nisready\n");
    size_t lines = 0;
    for (const std::string &l : lines_starting(r.out, "info depth ")) {
      const string_vector t = tokenize(l);
      auto value = [&](const std::string &name) {
        const auto at = std::find(t.begin(), t.end(), name);
        return at != t.end() && at + 1 != t.end() ? std::stoull(*(at + 1)) : ~0ULL;
      };
      const unsigned long long nodes = value("nodes"), nps = value("nps"), time = value("time");
      ASSERT_NE(time, ~0ULL) << l;
      EXPECT_EQ(nps, time == 0 ? 0 : nodes * 1000 / time) << l;
      lines++;
    }
    EXPECT_GT(lines, 0u) << r.out;
  }
}

TEST(Strength, TheLimitsLineTellsAMateAsAMate) {
  const Engine_Run r = run_engine(
      "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1500\n"
      "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo depth 4\nisready\n");
  const std::vector<std::string> said = lines_starting(r.out, "info string Elo 1500: plays ");
  ASSERT_EQ(said.size(), 1u) << r.out;
  // Ra8 mates at once: whether it is played or passed over, it is told.
  EXPECT_NE(said[0].find("a1a8 (mate 1)"), std::string::npos) << said[0];
  EXPECT_EQ(said[0].find("4999"), std::string::npos) << said[0];
}

TEST(InputQueue, StopsReadingWhileTooManyLinesWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  // Never destroyed, as the process's own: its reader stays blocked.
  Input_Queue &q = *new Input_Queue;
  q.start(fds[0]);
  const std::string line(99, 'x');
  const std::string text = line + "\n";
  size_t written = 0;
  for (int stalls = 0; stalls < 20 && written < (size_t(64) << 20);) {
    const ssize_t w = write(fds[1], text.data(), text.size());
    if (w > 0) {
      written += static_cast<size_t>(w);
      stalls = 0;
    } else {
      stalls++;
      usleep(10000);
    }
  }
  // The queue's bound of lines and what the pipe and one read hold.
  EXPECT_LT(written, Input_Queue::MAX_WAITING_LINES * text.size() + (size_t(1) << 20));
  std::string got;
  ASSERT_TRUE(q.pop(got));
  EXPECT_EQ(got, line);
}

}  // namespace
