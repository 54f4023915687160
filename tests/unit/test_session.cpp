// Sessions in-process, each on an engine of its own: what one is told stays
// in its own engine and its own protocol; another session in the same process
// sees none of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chess/move_text.h"
#include "engine/engine.h"
#include "protocol/session.h"

namespace {

const char *const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// An engine, the session on it, and what the session wrote. Lines are given
// as the command loop gives them: each is carried out, then the engine has
// its turn.
class Test_Session {
 public:
  Test_Session()
      : engine_(std::make_unique<Engine>()),
        out_(open_memstream(&text_, &size_)),
        session_(*engine_, nullptr, out_) {}
  ~Test_Session() {
    fclose(out_);
    free(text_);
  }
  Test_Session(const Test_Session &) = delete;
  Test_Session &operator=(const Test_Session &) = delete;

  Session &session() { return session_; }
  Engine &engine() { return *engine_; }

  // Carries out the lines; false when one of them ends the session.
  bool send(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
      if (!session_.execute(line)) return false;
      session_.work();
    }
    return true;
  }
  // What the session wrote since the last call.
  std::string said() {
    fflush(out_);
    const std::string all(text_, size_);
    const std::string news = all.substr(read_);
    read_ = all.size();
    return news;
  }
  // The FEN of the session's position.
  std::string fen() { return engine_->board.to_fen(); }

 private:
  std::unique_ptr<Engine> engine_;
  char *text_ = nullptr;
  size_t size_ = 0;
  size_t read_ = 0;
  FILE *out_;
  Session session_;
};

TEST(Sessions, EachKeepsItsOwnGame) {
  struct Case {
    const char *name;
    std::vector<std::string> first, second;  // the lines, to the first session then the second
    const char *first_fen, *second_fen;      // where each stands after them
  };
  const Case cases[] = {
      {"a position set up in one",
       {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
       {},
       "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
       START_FEN},
      {"a move in each",
       {"e2e4"},
       {"usermove d2d4"},
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1"},
      {"a takeback in one",
       {"e2e4", "e7e5", "remove"},
       {"e2e4", "e7e5"},
       START_FEN,
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
      {"a new game in one",
       {"e2e4", "new"},
       {"e2e4"},
       START_FEN,
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
      {"a refused position in one",
       {"setboard 8/8/8/8/8/8/8/8 w - - 0 1", "e2e4"},
       {"e2e4"},
       START_FEN,
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Test_Session first, second;
    ASSERT_TRUE(first.send(c.first));
    ASSERT_TRUE(second.send(c.second));
    EXPECT_EQ(first.fen(), c.first_fen);
    EXPECT_EQ(second.fen(), c.second_fen);
  }
  // A refused set-up position refuses moves in its own session only.
  Test_Session refused, other;
  refused.send({"setboard 8/8/8/8/8/8/8/8 w - - 0 1"});
  EXPECT_FALSE(refused.engine().position_ok);
  EXPECT_TRUE(other.engine().position_ok);
  refused.said();
  refused.send({"e2e4"});
  EXPECT_EQ(refused.said(), "Illegal move: e2e4\n");
  other.send({"e2e4"});
  EXPECT_EQ(other.said(), "");
}

TEST(Sessions, OptionsAndProtocolStayInTheirOwnSession) {
  Test_Session uci, native;
  ASSERT_TRUE(uci.send({"uci",
                        "setoption name MultiPV value 3",
                        "setoption name Move Overhead value 100",
                        "setoption name Hash value 1",
                        "setoption name UCI_Chess960 value true",
                        "setoption name Ponder value true"}));
  ASSERT_TRUE(native.send({"multipv 2", "threads 2"}));
  EXPECT_EQ(uci.session().protocol, UCI);
  EXPECT_EQ(native.session().protocol, NATIVE);
  EXPECT_EQ(uci.engine().multipv, 3);
  EXPECT_EQ(native.engine().multipv, 2);
  EXPECT_EQ(uci.engine().clock.move_overhead, 100);
  EXPECT_EQ(native.engine().clock.move_overhead, DEFAULT_MOVE_OVERHEAD_MS);
  EXPECT_EQ(uci.engine().hash_mb, 1u);
  EXPECT_EQ(native.engine().hash_mb, static_cast<unsigned>(DEFAULT_SEARCHER_HASH_MB));
  EXPECT_TRUE(uci.engine().chess960);
  EXPECT_FALSE(native.engine().chess960);
  EXPECT_TRUE(uci.engine().ponder);
  EXPECT_FALSE(native.engine().ponder);
  EXPECT_EQ(uci.engine().threads(), 1);
  EXPECT_EQ(native.engine().threads(), 2);
  // UCI leaves the book to the interface; the terminal keeps it.
  EXPECT_FALSE(uci.engine().own_book);
  EXPECT_TRUE(native.engine().own_book);

  // Each answers in its own protocol's form, a refusal included.
  uci.said();
  native.said();
  uci.send({"frobnicate", "setoption name MultiPV value 0"});
  native.send({"frobnicate", "multipv 0"});
  EXPECT_EQ(uci.said(),
            "info string Unknown command: frobnicate\n"
            "info string MultiPV takes a whole number from 1 to 64: 0\n");
  EXPECT_EQ(native.said(),
            "Unrecognized command: frobnicate\n"
            "Error (bad line count): 0\n");
  EXPECT_EQ(uci.engine().multipv, 3);
  EXPECT_EQ(native.engine().multipv, 2);

  // xboard's thinking switch is its session's.
  Test_Session xboard;
  xboard.send({"xboard", "nopost"});
  EXPECT_FALSE(xboard.session().post);
  EXPECT_TRUE(native.session().post);
}

TEST(Sessions, EachSearchesItsOwnPosition) {
  // The engine of one session moves from its position; the other, told to
  // search another position meanwhile, moves from that one.
  Test_Session white, black;
  ASSERT_TRUE(white.send({"book off", "nopost", "sd 2"}));
  ASSERT_TRUE(black.send({"book off", "nopost", "sd 2", "classic on", "e2e4"}));
  white.said();
  black.said();
  const Board white_before = white.engine().board, black_before = black.engine().board;
  ASSERT_TRUE(white.send({"go"}));
  ASSERT_TRUE(black.send({"go"}));
  for (Test_Session *s : {&white, &black}) {
    const Board &before = s == &white ? white_before : black_before;
    const std::string said = s->said();
    SCOPED_TRACE(said);
    ASSERT_EQ(said.compare(0, 5, "move "), 0);
    Move m;
    ASSERT_TRUE(parse_legal_move(before, said.substr(5, said.find('\n') - 5), m));
    Board after = before;
    after.apply(m);
    EXPECT_EQ(s->engine().board.to_fen(), after.to_fen());
    EXPECT_EQ(s->engine().history.size(), before.to_move() == WHITE ? 1u : 2u);
  }
  EXPECT_FALSE(white.engine().classic_search);
  EXPECT_TRUE(black.engine().classic_search);
}

TEST(Sessions, ABookThatCannotBeUsedIsToldOnceAtTheFirstMoveItIsWantedFor) {
  // A book named at start is opened only when a move is wanted from it; one
  // that cannot be used is told once, and the engine searches instead.
  Test_Session s;
  const std::string missing = std::string(BRELMOR_DATA_DIR) + "/no-such-book.bin";
  s.engine().book_file = missing;
  s.engine().book_file_tried = false;
  ASSERT_TRUE(s.send({"nopost", "sd 1"}));
  EXPECT_EQ(s.said(), "");
  const std::string told = "Cannot use the book " + missing + " (";
  ASSERT_TRUE(s.send({"go"}));
  const std::string first = s.said();
  EXPECT_EQ(first.compare(0, told.size(), told), 0) << first;
  EXPECT_NE(first.find("; the engine plays without it\nmove "), std::string::npos) << first;
  ASSERT_TRUE(s.send({"new", "sd 1", "go"}));
  const std::string second = s.said();
  EXPECT_EQ(second.find("Cannot use the book"), std::string::npos) << second;
  EXPECT_EQ(second.compare(0, 5, "move "), 0) << second;
}

}  // namespace
