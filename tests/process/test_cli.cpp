// The program as its users drive it: command scripts through a pipe and a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "base/util.h"
#include "chess/board.h"
#include "chess/move_text.h"
#include "engine_run.h"
#include "eval/eval.h"
#include "protocol/session.h"

namespace {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Interpreter, HelpIsCaseInsensitiveAndUnknownWordsAreReported) {
  const std::string help = run_engine("help\n").out;
  // One dotted line per command the user plays with; the diagnostics are not listed.
  std::vector<std::string> names;
  for (const std::string &l : lines_of(help)) {
    const size_t dots = l.find("..");
    ASSERT_NE(dots, std::string::npos) << l;
    names.push_back(l.substr(0, std::min(dots, l.find(' '))));
  }
  for (const char *name : {"GO", "HELP", "MOVE", "NEW", "QUIT", "SETBOARD", "UNDO"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  for (const char *name : {"PERFT", "BENCH", "APPLY", "PING", "USERMOVE"})
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;

  Engine_Run r = run_engine("help\nHelp\nhel\n\nnew;go\nquit\n");
  EXPECT_EQ(r.out, help + help + "Unrecognized command: hel\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Interpreter, ExactKeywordsOnlyAndArgumentsKeepTheirCase) {
  // "?" moves now while the engine thinks and does nothing otherwise.
  Engine_Run r = run_engine("QUI\nquits\n?\n  new  \nfen\nPiNg \"Hello World\"\nQuIt\nfen\n");
  EXPECT_EQ(r.out,
            "Unrecognized command: QUI\nUnrecognized command: quits\n" + START_FEN +
                "\npong Hello World\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Interpreter, CommandsWithoutTheirArgumentSayWhatIsMissing) {
  const char *words[] = {"move", "usermove", "apply", "time", "st", "sd", "div", "perft", "ping"};
  std::string script, expected;
  for (const char *w : words) {
    script += std::string(w) + "\n";
    expected += std::string("Error (missing argument): ") + w + "\n";
  }
  Engine_Run r = run_engine(script + "fen\n");
  EXPECT_EQ(r.out, expected + START_FEN + "\n");
}

TEST(Interpreter, ALineOfAnyLengthIsReadWhole) {
  // Once cut into pieces of 4095 characters, the rest read as a line of its own.
  for (size_t length : {4090u, 4091u, 100000u}) {
    const std::string word(length, 'x');
    Engine_Run r = run_engine("ping " + word + " fen" + std::string(902, ' ') + "\nhash\n");
    EXPECT_EQ(lines_of(r.out).size(), 2u) << length;
    EXPECT_EQ(lines_of(r.out)[0], "pong " + word) << length;
  }
}

TEST(Interpreter, TopLevelErrorReportsAndExitsWithFailure) {
  Engine_Run r = run_engine("epd 8/8/8/8/8/8/8/K6k w - - Dx 1\nfen\n");
  EXPECT_EQ(r.err, "Caught exception at top level: Bad format in D<digit> opcode\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

// What the engine shows on a pseudo-terminal, the typed script echoed among it.
std::string run_on_terminal(const std::string &script) {
  Engine_Process e;
  if (e.start(BRELMOR_BINARY, "", true)) e.send(script);
  return finish_run(e, 60, "the script:\n" + script).out;
}

TEST(Terminal, BannerAndPromptOnlyOnATerminal) {
  std::string seen = run_on_terminal("fen\n\nquit\n");
  EXPECT_NE(seen.find("Brelmor the Chess Engine! " BRELMOR_VERSION "\r\n"), std::string::npos)
      << seen;
  // One prompt before the first command and one after each line, the empty one included.
  size_t prompts = 0;
  for (size_t p = seen.find("> "); p != std::string::npos; p = seen.find("> ", p + 2)) prompts++;
  EXPECT_EQ(prompts, 3u) << seen;

  Engine_Run piped = run_engine("fen\n\nquit\n");
  EXPECT_EQ(piped.out, START_FEN + "\n");
}

TEST(Terminal, AQuitTypedStopsALongDiagnosticWithANotice) {
  // Each would run for hours; the run's time limit is a minute.
  const struct {
    const char *script;
    const char *notice;
  } cases[] = {
      {"perft 20\nquit\n", "perft stopped by quit: the count is incomplete"},
      {"div 20\nquit\n", "div stopped by quit: the counts are incomplete"},
      {"epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - D9 1\nquit\n", ""},
  };
  for (const auto &c : cases) {
    const std::string seen = run_on_terminal(c.script);
    EXPECT_NE(seen.find(c.notice), std::string::npos) << c.script << seen;
    EXPECT_EQ(seen.find("PASS"), std::string::npos) << c.script << seen;
  }
}

TEST(Terminal, XboardModeSilencesThePrompt) {
  std::string seen = run_on_terminal("xboard\nfen\nquit\n");
  size_t after = seen.find(START_FEN);
  ASSERT_NE(after, std::string::npos) << seen;
  EXPECT_EQ(seen.find("> ", after), std::string::npos) << seen;
}

TEST(Positions, SetboardThenFenRoundTripsEverySuitePosition) {
  std::ifstream suite(BRELMOR_DATA_DIR "/perft.epd");
  std::string line, script, expected;
  while (std::getline(suite, line)) {
    const string_vector toks = tokenize(line);
    const std::string fen = toks.at(0) + " " + toks.at(1) + " " + toks.at(2) + " " + toks.at(3);
    script += "setboard " + fen + " 0 1\nfen\n";
    expected += fen + " 0 1\n";
  }
  const char *extra[] = {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 7 30",
                         "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 0 12",
                         "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
                         "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1"};
  for (const char *fen : extra) {
    script += std::string("setboard ") + fen + "\nfen\n";
    expected += std::string(fen) + "\n";
  }
  EXPECT_EQ(run_engine(script).out, expected);
}

TEST(Positions, DispShowsThePicture) {
  Engine_Run r = run_engine("move e2e4\ndisp\n");
  EXPECT_EQ(r.out,
            "b KQkq e3 0 1\n"
            "r n b q k b n r\n"
            "p p p p p p p p\n"
            ". . . . . . . .\n"
            ". . . . . . . .\n"
            ". . . . P . . .\n"
            ". . . . . . . .\n"
            "P P P P . P P P\n"
            "R N B Q K B N R\n");
}

TEST(Positions, RefusedSetboardKeepsTheBoardAndRefusesMovesUntilNew) {
  const char *bad[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",   // unknown letter
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine squares
      "8/8/8/8/8/8/8/8/4K2k w - - 0 1",                             // nine ranks
      "8/8/8/8/8/8/8/4K3 w - - 0 1",                                // no black king
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                             // pawn on the last rank
      "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1",                            // side not to move in check
      "4k3/8/8/8/8/8/8/4K3 w - e6 0 1",                             // no pawn for en passant
      "4k3/8/8/8/8/8/8/4K3 w K - 0 1",                              // castling without a rook
  };
  for (const char *fen : bad) {
    Engine_Run r = run_engine(std::string("move e2e4\nsetboard ") + fen +
                              "\nfen\nmove e7e5\ngo\nnew\nforce\nmove e2e4\nfen\n");
    EXPECT_EQ(r.out,
              "tellusererror Illegal position\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
              "Illegal move: e7e5\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n")
        << fen;
  }
}

TEST(Positions, EvalScoresTheSessionPositionForTheSideToMove) {
  // Each script leaves a position; EVAL must give the static evaluation of
  // that very position, as the side to move sees it.
  const char *scripts[] = {
      "",
      "move e2e4\n",
      "move e2e4\nmove d7d5\nmove e4d5\n",
      "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n",
      "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\nblack\n",
  };
  PHash pawns(1024);
  for (const char *script : scripts) {
    std::vector<std::string> out = lines_of(run_engine(std::string(script) + "eval\nfen\n").out);
    ASSERT_EQ(out.size(), 2u) << script;
    EXPECT_EQ(out[0], std::to_string(Eval(Board::from_fen(out[1], false), pawns).score()))
        << script << out[1];
  }
  // A position and its mirror image with the other side to move score alike.
  Engine_Run r = run_engine(
      "setboard 4k3/3p4/8/2n5/8/1B6/4PP2/4K3 w - - 0 1\neval\n"
      "setboard 4k3/4pp2/1b6/8/2N5/8/3P4/4K3 b - - 0 1\neval\n");
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_EQ(out[0], out[1]);
}

TEST(Positions, MovesListsEveryGeneratedMoveAndMarksTheIllegalOnes) {
  struct Case {
    const char *setup;
    const char *listing;
  } cases[] = {
      {"", "a3\na4\nb3\nb4\nc3\nc4\nd3\nd4\ne3\ne4\nf3\nf4\ng3\ng4\nh3\nh4\nNa3\nNc3\nNf3\nNh3\n"},
      // The bishop is pinned; the king may take the rook but not step beside it.
      {"setboard 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1\n",
       "Bd1 <illegal>\nBf1 <illegal>\nBd3 <illegal>\nBf3 <illegal>\nBc4 <illegal>\n"
       "Bg4 <illegal>\nBb5 <illegal>\nBh5 <illegal>\nBa6 <illegal>\nKd1\nKf1\nKd2\nKf2\n"},
      {"setboard 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1\n",
       "Kd1\nKf1\nKd2 <illegal>\nKxe2\nKf2 <illegal>\n"},
      // Promotions, checks, mate and both castlings.
      {"setboard 6k1/1P3ppp/8/8/8/8/8/R3K2R w KQ - 0 1\n",
       "b8=R#\nb8=N\nb8=B\nb8=Q#\nRb1\nRc1\nRd1\nRa2\nRa3\nRa4\nRa5\nRa6\nRa7\nRa8#\nRf1\nRg1\n"
       "Rh2\nRh3\nRh4\nRh5\nRh6\nRxh7\nKd1\nKf1\nKd2\nKe2\nKf2\nO-O-O\nO-O\n"},
  };
  for (const Case &c : cases) {
    Engine_Run r = run_engine(std::string(c.setup) + "moves\n");
    EXPECT_EQ(r.out, c.listing) << c.setup;
  }
  // The list follows the session's position: black's replies after 1. e4.
  Engine_Run r = run_engine("move e2e4\nmoves\n");
  std::vector<std::string> out = lines_of(r.out);
  EXPECT_EQ(out.size(), 20u) << r.out;
  EXPECT_NE(std::find(out.begin(), out.end(), "Nf6"), out.end()) << r.out;
}

TEST(Bench, SearchesTheSessionPositionToTheDepthGivenAndPlaysNoMove) {
  // The depth of a thinking line is its first field.
  auto deepest = [](const std::string &out) {
    int depth = 0;
    for (const std::string &l : lines_of(out)) {
      const string_vector f = tokenize(l);
      if (f.size() >= 5 && f[0].find_first_not_of("0123456789") == std::string::npos)
        depth = std::max(depth, std::stoi(f[0]));
    }
    return depth;
  };
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  struct Case {
    const char *args;
    int depth;
  } cases[] = {{" 1", 1}, {" 3", 3}, {"", 6}};
  for (const Case &c : cases) {
    Engine_Run r = run_engine("new\nsetboard " + fen + "\nbench" + c.args + "\nfen\n");
    EXPECT_EQ(deepest(r.out), c.depth) << "bench" << c.args << "\n" << r.out;
    EXPECT_TRUE(lines_starting(r.out, "move ").empty()) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), fen);
  }
  for (const char *depth : {"0", "-5", "x"}) {
    Engine_Run r = run_engine(std::string("bench ") + depth + "\nfen\n");
    EXPECT_EQ(r.out,
              "Error (depth must be at least 1): " + std::string(depth) + "\n" + START_FEN + "\n");
  }
}

TEST(Epd, BestMoveOperationPrintsTryingThenPassOrFail) {
  // Mate in one with the rook; the king move is no best move.
  const std::string fen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -";
  Engine_Run r = run_engine("move e2e4\nepd " + fen + " bm Ra8\nepd " + fen + " bm Kf1\nfen\n");
  EXPECT_EQ(lines_starting(r.out, "Trying "),
            (std::vector<std::string>{"Trying " + fen + " bm Ra8#", "Trying " + fen + " bm Kf1"}))
      << r.out;
  EXPECT_EQ(lines_starting(r.out, "PASS"), std::vector<std::string>{"PASS: " + fen + " bm Ra8#"})
      << r.out;
  EXPECT_EQ(lines_starting(r.out, "FAIL"), std::vector<std::string>{"FAIL: " + fen + " bm Kf1"})
      << r.out;
  // The test position is the record's own: the game's position stays, and
  // the engine does not move in it.
  EXPECT_TRUE(lines_starting(r.out, "move ").empty()) << r.out;
  EXPECT_EQ(lines_of(r.out).back(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
}

TEST(Perft, SuiteThroughTheEpdCommand) {
  std::ifstream suite(BRELMOR_DATA_DIR "/perft.epd");
  std::string line, script;
  size_t operations = 0;
  while (std::getline(suite, line)) {
    script += "epd " + line + "\n";
    for (size_t p = line.find(";D"); p != std::string::npos; p = line.find(";D", p + 1))
      operations++;
  }
  // A diagnostic that the end of input reaches stops: a line follows the last.
  Engine_Run r = run_engine(script + "nopost\n", 600);
  std::vector<std::string> lines = lines_of(r.out);
  EXPECT_EQ(lines.size(), operations);
  for (const std::string &l : lines) EXPECT_EQ(l.rfind("PASS ", 0), 0u) << l;
}

TEST(Perft, EpdRunnerReportsFailuresAndStopsAtOtherOpcodes) {
  Engine_Run r = run_engine(
      "epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 20 ;D2 401\n"
      "epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ;D1 20 ;id \"a b\" ;D2 400\n"
      "epd 4k3/8/8 w\n"
      "epd 4k3/8/8/8/8/8/8/4K3 w - - D1\n"
      "epd 8/8/8/8/8/8/8/4K3 w - - D1 3\n"
      "fen\n");
  EXPECT_EQ(r.out,
            "PASS 20\nFAIL 400\n"
            "Position rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - fails at depth 2.\n"
            "PASS 20\n"
            "Error (EPD record needs four position fields)\n"
            "Error (missing operand): D1\n"
            "Error (illegal EPD position: not exactly one king a side): 8/8/8/8/8/8/8/4K3 w - -\n" +
                START_FEN + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Perft, EpdFormatAndOperandErrorsEndTheProgram) {
  struct Case {
    const char *ops;
    const char *message;
  } cases[] = {{"D10 1", "Bad format in D<digit> opcode"},
               {"Dx 1", "Bad format in D<digit> opcode"},
               {"D3 8902x", "Bad operand in D<digit> opcode"},
               {"bm Nf6", "from_san: failed parsing Nf6"}};
  for (const Case &c : cases) {
    Engine_Run r =
        run_engine(std::string("epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ") +
                   c.ops + "\nfen\n");
    EXPECT_EQ(r.err, std::string("Caught exception at top level: ") + c.message + "\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Perft, PerftAndDivideCommands) {
  // A diagnostic that the end of input reaches stops: a line follows the last.
  Engine_Run r = run_engine("perft 3\nperft -1\ndiv 0\ndiv 2\nnopost\n");
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 5u) << r.out;
  EXPECT_EQ(out[0], "Computing perft to depth 3...");
  EXPECT_EQ(out[1], "moves = 8902");
  EXPECT_NE(out[2].find(" seconds elapsed."), std::string::npos);
  EXPECT_EQ(out[3], "Error (depth must be at least 0): -1");
  EXPECT_EQ(out[4], "Error (depth must be at least 1): 0");
  const char *order[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                         "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                         "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  std::string expected;
  for (const char *m : order) expected += std::string(m) + " 20\n";
  EXPECT_EQ(r.err, expected);
  std::string div1;
  for (const char *m : order) div1 += std::string(m) + " 1\n";
  EXPECT_EQ(run_engine("div 1\nnopost\n").err, div1);
}

TEST(Perft, HalfMoveClockNeverChangesTheCounts) {
  for (const char *clock : {"0", "60", "99", "120"}) {
    Engine_Run r = run_engine(
        std::string("setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - ") +
        clock + " 1\nperft 3\nnopost\n");
    EXPECT_NE(r.out.find("moves = 97862\n"), std::string::npos) << clock;
  }
}

TEST(Diagnostics, HashSelfTestCountsTheTreeWithoutFailures) {
  Engine_Run r = run_engine("testhashing\n", 600);
  EXPECT_EQ(r.out, "5072213\n");
}

TEST(Diagnostics, HashFollowsTheSideToMove) {
  Engine_Run r = run_engine("hash\nblack\nhash\nwhite\nhash\nfen\n");
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NE(out[0], out[1]);
  EXPECT_EQ(out[0], out[2]);
  EXPECT_EQ(out[3], START_FEN);
}

TEST(Diagnostics, AttacksShowsTheSideNotToMove) {
  std::string black_attacks, white_attacks;
  for (int rank = 8; rank >= 1; rank--) {
    black_attacks += rank == 6 ? "X X X X X X X X \n" : ". . . . . . . . \n";
    white_attacks += rank == 3 ? "X X X X X X X X \n" : ". . . . . . . . \n";
  }
  EXPECT_EQ(run_engine("attacks\n").err, black_attacks + "\n");
  EXPECT_EQ(run_engine("black\nattacks\n").err, white_attacks + "\n");
}

TEST(Diagnostics, ApplyRefusesMalformedTextAndKeepsTheBoardConsistent) {
  const char *refused[] = {"e2", "e2e", "e2e4qq", "i2i4", "e2e9", "e7e5", "e3e4", "e2e4k"};
  for (const char *text : refused) {
    Engine_Run r = run_engine(std::string("apply ") + text + "\nfen\n");
    EXPECT_EQ(r.out, std::string("Illegal move: ") + text + "\n" + START_FEN + "\n") << text;
  }
  // Castling shape without the right or with pieces in the way.
  for (const char *fen : {"4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "4k3/8/8/8/8/8/8/4K2R w - - 0 1"}) {
    Engine_Run r = run_engine(std::string("setboard ") + fen + "\napply e1g1\nfen\n");
    EXPECT_EQ(r.out, std::string("Illegal move: e1g1\n") + fen + "\n") << fen;
  }
  // Unchecked but consistent: a knight jumps to any square, a pawn steps
  // diagonally onto an empty square that is not the en passant square.
  Engine_Run r = run_engine(
      "setboard 4k3/3p4/8/8/8/8/8/1N2K3 w - - 0 1\napply b1e5\napply d7c6\ntesthashing\n", 600);
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 1u) << r.out;
  EXPECT_EQ(out[0].find("FAIL"), std::string::npos);
}

TEST(Xboard, GreetingFeaturesAndPing) {
  // The name is the program's and its version, wherever it was started
  // from; a chess server is greeted only once one is named. The book file
  // offered is the one found on the machine, or none.
  Engine_Run r =
      run_engine("xboard\nprotover 2\nping 17\nping \"a quoted text\"\nics -\nics freechess.org\n");
  const std::regex book_feature("(feature option=\"Book File -file )[^\"\n]*\"");
  EXPECT_EQ(std::regex_replace(r.out, book_feature, "$1FILE\""),
            "feature ping=1\nfeature setboard=1\nfeature playother=1\nfeature san=0\n"
            "feature usermove=1\nfeature time=1\nfeature draw=1\nfeature sigint=0\n"
            "feature sigterm=1\nfeature reuse=1\nfeature analyze=1\n"
            "feature myname=\"Brelmor " BRELMOR_VERSION
            "\"\n"
            "feature colors=0\nfeature ics=1\nfeature name=1\nfeature pause=0\n"
            // nps=1: python-chess's node limit is nps, then st.
            "feature memory=1\nfeature smp=1\nfeature variants=\"normal,fischerandom\"\n"
            "feature nps=1\nfeature exclude=1\nfeature egt=\"syzygy\"\n"
            "feature option=\"MultiPV -spin 1 1 64\"\n"
            "feature option=\"UCI_LimitStrength -check 0\"\n"
            "feature option=\"UCI_Elo -spin 1500 1350 2400\"\n"
            "feature option=\"Classic Search -check 0\"\n"
            "feature option=\"Use NNUE -check 1\"\n"
            "feature option=\"EvalFile -file <embedded>\"\n"
            "feature option=\"OwnBook -check 1\"\n"
            "feature option=\"Book File -file FILE\"\n"
            "feature done=1\npong 17\npong a quoted text\n"
            "tellicsnoalias set 1 Brelmor the Chess Engine! " BRELMOR_VERSION
            "\n"
            "tellicsnoalias kibitz Brelmor " BRELMOR_VERSION " says hello!\n");
}

TEST(Xboard, IgnoredCommandsPrintAndChangeNothing) {
  const char *ignored[] = {"accepted setboard",
                           "bk",
                           "computer",
                           "draw",
                           "easy",
                           "edit",
                           "hard",
                           "hint",
                           "ics -",
                           "name fairymax",
                           "nopost",
                           "otim 100",
                           "pause",
                           "post",
                           "qmark",
                           "random",
                           "rating 2000 1800",
                           "rejected san",
                           "result 1-0 {White mates}",
                           "resume",
                           "variant normal"};
  std::string script = "xboard\nforce\nmove e2e4\n";
  for (const char *c : ignored) script += std::string(c) + "\n";
  script += "fen\ndtc\n";
  Engine_Run r = run_engine(script);
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 1u + 9u) << r.out;
  EXPECT_EQ(out[0], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(out[1], "mode:            EXACT");
}

// The engine's reply to e2e4 at depth 5 and the reply it then expects
// (the search is the same in every fresh process).
void expected_after_e2e4(std::string &move, std::string &hint) {
  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY));
  ASSERT_TRUE(e.send("xboard\nprotover 2\noption OwnBook=0\nnew\nsd 5\nusermove e2e4\n") &&
              e.wait_for_lines("move ", 1, 60));
  ASSERT_TRUE(e.send("hint\n") && e.wait_for_lines("Hint: ", 1, 60));
  move = tokenize(lines_starting(e.out(), "move ")[0])[1];
  hint = tokenize(lines_starting(e.out(), "Hint: ")[0])[1];
  e.finish();
}

TEST(Xboard, HardPondersOnTheExpectedReplyAndAnyOtherLineEndsIt) {
  std::string move, hint;
  expected_after_e2e4(move, hint);
  ASSERT_FALSE(hint.empty());
  // The expected reply is a ponder hit; another move is searched afresh.
  for (const std::string &reply : {hint, std::string(hint == "a2a3" ? "h2h3" : "a2a3")}) {
    Engine_Process e;
    ASSERT_TRUE(e.start(BRELMOR_BINARY));
    ASSERT_TRUE(e.send("xboard\nprotover 2\noption OwnBook=0\nnew\nhard\nsd 5\nusermove e2e4\n") &&
                e.wait_for_lines("move ", 1, 60));
    // Pondering begins only while no line waits: the reply goes once the
    // ponder search has printed its first iteration (a second depth-1 line).
    ASSERT_TRUE(e.wait_for_lines("1 ", 2, 60)) << e.out();
    // The clock lines come before the move, as the interface sends them.
    ASSERT_TRUE(e.send("time 6000\notim 6000\nusermove " + reply + "\n") &&
                e.wait_for_lines("move ", 2, 60))
        << e.out();
    EXPECT_EQ(lines_starting(e.out(), "# Ponder hit").size(), reply == hint ? 1u : 0u) << e.out();
    // The engine now ponders on its next expected reply; FORCE ends that and
    // takes the reply back: the game is the one the interface knows.
    std::vector<std::string> lines;
    ASSERT_TRUE(e.send("force\nfen\n") && e.until_pong(lines)) << e.out();
    const std::string second = tokenize(lines_starting(e.out(), "move ")[1])[1];
    Board expect = Board::startpos();
    for (const std::string &m : {std::string("e2e4"), move, reply, second}) {
      Move legal;
      ASSERT_TRUE(parse_legal_move(expect, m, legal)) << m;
      expect.apply(legal);
    }
    EXPECT_EQ(lines_starting(e.out(), expect.to_fen()).size(), 1u) << expect.to_fen() << "\n"
                                                                   << e.out();
    EXPECT_EQ(lines_starting(e.out(), "move ").size(), 2u) << e.out();
    EXPECT_EQ(e.finish().status, 0);
  }
}

TEST(Xboard, ExcludedMovesAreLeftOutOfTheAnalysis) {
  Engine_Process e;
  ASSERT_TRUE(e.start(BRELMOR_BINARY));
  // Every legal move excluded but the two taken back in.
  ASSERT_TRUE(e.send("xboard\nprotover 2\nnew\nforce\npost\nexclude all\ninclude h2h3\n"
                     "include a2a3\nexclude zz\nanalyze\n") &&
              e.wait_for_lines("8 ", 1, 60))
      << e.out();
  ASSERT_TRUE(e.send("exclude a2a3\n") && e.wait_for_lines("8 ", 2, 60)) << e.out();
  ASSERT_TRUE(e.send("exclude h2h3\n") && e.wait_for_lines("# Every move is excluded", 1, 60))
      << e.out();
  ASSERT_TRUE(e.send("exit\n"));
  const Engine_Run r = e.finish();
  EXPECT_EQ(lines_starting(r.out, "Illegal move: zz").size(), 1u) << r.out;
  // Every line of the analysis begins with a move not excluded.
  size_t shown = 0;
  for (const std::string &l : lines_of(r.out)) {
    const std::vector<std::string> t = tokenize(l);
    if (t.size() < 5 || !all_digits(t[0])) continue;
    shown++;
    EXPECT_TRUE(t[4] == "a3" || t[4] == "h3") << l;
  }
  EXPECT_GE(shown, 16u) << r.out;
  EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------- command line

// Runs the program with the arguments (words split at blanks, no shell) and no
// input, for at most timeout_s seconds.
Engine_Run run_with_args(const std::string &args, int timeout_s = 120) {
  std::istringstream words(args);
  std::vector<std::string> argv;
  for (std::string w; words >> w;) argv.push_back(w);
  Engine_Process e;
  e.start(BRELMOR_BINARY, "", false, argv);
  return finish_run(e, timeout_s, "the arguments: " + args);
}

TEST(CommandLine, OptionsAndTheirExitStatus) {
  struct Case {
    const char *args;
    int status;
    const char *out_start;  // the start of standard output ("" for none at all)
    bool usage_on_stderr;
  };
  const Case cases[] = {
      {"--version", 0, "Brelmor " BRELMOR_VERSION "\n", false},
      {"--help", 0, "Usage: brelmor ", false},
      {"-h", 0, "Usage: brelmor ", false},
      {"--bogus", 2, "", true},
      {"-v", 2, "", true},
      {"xboard", 2, "", true},
      {"--version now", 2, "", true},
      {"bench 3 4 5", 2, "", true},
  };
  for (const Case &c : cases) {
    Engine_Run r = run_with_args(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out.substr(0, std::string(c.out_start).size()), c.out_start) << c.args;
    if (c.out_start[0] == '\0') {
      EXPECT_EQ(r.out, "") << c.args;
    }
    if (c.usage_on_stderr) {
      EXPECT_EQ(r.err.substr(0, 15), "Usage: brelmor ") << c.args;
    } else {
      EXPECT_EQ(r.err, "") << c.args;
    }
  }
  EXPECT_EQ(run_with_args("--version").out, "Brelmor " BRELMOR_VERSION "\n");
  // A bad thread count is refused like a bad depth.
  Engine_Run threads = run_with_args("bench 3 0");
  EXPECT_EQ(threads.status, 2);
  EXPECT_NE(threads.err.find("bench threads"), std::string::npos) << threads.err;
  for (const char *depth : {"0", "x", "101", "-1"}) {
    Engine_Run r = run_with_args(std::string("bench ") + depth);
    EXPECT_EQ(r.status, 2) << depth;
    EXPECT_EQ(r.out, "") << depth;
    EXPECT_NE(r.err.find("bench depth"), std::string::npos) << depth;
  }
}

// The bench line of each position without its time, and the total nodes.
struct Bench_Result {
  std::vector<std::string> positions;
  unsigned long long nodes = 0, sum_of_positions = 0;
  bool total_line = false;
};

Bench_Result parse_bench(const std::string &out) {
  Bench_Result b;
  const std::regex position(R"((\s*\d+/\d+  depth \d+  best \S+\s+(\d+) nodes)\s+\d+ ms)");
  const std::regex total(R"((\d+) nodes \d+ nps)");
  std::smatch m;
  for (const std::string &line : lines_of(out)) {
    if (std::regex_match(line, m, position)) {
      b.positions.push_back(m[1]);
      b.sum_of_positions += std::stoull(m[2]);
    } else if (!b.total_line && std::regex_match(line, m, total)) {
      b.total_line = true;
      b.nodes = std::stoull(m[1]);
    } else {
      b.positions.push_back("unexpected: " + line);
    }
  }
  return b;
}

TEST(CommandLine, BenchGivesTheSameNodesOnEveryRun) {
  // The default search with either evaluation and the classic one; the
  // flag before or after the depth.
  for (const std::string flag : {"", "--classic", "--hce", "--nnue"}) {
    const std::string bench = "bench " + flag + (flag.empty() ? "" : " ");
    Engine_Run first = run_with_args(bench + "3"), second = run_with_args(bench + "3");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    const Bench_Result a = parse_bench(first.out), b = parse_bench(second.out);
    ASSERT_TRUE(a.total_line) << first.out;
    EXPECT_GE(a.positions.size(), 30u) << first.out;
    EXPECT_EQ(a.positions.front().substr(0, 14),
              " 1/" + std::to_string(a.positions.size()) + "  depth 3")
        << first.out;
    EXPECT_EQ(a.nodes, a.sum_of_positions);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.nodes, b.nodes);
    // A deeper bench searches more.
    EXPECT_GT(parse_bench(run_with_args(bench + "4").out).nodes, a.nodes) << flag;
    if (!flag.empty()) {
      EXPECT_EQ(parse_bench(run_with_args("bench 3 " + flag).out).nodes, a.nodes);
    }
  }
  EXPECT_NE(parse_bench(run_with_args("bench 3").out).nodes,
            parse_bench(run_with_args("bench --classic 3").out).nodes);
  // The default search evaluates with the network; --hce with the hand
  // evaluation, which searches another tree.
  EXPECT_EQ(parse_bench(run_with_args("bench 3").out).nodes,
            parse_bench(run_with_args("bench --nnue 3").out).nodes);
  EXPECT_NE(parse_bench(run_with_args("bench 3").out).nodes,
            parse_bench(run_with_args("bench --hce 3").out).nodes);
  // One search, one evaluation.
  for (const char *args : {"bench --nnue --classic", "bench --hce --nnue", "bench --classic --hce"})
    EXPECT_EQ(run_with_args(args).status, 2) << args;
}

// A release is named alike everywhere: the release notes' newest entry and
// the manual page's title give the version the program reports.
TEST(CommandLine, ReleaseNotesAndManualNameTheVersion) {
  const auto first_line_with = [](const char *path, const std::string &start) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
      if (line.compare(0, start.size(), start) == 0) return line;
    return std::string("(none in ") + path + ")";
  };
  EXPECT_EQ(first_line_with(BRELMOR_DATA_DIR "/../../NEWS.md", "## "), "## " BRELMOR_VERSION);
  const std::string title = first_line_with(BRELMOR_DATA_DIR "/../../doc/brelmor.6", ".TH ");
  EXPECT_NE(title.find("\"Brelmor " BRELMOR_VERSION "\""), std::string::npos) << title;
}

// The classic search is Brelmor 1.1's node for node: its bench at the
// default depth gives 1.1's count, kept in bench/signature-classic.
TEST(CommandLine, ClassicBenchGivesTheReleasedSignature) {
  std::ifstream file(BRELMOR_DATA_DIR "/../../bench/signature-classic");
  unsigned long long expected = 0;
  ASSERT_TRUE(file >> expected);
  EXPECT_EQ(expected, 13817892ULL);
  // 14 million nodes: minutes under the sanitizers.
  Engine_Run r = run_with_args("bench --classic", 600);
  const Bench_Result b = parse_bench(r.out);
  ASSERT_TRUE(b.total_line) << r.out;
  EXPECT_EQ(b.nodes, expected);
  EXPECT_EQ(b.positions.front().substr(0, 14),
            " 1/" + std::to_string(b.positions.size()) + "  depth 7");
}

// Each protocol switches to the classic search and back; only the classic
// search prints its statistics after a native search, and only the default
// one the table's fill in a UCI line.
TEST(ClassicSearch, EachProtocolSelectsItAndRefusesBadValues) {
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  struct Case {
    const char *script;
    bool classic;
  } cases[] = {
      {"bench 3\n", false},
      {"classic on\nbench 3\n", true},
      {"classic ON\nclassic off\nbench 3\n", false},
  };
  for (const Case &c : cases) {
    Engine_Run r = run_engine("setboard " + fen + "\n" + c.script);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.script << r.out;
    EXPECT_EQ(r.out.find("pv hist: ") != std::string::npos, c.classic) << c.script << r.out;
  }
  // Under xboard: the node count of the last thinking line tells the searches apart.
  auto xboard_nodes = [&](const std::string &options) {
    Engine_Run r = run_engine_steps(
        {{"xboard\n" + options + "setboard " + fen + "\npost\nsd 3\ngo\n", AFTER_PONG},
         {"quit\n", 1}});
    EXPECT_EQ(lines_starting(r.out, "move ").size(), 1u) << options << r.out;
    std::string nodes;
    for (const std::string &l : lines_of(r.out)) {
      const string_vector f = tokenize(l);
      if (f.size() >= 5 && f[0] == "3") nodes = f[3];
    }
    EXPECT_FALSE(nodes.empty()) << options << r.out;
    return nodes;
  };
  const std::string by_default = xboard_nodes("");
  EXPECT_NE(xboard_nodes("option Classic Search=1\n"), by_default);
  EXPECT_EQ(xboard_nodes("option Classic Search=1\noption Classic Search=0\n"), by_default);
  for (const char *value : {"true", "false", "1", "0"}) {
    Engine_Run u = run_engine_steps({{std::string("uci\nsetoption name Classic Search value ") +
                                          value + "\nposition fen " + fen + "\ngo depth 3\n",
                                      AFTER_PONG},
                                     {"quit\n", AFTER_PONG, "^bestmove "}});
    const std::vector<std::string> info = lines_starting(u.out, "info depth ");
    ASSERT_FALSE(info.empty()) << u.out;
    const bool classic = value[0] == 't' || value[0] == '1';
    EXPECT_EQ(info.back().find(" hashfull ") == std::string::npos, classic) << value << u.out;
    EXPECT_EQ(lines_starting(u.out, "bestmove ").size(), 1u) << u.out;
  }
  // Bad values: a one-line answer in the protocol's form, and play goes on.
  EXPECT_EQ(run_engine("classic maybe\nclassic\nfen\n").out,
            "Error (bad value): maybe\nError (missing argument): classic\n" +
                std::string(START_FEN) + "\n");
  EXPECT_EQ(run_engine("xboard\noption Classic Search=2\noption Hash Size=3\noption\n").out,
            "Error (bad value): 2\n"
            "Error (unknown option): Hash Size\nError (missing argument): option\n");
  Engine_Run u = run_engine("uci\nsetoption name Classic Search value yes\nisready\n");
  EXPECT_EQ(lines_starting(u.out, "info string ").size(), 1u) << u.out;
  EXPECT_NE(u.out.find("info string Classic Search takes true or false: yes"), std::string::npos);
  EXPECT_EQ(lines_starting(u.out, "readyok").size(), 1u);
}

// The output with its times, and the speeds worked out from them, taken out:
// what stays is the search's own at one thread.
std::string without_times(const std::string &out) {
  const std::regex xboard_line("^(\\d+ -?\\d+ )\\d+ ");
  const std::regex uci_line(" nps \\d+ time \\d+ ");
  const std::regex native_line("^([ \\d]{2}\\d.{8}) *\\d+\\.\\d\\d ");
  std::string text;
  for (const std::string &l : lines_of(out)) {
    if (l.rfind("feature ", 0) == 0) continue;
    std::string t = std::regex_replace(l, xboard_line, "$1T ");
    t = std::regex_replace(t, uci_line, " nps N time T ");
    t = std::regex_replace(t, native_line, "$1 T");
    text += t + "\n";
  }
  // The speed is on a line of its own, or after a "?" when no time was measured.
  return std::regex_replace(text, std::regex("(\n[0-9.e+]+|\\?) knps\\."), " K knps.");
}

// The classic search's thinking under each protocol at a fixed depth, as
// the session prints it: the native table, its header and summary (none
// under nopost), xboard's lines, UCI's info lines, and the note for a
// position without a move. The summary's pawn table is the engine's, which
// the eval command used before (two misses).
TEST(ClassicSearch, ThinkingUnderEachProtocol) {
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const std::string mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
  const Engine_Run native =
      run_engine("setboard 8/5k2/8/3K4/8/8/6P1/8 b - - 0 50\neval\nclassic on\nsetboard " + fen +
                 "\nbench 3\nnopost\nbench 2\npost\nsetboard " + mated + "\nbench 3\n");
  EXPECT_EQ(without_times(native.out),
            "-125\n"
            "w:1:0\n"
            "Ply    Eval    Time    Nodes   QNodes   Principal Variation\n"
            "  1     152 T      51      127   Bxa6 \n"
            "  2     126 T     522     2168   Bxa6 hxg2 Qxg2 bxc3 \n"
            "  3     115 T    1986     6323   Bxa6 exd5 Nxg6 \n"
            "\n"
            "pv hist: 93.07% 1.46% 0.36% 0.36% 0.00% 0.00% 0.00% 0.00% 0.00% 4.74% \n"
            "qpv hist: 42.93% 11.44% 15.61% 15.24% 6.72% 4.57% 2.15% 0.69% 0.45% 0.21% \n"
            "tt hit rate 34.85%, coll rate 0.00%, ph hit 87.63%, ph coll 0.09%, asp: 1\n"
            "null: 292, ext: 158 rzr: 0, fut: 2126, xft: 78, lmr: 0 K knps.\n"
            "No legal move: checkmate\n");

  const Engine_Run xboard = run_engine_steps(
      {{"xboard\nprotover 2\noption Classic Search=1\nsetboard " + fen + "\npost\nsd 3\ngo\n",
        AFTER_PONG},
       {"quit\n", 1}});
  EXPECT_EQ(without_times(xboard.out),
            "1 152 T 178 Bxa6\n"
            "2 126 T 2868 Bxa6 hxg2 Qxg2 bxc3\n"
            "3 115 T 11177 Bxa6 exd5 Nxg6\n"
            "move e2a6\n");

  const Engine_Run uci = run_engine_steps(
      {{"uci\nsetoption name Classic Search value true\nposition fen " + fen + "\ngo depth 3\n",
        AFTER_PONG},
       {"position fen " + mated + "\ngo depth 3\n", AFTER_PONG, "^bestmove e2a6"},
       {"quit\n", AFTER_PONG, "^bestmove 0000"}});
  std::string thinking;
  for (const std::string &l : lines_of(uci.out))
    if (l.rfind("info", 0) == 0 || l.rfind("bestmove", 0) == 0) thinking += l + "\n";
  EXPECT_EQ(without_times(thinking),
            "info depth 1 seldepth 7 score cp 152 nodes 178 nps N time T pv e2a6\n"
            "info depth 2 seldepth 13 score cp 126 nodes 2868 nps N time T pv e2a6 h3g2 f3g2 b4c3\n"
            "info depth 3 seldepth 18 score cp 115 nodes 11177 nps N time T pv e2a6 e6d5 e5g6\n"
            "bestmove e2a6 ponder e6d5\n"
            "info depth 0 score mate 0\n"
            "info string No legal move: checkmate\n"
            "bestmove 0000\n");
}

}  // namespace
