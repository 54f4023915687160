// The command sequences of real interfaces, as their debug logs show them,
// played through the engine program: xboard (a GUI game with Retract Move,
// Move Now and analysis; a two-engine match), GNOME Chess (protocol version
// 1, bare moves, sd 1), PyChess (book moves by setboard, takeback by two
// undos) and python-chess (clock, depth and time limits, undo, ping,
// analysis stopped with "." and "exit"). The test keeps its own copy of the
// game: every engine move must be legal on it, and after takebacks and
// analysis the engine's board must be the same.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "chess/board.h"
#include "chess/move_text.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

const char *const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

enum Op {
  SEND,        // text as it is
  USER,        // text with %m replaced by the user's move (the recorded one when legal)
  ENGINE,      // the engine's move: legal, and nothing but thinking output before it
  MOVE_NOW,    // text (a "?") while the engine thinks: the move follows at once
  TAKE_BACK,   // text takes back `plies` plies
  NO_MOVE,     // text, then a ping: the engine stays silent but for its answer
  ANALYSIS,    // analysis runs: thinking lines, no move; "." gets stat01
  SAME_BOARD,  // the engine's board is the test's
};

struct Step {
  Step(Op o, std::string t, std::string m = "") : op(o), text(std::move(t)), move(std::move(m)) {}
  Op op;
  std::string text;  // what the client sends ("new" and "setboard" restart the test's game)
  std::string move;  // USER: the move the client sent; TAKE_BACK: the number of plies
};

struct Dialogue {
  const char *name;
  std::vector<Step> steps;
};

bool thinking_line(const std::string &l) {
  return !l.empty() && l[0] >= '0' && l[0] <= '9' && tokenize(l).size() >= 5;
}

// Lines the protocol allows while the engine thinks or idles.
bool quiet_line(const std::string &l) {
  return thinking_line(l) || l.rfind("feature ", 0) == 0 || l.rfind("# ", 0) == 0 ||
         l.rfind("pong ", 0) == 0;
}

// Whether a move in the thinking line's notation is legal.
bool legal_san(const Board &b, std::string san) {
  while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (!c.apply(moves.move[i])) continue;
    std::string s = b.to_san(moves.move[i]);
    while (!s.empty() && (s.back() == '+' || s.back() == '#')) s.pop_back();
    if (s == san) return true;
  }
  return false;
}

class Replay {
 public:
  void run(const std::vector<Step> &steps) {
    games_.assign(1, Board::from_fen(START_FEN, false));
    for (const Step &s : steps) {
      SCOPED_TRACE(s.text);
      step(s);
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(engine_.finish(), 0);
  }

 private:
  const Board &board() const { return games_.back(); }

  // Sends text; "new" and "setboard" start the test's game afresh too.
  void send(const std::string &text) {
    ASSERT_TRUE(engine_.send(text));
    for (const std::string &l : lines_of(text)) {
      if (l == "new") games_.assign(1, Board::from_fen(START_FEN, false));
      if (l.rfind("setboard ", 0) == 0) games_.assign(1, Board::from_fen(l.substr(9), false));
    }
  }

  // Lines up to a ping's answer, none of them an error.
  std::vector<std::string> settle() {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_.until_pong(lines)) << "no answer to a ping";
    for (const std::string &l : lines) {
      EXPECT_NE(l.rfind("Error", 0), 0u) << l;
      EXPECT_NE(l.rfind("Illegal", 0), 0u) << l;
    }
    return lines;
  }

  void apply(const std::string &text, const char *who) {
    Move m;
    ASSERT_TRUE(parse_legal_move(board(), text, m))
        << who << " move " << text << " is illegal in " << board().to_fen();
    Board next = board();
    ASSERT_TRUE(next.apply(m));
    games_.push_back(next);
  }

  void engine_moves(int wait_ms) {
    std::string l;
    for (;;) {
      ASSERT_TRUE(engine_.line(l, wait_ms)) << "no move from the engine in " << board().to_fen();
      if (l.rfind("move ", 0) == 0) break;
      ASSERT_TRUE(quiet_line(l)) << l;
    }
    apply(l.substr(5), "the engine's");
  }

  void step(const Step &s) {
    switch (s.op) {
      case SEND:
        send(s.text);
        break;
      case USER: {
        std::string move = s.move;
        Move m;
        if (!parse_legal_move(board(), move, m)) {
          Move_Vector moves(board());
          for (int i = 0; i < moves.count; i++) {
            Board c = board();
            if (c.apply(moves.move[i])) {
              move = board().to_calg(moves.move[i]);
              break;
            }
          }
        }
        std::string text = s.text;
        text.replace(text.find("%m"), 2, move);
        send(text);
        apply(move, "the user's");
        break;
      }
      case ENGINE:
        engine_moves(60000);
        break;
      case MOVE_NOW: {
        // The clock gives the engine many seconds; it thinks a little first.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        std::string l;
        while (std::chrono::steady_clock::now() < until) {
          if (!engine_.line(l, 50)) continue;
          ASSERT_NE(l.rfind("move ", 0), 0u) << "the engine moved before it was told to";
          ASSERT_TRUE(quiet_line(l)) << l;
        }
        send(s.text);
        const auto asked = std::chrono::steady_clock::now();
        engine_moves(60000);
        // Left alone, the engine would give this move well over five seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        break;
      }
      case TAKE_BACK:
        send(s.text);
        for (int i = std::stoi(s.move); i > 0; i--) games_.pop_back();
        ASSERT_FALSE(games_.empty());
        break;
      case NO_MOVE:
        send(s.text);
        for (const std::string &l : settle()) EXPECT_TRUE(quiet_line(l)) << l;
        break;
      case ANALYSIS: {
        // Past a ping, the thinking lines are about the test's position: their
        // first move is legal there. "." is answered with the search's status.
        for (const std::string &l : settle()) EXPECT_NE(l.rfind("move ", 0), 0u) << l;
        std::string l;
        int thinking = 0;
        while (thinking < 2) {
          ASSERT_TRUE(engine_.line(l)) << "analysis printed no thinking lines";
          ASSERT_NE(l.rfind("move ", 0), 0u) << l;
          if (!thinking_line(l)) continue;
          thinking++;
          EXPECT_TRUE(legal_san(board(), tokenize(l)[4])) << l << " in " << board().to_fen();
        }
        send(".\n");
        int status = 0;
        for (const std::string &r : settle()) {
          EXPECT_NE(r.rfind("move ", 0), 0u) << r;
          status += r.rfind("stat01: ", 0) == 0;
          if (r.rfind("stat01: ", 0) == 0) {
            EXPECT_EQ(tokenize(r).size(), 6u) << r;
          }
        }
        EXPECT_EQ(status, 1) << "one stat01 line for one \".\"";
        break;
      }
      case SAME_BOARD: {
        send("fen\n");
        std::vector<std::string> lines = settle();
        std::vector<std::string> fens;
        for (const std::string &l : lines)
          if (!quiet_line(l)) fens.push_back(l);
        EXPECT_EQ(fens, std::vector<std::string>{board().to_fen()});
        break;
      }
    }
  }

  // The engine as the clients drive it: lines waited for in milliseconds, a
  // wait that runs out being no fault.
  struct Client_Engine {
    Engine_Process process;
    Client_Engine() { process.start(BRELMOR_BINARY); }
    bool send(const std::string &text) { return process.send(text); }
    bool line(std::string &l, int wait_ms = 60000) { return process.try_line(l, wait_ms / 1000.0); }
    bool until_pong(std::vector<std::string> &lines) { return process.until_pong(lines); }
    int finish() { return process.finish().status; }
  };
  Client_Engine engine_;
  std::vector<Board> games_;  // the positions since the last new or setboard
};

const char *const XBOARD_HELLO = "xboard\nprotover 2\n";
const char *const XBOARD_ACCEPTS =
    "accepted ping\naccepted setboard\naccepted playother\naccepted san\naccepted usermove\n"
    "accepted time\naccepted draw\naccepted sigint\naccepted sigterm\naccepted reuse\n"
    "accepted analyze\naccepted myname\naccepted colors\naccepted ics\naccepted name\n"
    "accepted pause\naccepted memory\naccepted done\n";

const Dialogue DIALOGUES[] = {
    // xboard 4.9 in Machine Black mode: the user moves, retracts both plies
    // (Retract Move), moves again and hurries the engine (Move Now); then
    // Analysis Mode with a move and a step back, Edit Game, Machine White,
    // and New Game, Quit. The clock is 5 minutes as in the log, moves come
    // from a shorter one. The engine's own book is off, as the user can set
    // it in the engine's options: a book move would come before Move Now.
    {"XboardGuiGame",
     {{SEND,
       std::string(XBOARD_HELLO) + XBOARD_ACCEPTS +
           "option OwnBook=0\n"
           "memory 68\nnew\nics -\nlevel 0 5 0\npost\nhard\nping 1\nforce\nping 2\n"
           "memory 68\nnew\nics -\nlevel 0 5 0\npost\nhard\nping 3\n"},
      {NO_MOVE, ""},
      {USER, "time 300\notim 300\nusermove %m\n", "e2e4"},
      {ENGINE, ""},
      {TAKE_BACK, "remove\n", "2"},
      {SAME_BOARD, ""},
      {USER, "time 30000\notim 29343\nusermove %m\n", "d2d4"},
      {MOVE_NOW, "?\n"},
      {SEND, "force\nanalyze\n"},
      {ANALYSIS, ""},
      {USER, "usermove %m\n", "c2c4"},
      {ANALYSIS, ""},
      {TAKE_BACK, "undo\n", "1"},
      {ANALYSIS, ""},
      {NO_MOVE, "exit\nforce\n"},
      {SAME_BOARD, ""},
      {SEND, "name root\ntime 300\notim 300\ngo\n"},
      {ENGINE, ""},
      {USER, "time 290\notim 290\nusermove %m\n", "d7d5"},
      {ENGINE, ""},
      {NO_MOVE, "force\nping 2\nmemory 68\nnew\nics -\nlevel 0 5 0\npost\nhard\nping 3\n"},
      {SAME_BOARD, ""},
      {SEND, "result * {xboard exit}\nforce\nping 4\nquit\n"}}},
    // xboard's two-machine match with the engine as first (white) player,
    // ending with xboard's adjudication.
    {"XboardMatch",
     {{SEND,
       std::string(XBOARD_HELLO) + XBOARD_ACCEPTS +
           "memory 68\nnew\nics -\nlevel 0 1 0\npost\nhard\nping 1\nforce\nping 2\n"},
      {NO_MOVE, "memory 68\nnew\nics -\nlevel 0 1 0\npost\nhard\nping 3\nforce\n"},
      {SEND, "computer\nname Fairy-Max 5.0b\ntime 300\notim 300\ngo\n"},
      {ENGINE, ""},
      {USER, "time 290\notim 295\nusermove %m\n", "b8c6"},
      {ENGINE, ""},
      {USER, "time 280\notim 290\nusermove %m\n", "d7d6"},
      {ENGINE, ""},
      {NO_MOVE, "result 1-0 {Xboard adjudication: Checkmate}\nforce\nping 4\n"},
      {SAME_BOARD, ""},
      {SEND, "quit\n"}}},
    // GNOME Chess 43, user white, easy: protocol version 1, bare moves, sd 1;
    // its undo button takes back two plies with "force" before each "undo".
    {"GnomeChessEasyAsBlack",
     {{SEND, "xboard\nrandom\neasy\nsd 1\n"},
      {USER, "force\n%m\ngo\n", "e2e4"},
      {ENGINE, ""},
      {USER, "force\n%m\ngo\n", "d2d4"},
      {ENGINE, ""},
      {USER, "force\n%m\ngo\n", "g1f3"},
      {ENGINE, ""},
      {TAKE_BACK, "force\nundo\nforce\nundo\n", "2"},
      {SAME_BOARD, ""},
      {USER, "force\n%m\ngo\n", "c2c4"},
      {ENGINE, ""},
      {SAME_BOARD, ""}}},
    // GNOME Chess, user black, hard: no limit at all, the engine opens.
    {"GnomeChessHardAsWhite",
     {{SEND, "xboard\nrandom\nhard\ngo\n"},
      {ENGINE, ""},
      {USER, "force\n%m\ngo\n", "e7e5"},
      {ENGINE, ""},
      {TAKE_BACK, "force\nundo\nforce\nundo\n", "2"},
      {USER, "force\n%m\ngo\n", "d7d5"},
      {ENGINE, ""},
      {SAME_BOARD, ""}}},
    // PyChess 1.0: the engine's book moves come as a setboard in force mode;
    // Ctrl+Z sends "force" and two undos.
    {"PyChess",
     {{SEND,
       std::string(XBOARD_HELLO) +
           "accepted ping\naccepted setboard\nrejected playother\naccepted san\n"
           "accepted usermove\naccepted time\naccepted draw\naccepted sigint\n"
           "rejected sigterm\nrejected reuse\naccepted analyze\naccepted myname\n"
           "accepted colors\nrejected ics\nrejected name\naccepted pause\n"
           "accepted memory\naccepted done\nnew\npost\nhard\nlevel 0 5 0\n"},
      {SEND, "time 299\notim 300\nforce\nforce\n"},
      {SEND, "setboard rnbqkbnr/ppp2ppp/4p3/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3\n"},
      {NO_MOVE, ""},
      {USER, "time 299\notim 275\nusermove %m\ngo\n", "g1f3"},
      {ENGINE, ""},
      {TAKE_BACK, "force\nundo\nundo\n", "2"},
      {SAME_BOARD, ""},
      {USER, "time 299\notim 275\nusermove %m\ngo\n", "h2h4"},
      {ENGINE, ""},
      {SAME_BOARD, ""}}},
    // python-chess 1.11's XBoardProtocol: play() under a clock, a depth and a
    // move time with undo in between, a ping, then analysis() stopped by
    // "." and "exit" sent together.
    {"PythonChess",
     {{SEND, std::string(XBOARD_HELLO) + "accepted memory\n"},
      {SEND, "new\nforce\nlevel 0 0:10 0.1\ntime 1000\notim 1000\nnopost\neasy\ngo\n"},
      {ENGINE, ""},
      {NO_MOVE, ""},
      {USER,
       "force\nusermove %m\nlevel 0 0:10 0.1\ntime 990\notim 1000\nnopost\neasy\ngo\n",
       "g8h6"},
      {ENGINE, ""},
      {NO_MOVE, ""},
      {TAKE_BACK, "force\nundo\n", "1"},
      {SEND, "sd 4\nnopost\neasy\ngo\n"},
      {ENGINE, ""},
      {NO_MOVE, ""},
      {TAKE_BACK, "force\nundo\n", "1"},
      {SEND, "st 0.3\nnopost\neasy\ngo\n"},
      {ENGINE, ""},
      {NO_MOVE, "ping 36816\n"},
      {SEND, "force\npost\nanalyze\n"},
      {ANALYSIS, ""},
      {NO_MOVE, ".\nexit\n"},
      {SAME_BOARD, ""},
      {SEND, "quit\n"}}},
};

void PrintTo(const Dialogue &d, std::ostream *os) { *os << d.name; }

class Client : public ::testing::TestWithParam<Dialogue> {};

TEST_P(Client, PlaysItsRecordedSequenceWithLegalMovesAndBoardsInStep) {
  Replay().run(GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Recorded, Client, ::testing::ValuesIn(DIALOGUES),
                         [](const ::testing::TestParamInfo<Dialogue> &i) { return i.param.name; });

}  // namespace
