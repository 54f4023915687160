// The UCI protocol as match runners and interfaces speak it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/util.h"
#include "chess/board.h"
#include "chess/move_text.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

// The position a UCI "position" line describes, or false.
bool board_of(const std::string &fen, const std::vector<std::string> &moves, Board &b) {
  b = Board::from_fen(tokenize(fen), false);
  for (const std::string &text : moves) {
    Move m;
    if (!parse_legal_move(b, text, m)) return false;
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
    EXPECT_TRUE(parse_legal_move(b, tokenize(best)[1], m)) << c.go << ": " << best;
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

TEST(Uci, BadOptionsAndGoArgumentsLeaveTheSessionAsItWas) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  const char *bad[] = {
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
  // Each bad line said why; the position, after d2d4, still stands (go
  // depth x searched it at the default time).
  EXPECT_GE(u.lines("info string ").size(), sizeof bad / sizeof *bad - 1) << u.e.out();
  Board b;
  ASSERT_TRUE(board_of(START_FEN, {"d2d4"}, b));
  for (const std::string &best : u.lines("bestmove ")) {
    Move m;
    EXPECT_TRUE(parse_legal_move(b, tokenize(best)[1], m)) << best;
  }
  // A position without legal moves answers bestmove 0000.
  ASSERT_TRUE(u.ask("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\ngo depth 3\n", "bestmove", 3));
  EXPECT_EQ(u.lines("bestmove ").back(), "bestmove 0000");
  EXPECT_EQ(u.e.finish().status, 0);
}

TEST(Uci, ARefusedPositionIsNeverPlayedFromThePositionBefore) {
  // Each is refused with a reason; the go after it plays no move of the
  // position before (after d2d4), but answers bestmove 0000.
  const char *bad[] = {
      "position startpos moves e2e4 e2e4",                   // the second is no move of black
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1",              // no kings
      "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkqK - 0 1",  // a castling letter twice
      "position fen",
      "position sideways",
      "position startpos e2e4",  // moves without the word
  };
  for (const char *line : bad) {
    const Engine_Run r = run_engine(std::string("uci\nposition startpos moves d2d4\n") + line +
                                    "\ngo depth 2\nisready\n");
    EXPECT_EQ(lines_starting(r.out, "bestmove ").size(), 1u) << line << r.out;
    EXPECT_EQ(lines_starting(r.out, "bestmove 0000").size(), 1u) << line << r.out;
    EXPECT_EQ(lines_starting(r.out, "info string ").size(), 2u) << line << r.out;
    EXPECT_EQ(lines_starting(r.out, "info depth").size(), 0u) << line << r.out;
  }
  // The next good position is searched again.
  const Engine_Run r = run_engine(
      "uci\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\nposition startpos\ngo depth 1\nisready\n");
  EXPECT_EQ(lines_starting(r.out, "bestmove 0000").size(), 0u) << r.out;
}

TEST(Uci, ALongGameLineIsReadWhole) {
  // 1000 plies of knight moves, then e2e4: more than 4095 characters.
  std::string line = "position startpos moves";
  std::vector<std::string> moves;
  for (int i = 0; i < 250; i++)
    for (const char *m : {"g1f3", "g8f6", "f3g1", "f6g8"}) moves.push_back(m);
  moves.push_back("e2e4");
  for (const std::string &m : moves) line += " " + m;
  ASSERT_GT(line.size(), 4095u);
  const Engine_Run r = run_engine("uci\n" + line + "\ngo depth 1\nisready\n");
  const std::vector<std::string> best = lines_starting(r.out, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << r.out;
  Board b;
  ASSERT_TRUE(board_of(START_FEN, moves, b));
  Move m;
  // Black's move: the line was read to its end.
  EXPECT_TRUE(parse_legal_move(b, tokenize(best[0])[1], m)) << best[0];
}

TEST(Uci, MateLimitsIterationsAndOneLegalMove) {
  struct Case {
    const char *position;
    const char *go;
    const char *best;             // the move, or "" for any
    int first_depth, last_depth;  // the info lines wanted: one per iteration
  } cases[] = {
      // The shortest mate is in 2: a search for a mate in 1 still ends, and
      // gives the best move.
      {"fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
       "go mate 1",
       "d5f6",
       1,
       0},
      {"fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
       "go mate 2",
       "d5f6",
       1,
       0},
      // A mate found at depth 1 is still told at every depth searched.
      {"fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go depth 8", "a1a8", 1, 8},
      // On the clock: one legal move, and a mate found, are played at once.
      {"fen k7/8/8/8/8/8/1r6/K7 w - - 0 1", "go movetime 60000", "a1b2", 1, 1},
      {"fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go wtime 600000 btime 600000", "a1a8", 1, 0},
  };
  for (const Case &c : cases) {
    Uci_Session u;
    ASSERT_TRUE(u.open()) << u.e.fault();
    // Within the time the run allows, far less than the clock gives.
    ASSERT_TRUE(
        u.ask(std::string("position ") + c.position + "\n" + c.go + "\n", "bestmove", 1, 30))
        << c.go << "\n"
        << u.e.out();
    EXPECT_EQ(tokenize(u.lines("bestmove ")[0])[1], c.best) << c.go;
    const std::vector<std::string> info = u.lines("info depth ");
    ASSERT_FALSE(info.empty()) << c.go;
    EXPECT_EQ(info[0].rfind("info depth " + std::to_string(c.first_depth) + " ", 0), 0u) << c.go;
    if (c.last_depth > 0) {
      ASSERT_EQ(info.size(), static_cast<size_t>(c.last_depth - c.first_depth + 1)) << u.e.out();
      for (int d = c.first_depth; d <= c.last_depth; d++)
        EXPECT_EQ(info[d - c.first_depth].rfind("info depth " + std::to_string(d) + " ", 0), 0u)
            << u.e.out();
    }
    EXPECT_EQ(u.e.finish().status, 0);
  }
}

TEST(Uci, ThreadsCountOnlyThisSearchsNodes) {
  // The last search's helpers ran long; the next search's first line
  // counts nodes of its own only.
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  ASSERT_TRUE(
      u.ask("setoption name Threads value 3\nposition startpos\ngo movetime 500\n", "bestmove", 1));
  ASSERT_TRUE(u.ask("position startpos moves e2e4\ngo depth 1\n", "bestmove", 2));
  const std::vector<std::string> info = u.lines("info depth 1 ");
  ASSERT_EQ(info.size(), 2u) << u.e.out();
  const string_vector t = tokenize(info[1]);
  const auto at = std::find(t.begin(), t.end(), "nodes");
  ASSERT_NE(at, t.end());
  EXPECT_LT(std::stoull(*(at + 1)), 100000u) << info[1];
  EXPECT_EQ(u.e.finish().status, 0);
}

}  // namespace

namespace {

// The moves of the "bestmove" lines, in order.
std::vector<std::string> bestmoves(const Uci_Session &u) {
  std::vector<std::string> moves;
  for (const std::string &l : u.lines("bestmove ")) moves.push_back(tokenize(l)[1]);
  return moves;
}

}  // namespace

TEST(Uci, PonderingWaitsForPonderhitOrStopAndGivesOneBestmove) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  ASSERT_TRUE(u.ask("setoption name Ponder value true\nisready\n", "readyok", 1));
  // A ponder search that has reached its depth still waits for the hit;
  // the hit then gives the move at once.
  ASSERT_TRUE(u.ask("position startpos moves e2e4 e7e5\ngo ponder depth 3\n", "info depth 3", 1));
  ASSERT_TRUE(u.ask("isready\n", "readyok", 2));
  EXPECT_TRUE(u.lines("bestmove").empty()) << u.e.out();
  ASSERT_TRUE(u.ask("ponderhit\n", "bestmove", 1)) << u.e.fault();
  EXPECT_EQ(u.lines("info string Ponder hit").size(), 1u) << u.e.out();
  // Without a deadline until the hit; then the clock of GO counts from it.
  ASSERT_TRUE(
      u.ask("position startpos moves e2e4 e7e5 g1f3\ngo ponder wtime 2000 btime 2000\n"
            "isready\n",
            "readyok",
            3));
  ASSERT_TRUE(u.ask("isready\n", "info depth 14", 1)) << u.e.out();
  EXPECT_EQ(u.lines("bestmove").size(), 1u) << u.e.out();
  ASSERT_TRUE(u.ask("ponderhit\n", "bestmove", 2, 30)) << u.e.fault();
  // STOP while pondering: one bestmove, and a later ponderhit is nothing.
  ASSERT_TRUE(u.ask("position startpos\ngo ponder wtime 2000 btime 2000\nisready\n", "readyok", 5));
  ASSERT_TRUE(u.ask("stop\nponderhit\nisready\n", "readyok", 6));
  EXPECT_EQ(u.lines("bestmove").size(), 3u) << u.e.out();
  EXPECT_EQ(u.lines("info string Ponder hit").size(), 2u) << u.e.out();
  for (const std::string &m : bestmoves(u)) EXPECT_NE(m, "0000");
  EXPECT_EQ(u.e.finish().status, 0);
}

TEST(Uci, SearchmovesKeepsTheRootToTheLegalMovesGiven) {
  struct Case {
    const char *go;
    std::vector<std::string> allowed;  // empty: any move
    size_t notes;                      // info string lines about searchmoves
  } cases[] = {
      {"go depth 6 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}, 0},
      {"go searchmoves h2h4 depth 5", {"h2h4"}, 0},
      // Illegal moves are named together in one line.
      {"go depth 5 searchmoves e7e5 a2a3 e2e5 b1b3 c7c5 g1h3 d1d8", {"a2a3", "g1h3"}, 1},
      // None legal: every move is searched.
      {"go depth 3 searchmoves e7e5 e2e5", {}, 2},
  };
  for (const Case &c : cases) {
    Uci_Session u;
    ASSERT_TRUE(u.open()) << u.e.fault();
    ASSERT_TRUE(u.ask(std::string("position startpos\n") + c.go + "\n", "bestmove", 1)) << c.go;
    const std::vector<std::string> moves = bestmoves(u);
    if (!c.allowed.empty()) {
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), moves[0]), c.allowed.end())
          << c.go << ": " << moves[0];
    }
    EXPECT_EQ(u.lines("info string searchmoves").size(), c.notes) << c.go << "\n" << u.e.out();
    EXPECT_EQ(u.lines("info string Unknown").size(), 0u) << u.e.out();
    // Every line of the thinking starts with an allowed move.
    for (const std::string &l : u.lines("info depth")) {
      const std::string first = tokenize(l.substr(l.find(" pv ") + 4))[0];
      if (!c.allowed.empty()) {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), first), c.allowed.end()) << l;
      }
    }
    EXPECT_EQ(u.e.finish().status, 0);
  }
}

TEST(Uci, MultiPvReportsThatManyDistinctLinesBestFirstAtEachDepth) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  ASSERT_TRUE(
      u.ask("setoption name MultiPV value 3\nposition startpos moves e2e4 e7e5\n"
            "go depth 7\n",
            "bestmove",
            1));
  const std::regex line(R"(^info depth (\d+) .*multipv (\d) score cp (-?\d+) .* pv (\S+))");
  std::map<int, std::vector<std::pair<int, std::string>>> by_depth;
  for (const std::string &l : u.lines("info depth")) {
    std::smatch m;
    if (!std::regex_search(l, m, line) || l.find("bound") != std::string::npos) continue;
    auto &lines = by_depth[std::stoi(m[1])];
    EXPECT_EQ(std::stoi(m[2]), static_cast<int>(lines.size()) + 1) << l;
    lines.push_back({std::stoi(m[3]), m[4]});
  }
  ASSERT_EQ(by_depth.size(), 7u) << u.e.out();
  for (const auto &d : by_depth) {
    ASSERT_EQ(d.second.size(), 3u) << "depth " << d.first;
    EXPECT_GE(d.second[0].first, d.second[1].first);
    EXPECT_GE(d.second[1].first, d.second[2].first);
    std::set<std::string> firsts;
    for (const auto &l : d.second) firsts.insert(l.second);
    EXPECT_EQ(firsts.size(), 3u) << "depth " << d.first;
  }
  EXPECT_EQ(bestmoves(u)[0], by_depth[7][0].second);
  EXPECT_EQ(u.e.finish().status, 0);
}

TEST(Uci, LimitedStrengthSpendsItsNodesAndNamesTheMoveItPlays) {
  Uci_Session u;
  ASSERT_TRUE(u.open()) << u.e.fault();
  ASSERT_EQ(u.lines("option name UCI_LimitStrength type check default false").size(), 1u);
  ASSERT_EQ(u.lines("option name UCI_Elo type spin default 1500 min 1350 max 2400").size(), 1u);
  ASSERT_TRUE(
      u.ask("setoption name UCI_Elo value 3000\nsetoption name UCI_Elo value 1350\n"
            "setoption name UCI_LimitStrength value true\nisready\n",
            "readyok",
            1));
  EXPECT_EQ(u.lines("info string UCI_Elo takes a whole number from 1350 to 2400: 3000").size(), 1u)
      << u.e.out();
  for (int game = 0; game < 4; game++)
    ASSERT_TRUE(u.ask("position startpos moves d2d4 d7d5\ngo wtime 60000 btime 60000\n",
                      "bestmove",
                      static_cast<size_t>(game + 1)));
  const std::vector<std::string> notes = u.lines("info string Elo 1350: plays ");
  const std::vector<std::string> moves = bestmoves(u);
  ASSERT_EQ(notes.size(), 4u) << u.e.out();
  for (size_t i = 0; i < notes.size(); i++) EXPECT_EQ(tokenize(notes[i])[5], moves[i]) << notes[i];
  // The budget of the lowest level, with four lines searched: far below what
  // a minute's clock would spend.
  for (const std::string &l : u.lines("info depth")) {
    const std::string after = l.substr(l.find(" nodes ") + 7);
    EXPECT_LT(std::stoull(after), 20000u) << l;
  }
  // Off again: no note.
  ASSERT_TRUE(u.ask("setoption name UCI_LimitStrength value false\ngo depth 4\n", "bestmove", 5));
  EXPECT_EQ(u.lines("info string Elo").size(), 4u);
  EXPECT_EQ(u.e.finish().status, 0);
}
