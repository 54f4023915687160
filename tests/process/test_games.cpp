// Whole games driven through a pipe: the engine's turn, game status and the game commands.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "chess/board.h"
#include "chess/move_text.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The coordinate text of each "move ..." line the engine printed.
std::vector<std::string> engine_moves(const std::string &out) {
  std::vector<std::string> moves;
  for (const std::string &l : lines_starting(out, "move ")) moves.push_back(l.substr(5));
  return moves;
}

bool legal_in(const std::string &fen, const std::string &move) {
  Move m;
  return parse_legal_move(Board::from_fen(fen, false), move, m);
}

TEST(EngineTurn, AnswersAsBlackWithThinkingAndALegalMove) {
  // Without a book: a book found on the machine would answer at once.
  Engine_Run r = run_engine_steps({{"book off\nnew\nmove e2e4\n"}, {"quit\n", 1}});
  std::vector<std::string> moves = engine_moves(r.out);
  ASSERT_EQ(moves.size(), 1u) << r.out;
  EXPECT_TRUE(legal_in("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", moves[0]));
  EXPECT_NE(r.out.find("b:1:0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ply    Eval    Time    Nodes   QNodes   Principal Variation"),
            std::string::npos);
}

TEST(EngineTurn, ForceKeepsTheEngineStillAndGoPlaysTheSideToMove) {
  Engine_Run r = run_engine_steps(
      {{"new\nforce\nmove e2e4\nmove e7e5\nmove g1f3\n"}, {"fen\ngo\n"}, {"fen\n", 1}});
  std::vector<std::string> moves = engine_moves(r.out);
  ASSERT_EQ(moves.size(), 1u) << r.out;
  const std::string before = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";
  EXPECT_EQ(lines_of(r.out)[0], before);
  EXPECT_TRUE(legal_in(before, moves[0]));
}

TEST(EngineTurn, SidesFollowPlayotherWhiteAndBlack) {
  struct Case {
    const char *script;
    size_t engine_moves;
  } cases[] = {
      {"new\nplayother\n", 1},  // the engine now plays white, which is to move
      // Each playother makes it the engine's turn, which it takes before
      // the next line: it plays white, then black.
      {"new\nplayother\nplayother\n", 2},
      {"new\nwhite\n", 0},             // user plays white: engine black, waits
      {"new\nblack\n", 0},             // black to move, the engine plays white
      {"new\nblack\nplayother\n", 1},  // the engine plays black, which is to move
  };
  for (const Case &c : cases) {
    const int wait = c.engine_moves > 0 ? static_cast<int>(c.engine_moves) : AFTER_PONG;
    Engine_Run r = run_engine_steps({{c.script}, {"quit\n", wait}});
    EXPECT_EQ(engine_moves(r.out).size(), c.engine_moves) << c.script << r.out;
  }
}

TEST(GameStatus, ResultLinesAfterTheUsersMove) {
  struct Case {
    const char *setup;
    const char *moves;
    const char *result;
  } cases[] = {
      {"new\nforce\n", "move f2f3\nmove e7e5\nmove g2g4\nmove d8h4\n", "0-1 {Black mates}\n"},
      {"new\nforce\n",
       "move e2e4\nmove e7e5\nmove f1c4\nmove b8c6\nmove d1h5\nmove g8f6\nmove h5f7\n",
       "1-0 {White mates}\n"},
      {"force\nsetboard k7/8/8/2Q5/8/8/8/7K w - - 0 1\n", "move c5b6\n", "1/2-1/2 {Stalemate}\n"},
      {"force\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 80\n",
       "move a1a2\n",
       "1/2-1/2 {50 move rule}\n"},
      // A mate given on the hundredth ply wins.
      {"force\nsetboard 7k/8/6K1/8/8/8/8/R7 w - - 99 80\n", "move a1a8\n", "1-0 {White mates}\n"},
      {"force\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 98 80\n", "move a1a2\n", ""},
  };
  for (const Case &c : cases) {
    Engine_Run r = run_engine(std::string(c.setup) + c.moves);
    EXPECT_EQ(r.out, c.result) << c.setup << c.moves;
  }
}

TEST(GameStatus, MateByTheUserStopsTheEngine) {
  // The engine would answer as black if it were still running after the mate.
  Engine_Run r =
      run_engine_paced({"new\nforce\nmove f2f3\nmove e7e5\nmove g2g4\nmove d8h4\ngo\n", "fen\n"});
  EXPECT_EQ(engine_moves(r.out).size(), 0u) << r.out;
}

TEST(GameStatus, EnginesMatingMovePrintsMoveThenResultAndStops) {
  Engine_Run r = run_engine_steps(
      {{"new\nsetboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\ngo\n"}, {"go\n", 1}, {"fen\n"}});
  std::vector<std::string> out = lines_of(r.out);
  // One move only: after the mate the engine stays still, even when told to go.
  EXPECT_EQ(engine_moves(r.out), std::vector<std::string>{"a1a8"}) << r.out;
  auto move_line = std::find(out.begin(), out.end(), "move a1a8");
  ASSERT_NE(move_line, out.end());
  ASSERT_NE(move_line + 1, out.end());
  EXPECT_EQ(*(move_line + 1), "1-0 {White mates}");
  EXPECT_EQ(out.back(), "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1");
}

TEST(GameStatus, EnginesThreefoldRepetitionIsADrawAndPlayMayGoOn) {
  // The white king has one legal move each turn: a1-b1-a1... while black's
  // rook shuffles on the c-file, so the engine repeats by force.
  // Each user move waits for the engine's previous one.
  std::vector<Step> steps = {
      {"new\nforce\nsetboard 2r4k/8/8/8/8/p7/P7/K7 b - - 0 1\nplayother\n"
       "move c8c7\n"}};
  int moves_so_far = 0;
  for (const char *m : {"move c7c8\n", "move c8c7\n", "move c7c8\n"})
    steps.push_back({m, ++moves_so_far});
  // The user's moves count too: the set-up position stands for the third
  // time after the engine's fourth move. A GO in the drawn position tells
  // the result again and plays nothing; after a takeback the engine plays on.
  steps.push_back({"go\n", ++moves_so_far});
  steps.push_back({"undo\ngo\n", -1});
  steps.push_back({"fen\n", ++moves_so_far});
  Engine_Run r = run_engine_steps(steps);
  std::vector<std::string> moves = engine_moves(r.out);
  EXPECT_EQ(moves, (std::vector<std::string>{"a1b1", "b1a1", "a1b1", "b1a1", "b1a1"})) << r.out;
  EXPECT_EQ(lines_starting(r.out, "1/2-1/2 {3-fold repetition}").size(), 3u) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(GameCommands, MovesThatAreNotLegalAreRefusedAndChangeNothing) {
  struct Case {
    const char *fen;
    const char *move;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5"},  // wrong side
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e3e4"},  // empty origin
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "f1c4"},  // blocked path
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e5"},  // not a pawn move
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2"},                           // into check
      {"4k3/8/8/8/8/8/8/r3K2R w K - 0 1", "e1g1"},                           // castling in check
      {"4k3/8/8/8/8/5r2/8/4K2R w K - 0 1", "e1g1"},  // castling through check
      {"4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", "e1g1"},  // castling out of check
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8"},   // no promotion letter
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8k"},  // king is no promotion
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1e2q"},  // promotion letter, no promotion
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2"},     // too short
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "E2E4"},   // bad characters
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2-e4"},  // bad characters
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf3"},    // not coordinates
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e1g1"},   // castling blocked
  };
  for (const Case &c : cases) {
    Engine_Run r = run_engine(std::string("force\nsetboard ") + c.fen + "\nmove " + c.move +
                              "\nusermove " + c.move + "\nfen\n");
    const std::string refused = std::string("Illegal move: ") + c.move + "\n";
    EXPECT_EQ(r.out, refused + refused + c.fen + "\n") << c.fen << " " << c.move;
  }
}

TEST(GameCommands, LegalMovesAcceptTheirForms) {
  struct Case {
    const char *fen;
    const char *move;
    const char *after;
  } cases[] = {
      {"4k3/8/8/8/8/8/r7/4K2R w K - 0 1", "e1g1", "4k3/8/8/8/8/8/r7/5RK1 b - - 1 1"},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8N", "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 2"},
  };
  for (const Case &c : cases) {
    Engine_Run r =
        run_engine(std::string("force\nsetboard ") + c.fen + "\nmove " + c.move + "\nfen\n");
    EXPECT_EQ(r.out, std::string(c.after) + "\n") << c.fen << " " << c.move;
  }
}

TEST(GameCommands, TimeControlsShownByDtc) {
  struct Case {
    const char *commands;
    const char *expected;
  } cases[] = {
      {"", "EXACT|-1|-1|-1|-1|-1|-1|-1|1"},
      {"level 40 5 0\n", "CONVENTIONAL|40|300000|0|-1|-1|300000|40|1"},
      {"level 0 2:30 12\n", "ICS|0|150000|12000|-1|-1|150000|-1|1"},
      {"level 0 1 0.5\n", "ICS|0|60000|500|-1|-1|60000|-1|1"},
      {"st 0.5\n", "EXACT|-1|-1|-1|500|-1|-1|-1|1"},
      // Controls given before NEW are the new game's; a depth limit is not.
      {"level 40 5 0\nsd 4\nnew\n", "CONVENTIONAL|40|300000|0|-1|-1|300000|40|1"},
      {"st 3\nnew\n", "EXACT|-1|-1|-1|3000|-1|-1|-1|1"},
      {"threads 3\n", "EXACT|-1|-1|-1|-1|-1|-1|-1|3"},
      {"threads 0\n", "EXACT|-1|-1|-1|-1|-1|-1|-1|1"},
      {"level 2147483643 5 0\n", "CONVENTIONAL|2147483643|300000|0|-1|-1|300000|2147483643|1"},
      {"level 40 :45 0\n", "CONVENTIONAL|40|45000|0|-1|-1|45000|40|1"},
      {"level 40 5\n", "EXACT|-1|-1|-1|-1|-1|-1|-1|1"},
      {"level x40 5 0\n", "EXACT|-1|-1|-1|-1|-1|-1|-1|1"},
      {"st 5\nsd 7\n", "EXACT|-1|-1|-1|5000|7|-1|-1|1"},
      {"time 6000\n", "EXACT|-1|-1|-1|-1|-1|60000|-1|1"},
      {"st 99999999\ntime 99999999999\n", "EXACT|-1|-1|-1|2147483647|-1|2147483647|-1|1"},
  };
  const char *labels[] = {"mode:            ",
                          "moves_ptc:       ",
                          "time_ptc:        ",
                          "increment:       ",
                          "fixed_time:      ",
                          "fixed_depth:     ",
                          "time_remaining:  ",
                          "moves_remaining: ",
                          "threads:         "};
  for (const Case &c : cases) {
    std::string expected;
    std::stringstream fields(c.expected);
    std::string field;
    for (const char *label : labels) {
      std::getline(fields, field, '|');
      expected += label + field + "\n";
    }
    Engine_Run r = run_engine(std::string(c.commands) + "dtc\n");
    std::string out = r.out;
    if (out.rfind("Error (bad moves count): x40\n", 0) == 0) out = out.substr(29);
    if (out.rfind("Error (missing argument): level\n", 0) == 0) out = out.substr(32);
    if (out.rfind("Error (bad thread count): 0\n", 0) == 0) out = out.substr(28);
    EXPECT_EQ(out, expected) << c.commands;
  }
}

TEST(GameCommands, EngineMoveChargesItsClock) {
  // Without a book, whose move would take no time.
  Engine_Run r =
      run_engine_steps({{"book off\nnew\nlevel 0 1 0\ntime 100\nmove e2e4\n"}, {"dtc\n", 1}});
  std::vector<std::string> remaining = lines_starting(r.out, "time_remaining:  ");
  ASSERT_EQ(remaining.size(), 1u) << r.out;
  int ms = std::stoi(remaining[0].substr(17));
  // The move's time comes off the clock; a sudden-death game has no moves count.
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(lines_starting(r.out, "moves_remaining: -1").size(), 1u) << r.out;
}

TEST(GameCommands, MovesPerPeriodCountDownAndReloadAtZero) {
  // Two moves a period: after the engine's first, second and third moves the
  // period has 1, 2 (a new period begun) and 1 moves left, never 0. The
  // user's knight moves are legal whatever black replies.
  Engine_Run r = run_engine_steps({{"new\nlevel 2 0:03 0\nmove e2e4\n"},
                                   {"dtc\nmove g1f3\n", 1},
                                   {"dtc\nmove b1c3\n", 2},
                                   {"dtc\n", 3}});
  std::vector<std::string> left;
  for (const std::string &l : lines_starting(r.out, "moves_remaining: "))
    left.push_back(l.substr(17));
  EXPECT_EQ(left, (std::vector<std::string>{"1", "2", "1"})) << r.out;
}

TEST(Analysis, TableAndThreadsChangedDuringAnalysisStopItFirst) {
  // A new table or thread count must not pull them from under the running
  // analysis: the engine would probe freed memory or wait for its own helpers.
  Engine_Run r = run_engine_steps({{"xboard\nprotover 2\ncores 2\nforce\npost\nanalyze\n"},
                                   {"memory 16\ncores 3\nusermove e2e4\n"},
                                   {"memory 32\nexit\nfen\n"},
                                   // Its answer, after the FEN, before the input ends.
                                   {""}},
                                  0.3);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(lines_starting(r.out, "move ").empty()) << r.out;
  EXPECT_EQ(lines_starting(r.out, "rnbqkbnr/"),
            std::vector<std::string>{"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"})
      << r.out;
}

TEST(Diagnostics, DumpPawnsWritesThePawnsOfEveryPositionShown) {
  const std::string dir = make_temp_dir("brelmor-pawns");
  ASSERT_FALSE(dir.empty());
  // The command plays games for ever: watch a dozen positions go by, then stop it.
  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY, dir));
  ASSERT_TRUE(e.send("sd 1\ndumppawns\n"));
  EXPECT_TRUE(e.wait_for_lines("w ", 12, 60)) << e.fault();
  const Engine_Run r = e.stop();
  std::ifstream dump(dir + "/pawn_struct");
  std::vector<std::string> dumped;
  for (std::string line; std::getline(dump, line);) dumped.push_back(line);
  std::filesystem::remove_all(dir);

  // Boards printed on standard output, without the final position of each game.
  std::vector<std::string> out = lines_of(r.out), boards;
  for (size_t i = 0; i + 8 < out.size(); i++) {
    if (out[i].size() < 3 || (out[i][0] != 'w' && out[i][0] != 'b') || out[i][1] != ' ') continue;
    bool final_position = i + 10 < out.size() && out[i + 10].find("{") != std::string::npos;
    std::string pawns_w(128, '0'), vec;
    for (int row = 0; row < 8; row++)
      for (int file = 0; file < 8; file++) {
        char ch = out[i + 1 + row][2 * file];
        int sq = (7 - row) * 8 + file;
        if (ch == 'P') pawns_w[sq] = '1';
        if (ch == 'p') pawns_w[64 + sq] = '1';
      }
    for (char ch : pawns_w) vec += std::string(1, ch) + " ";
    if (!final_position) boards.push_back(vec);
    i += 8;
  }
  ASSERT_GT(dumped.size(), 10u);
  for (size_t i = 0; i < dumped.size(); i++) {
    EXPECT_EQ(dumped[i].size(), 256u);
    if (i < boards.size()) {
      EXPECT_EQ(dumped[i], boards[i]) << i;
    }
  }
  EXPECT_GE(boards.size() + 1, dumped.size());
}

}  // namespace

namespace {

// Long: one second a move. Run with BRELMOR_LONG_TESTS=1.
TEST(LongGames, PlaySelfPlaysLegalMovesToAResult) {
  if (!std::getenv("BRELMOR_LONG_TESTS")) GTEST_SKIP() << "set BRELMOR_LONG_TESTS=1 to run";
  // The end of input would end the program during a search: the input stays
  // open until the result line has come.
  Engine_Run r =
      run_engine_steps({{"playself\n"}, {"quit\n", AFTER_PONG, "^(1-0|0-1|1/2-1/2) [{]"}}, 0, 3600);
  std::vector<std::string> out = lines_of(r.out);
  std::vector<std::string> pictures;
  for (size_t i = 0; i + 8 < out.size(); i++) {
    if (out[i].size() < 3 || (out[i][0] != 'w' && out[i][0] != 'b') || out[i][1] != ' ') continue;
    std::string picture = out[i];
    for (int row = 1; row <= 8; row++) picture += "\n" + out[i + row];
    pictures.push_back(picture);
    i += 8;
  }
  ASSERT_GE(pictures.size(), 2u);
  Board b = Board::startpos();
  EXPECT_EQ(pictures[0], b.to_ascii());
  for (size_t i = 1; i < pictures.size(); i++) {
    bool found = false;
    Move_Vector moves(b);
    for (int j = 0; j < moves.count && !found; j++) {
      Board c = b;
      if (c.apply(moves.move[j]) && c.to_ascii() == pictures[i]) {
        b = c;
        found = true;
      }
    }
    ASSERT_TRUE(found) << "no legal move leads to position " << i << ":\n" << pictures[i];
  }
  const std::string last = out.back();
  EXPECT_TRUE(last.rfind("1-0 {", 0) == 0 || last.rfind("0-1 {", 0) == 0 ||
              last.rfind("1/2-1/2 {", 0) == 0)
      << last;
}

}  // namespace

namespace {

TEST(Xboard, UsermoveAfterNewIsAnsweredWithXboardThinking) {
  // The engine's own book is off: its move would come without thinking.
  Engine_Run r = run_engine_steps({{"xboard\nprotover 2\noption OwnBook=0\nnew\nusermove e2e4\n"},
                                   {"ping 3\n", 1},
                                   {"quit\n"}});
  // Nothing but the protocol's own lines: features, thinking lines of
  // depth, integer score, centiseconds and nodes from the search's start,
  // and the variation; then the move and the pong.
  const std::regex thinking(R"(\d+ -?\d+ \d+ \d+( \S+)+)");
  long last_time = -1, last_nodes = -1;
  for (const std::string &l : lines_of(r.out)) {
    if (l.rfind("feature ", 0) == 0 || l.rfind("move ", 0) == 0 || l == "pong 3") continue;
    ASSERT_TRUE(std::regex_match(l, thinking)) << l;
    std::istringstream fields(l);
    long depth, score, time, nodes;
    fields >> depth >> score >> time >> nodes;
    EXPECT_GE(time, last_time) << l;
    EXPECT_GT(nodes, last_nodes) << l;
    last_time = time;
    last_nodes = nodes;
  }
  std::vector<std::string> moves = engine_moves(r.out);
  ASSERT_EQ(moves.size(), 1u) << r.out;
  EXPECT_TRUE(legal_in("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", moves[0]));
  // The ping is answered after everything the engine printed for its move.
  EXPECT_EQ(lines_of(r.out).back(), "pong 3");
}

}  // namespace
