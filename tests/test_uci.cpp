// The UCI protocol as match runners and interfaces speak it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "board.h"
#include "engine_run.h"
#include "session.h"
#include "util.h"

namespace {

// The position a UCI "position" line describes, or false.
bool board_of(const std::string &fen, const std::vector<std::string> &moves, Board &b) {
  b = Board::from_fen(tokenize(fen), false);
  for (const std::string &text : moves) {
    Move m;
    if (!Session::parse_legal_move(b, text, m)) return false;
    b.apply(m);
  }
  return true;
}

const char *const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A UCI session: the handshake, then commands, each waited on by the lines
// it must bring.
struct Uci_Session {
  Engine_Process e;
  bool open() {
    return e.start(BRELMOR_BINARY) && e.send("uci\n") && e.wait_for_lines("uciok", 1, 30);
  }
  // Sends text and waits until `count` lines starting with prefix have come
  // in all.
  bool ask(const std::string &text, const std::string &prefix, size_t count, double s = 60) {
    return e.send(text) && e.wait_for_lines(prefix, count, s);
  }
  std::vector<std::string> lines(const std::string &prefix) const {
    return lines_starting(e.out(), prefix);
  }
};

TEST(Uci, HandshakeOptionsAndOnlyUciAfterwards) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  ASSERT_TRUE(u.ask("isready\nfen\nbogus words\nping 3\nisready\n", "readyok", 2)) << u.e.out();
  const std::vector<std::string> out = lines_of(u.e.out());
  EXPECT_EQ(out.front().rfind("id name Brelmor ", 0), 0u);
  for (const char *option : {"option name Hash type spin",
                             "option name Clear Hash type button",
                             "option name Move Overhead type spin",
                             "option name Threads type spin"})
    EXPECT_EQ(u.lines(option).size(), 1u) << option;
  // Everything else is an info string: the native and xboard answers never come.
  for (const std::string &l : out)
    EXPECT_TRUE(l.rfind("id ", 0) == 0 || l.rfind("option ", 0) == 0 || l == "uciok" ||
                l == "readyok" || l.rfind("info string ", 0) == 0)
        << l;
  EXPECT_EQ(u.lines("info string Unknown command: ").size(), 3u) << u.e.out();
  EXPECT_EQ(u.e.finish().status, 0);
}

TEST(Uci, EveryGoGetsOneLegalBestmove) {
  struct Case {
    const char *position;
    const char *fen;  // the position it sets, and the moves after it
    std::vector<std::string> moves;
    const char *go;
  } cases[] = {
      {"position startpos", START_FEN, {}, "go depth 3"},
      {"position startpos moves e2e4 e7e5 g1f3",
       START_FEN,
       {"e2e4", "e7e5", "g1f3"},
       "go nodes 5000"},
      {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       {},
       "go movetime 100"},
      {"position startpos moves e2e4",
       START_FEN,
       {"e2e4"},
       "go wtime 1000 btime 1000 winc 10 binc 10 movestogo 5"},
      {"position startpos", START_FEN, {}, "go mate 1 depth 2"},
      // A clock gone negative under interface lag is an empty clock.
      {"position startpos", START_FEN, {}, "go wtime -50 btime 1000"},
  };
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  size_t answered = 0;
  for (const Case &c : cases) {
    ASSERT_TRUE(u.ask(std::string(c.position) + "\n" + c.go + "\n", "bestmove", ++answered))
        << c.go << "\n"
        << u.e.out();
    Board b;
    ASSERT_TRUE(board_of(c.fen, c.moves, b));
    const std::string best = u.lines("bestmove ").back();
    Move m;
    EXPECT_TRUE(Session::parse_legal_move(b, tokenize(best)[1], m)) << c.go << ": " << best;
  }
  // Thinking lines carry what interfaces read, the variation in coordinates
  // (the default search adds the table's fill and marks a bound).
  const std::regex info(
      R"(info depth \d+ seldepth \d+ score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? nodes \d+ nps \d+( hashfull \d+)? time \d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");
  for (const std::string &l : u.lines("info depth ")) EXPECT_TRUE(std::regex_match(l, info)) << l;
  EXPECT_FALSE(u.lines("info depth ").empty());
  EXPECT_EQ(u.e.finish().status, 0);
}

TEST(Uci, InfiniteSearchAnswersIsreadyAndStopsOnStopOnly) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  // A mate in one ends the search at once; the bestmove still waits for stop.
  ASSERT_TRUE(u.ask(
      "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\ngo infinite\nisready\n", "readyok", 1))
      << u.e.out();
  EXPECT_TRUE(u.lines("bestmove").empty()) << u.e.out();
  ASSERT_TRUE(u.ask("stop\n", "bestmove", 1)) << u.e.out();
  EXPECT_EQ(u.lines("bestmove ").back().substr(0, 13), "bestmove a1a8");
  // An extra stop answers nothing; the next search goes on.
  ASSERT_TRUE(u.ask("stop\nposition startpos\ngo infinite\n", "info depth 3", 1)) << u.e.out();
  ASSERT_TRUE(u.ask("stop\nisready\n", "readyok", 2)) << u.e.out();
  EXPECT_EQ(u.lines("bestmove").size(), 2u) << u.e.out();
  // quit during a search stops it at once; its move is still given.
  ASSERT_TRUE(u.ask("go infinite\nisready\n", "readyok", 3)) << u.e.out();
  ASSERT_TRUE(u.e.send("quit\n"));
  const Engine_Run r = u.e.finish();
  EXPECT_EQ(lines_starting(r.out, "bestmove").size(), 3u) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(Uci, BadPositionsAndOptionsLeaveTheSessionAsItWas) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  const char *bad[] = {
      "position startpos moves e2e4 e2e4",       // the second is no move of black
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1",  // no kings
      "position fen",
      "position sideways",
      "position startpos e2e4",  // moves without the word
      "setoption name Hash value lots",
      "setoption name Hash value 0",
      "setoption name Threads value 0",
      "setoption name Move Overhead value -5",
      "setoption name Nonexistent value 3",
      "setoption",
      "go depth x",
  };
  std::string script = "position startpos moves d2d4\n";
  for (const char *b : bad) script += std::string(b) + "\n";
  ASSERT_TRUE(u.ask(script + "go depth 2\n", "bestmove", 2)) << u.e.out();
  // Each bad line said why; the last good position, after d2d4, still
  // stands (go depth x searched it at the default time).
  EXPECT_GE(u.lines("info string ").size(), sizeof bad / sizeof *bad - 1) << u.e.out();
  Board b;
  ASSERT_TRUE(board_of(START_FEN, {"d2d4"}, b));
  for (const std::string &best : u.lines("bestmove ")) {
    Move m;
    EXPECT_TRUE(Session::parse_legal_move(b, tokenize(best)[1], m)) << best;
  }
  // A position without legal moves answers bestmove 0000.
  ASSERT_TRUE(u.ask("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo depth 3\n", "bestmove", 3));
  EXPECT_EQ(u.lines("bestmove ").back(), "bestmove 0000");
  EXPECT_EQ(u.e.finish().status, 0);
}

}  // namespace
