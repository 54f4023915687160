// Opening books: the polyglot key and move code, book files good and bad,
// and the book move played in each protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_text.h"
#include "chess/polyglot.h"
#include "engine/book.h"
#include "engine_run.h"
#include "protocol/session.h"

namespace {

const char *const DEBIAN_BOOK = "/usr/share/games/gnuchess/book.bin";
const char *const START_FEN_TEXT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The position after the moves (coordinate text, blank-separated) from the start.
Board after(const std::string &moves) {
  Board b = Board::startpos();
  std::istringstream words(moves);
  for (std::string w; words >> w;) {
    Move m;
    EXPECT_TRUE(parse_legal_move(b, w, m)) << w << " in " << moves;
    b.apply(m);
  }
  return b;
}

// ------------------------------------------------------------------- the key

TEST(PolyglotKey, MatchesThePublishedKeys) {
  // The test keys published with the format's description: castling rights
  // lost one side at a time, and en passant counted only where a pawn of
  // the side to move stands beside the pawn that made the double step.
  struct Case {
    const char *fen;
    uint64 key;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ULL},
      {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ULL},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(polyglot::key(Board::from_fen(std::string(c.fen), false)), c.key) << c.fen;
  }
  // The same positions reached by moves: the key follows the game as the
  // board keeps it, not only a position read from text.
  EXPECT_EQ(polyglot::key(after("e2e4 d7d5 e4e5 f7f5")), 0x22a48b5a8e47ff78ULL);
  EXPECT_EQ(polyglot::key(after("e2e4 d7d5 e4e5 f7f5 e1e2 e8f7")), 0x00fdd303c946bdd9ULL);
  EXPECT_EQ(polyglot::key(after("a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3")), 0x5c3f9b829b279560ULL);
}

// ----------------------------------------------------------- the move code

uint16 code(const char *from, const char *to, int promotion = 0) {
  auto square = [](const char *s) { return (s[1] - '1') * 8 + (s[0] - 'a'); };
  return static_cast<uint16>(square(to) | square(from) << 6 | promotion << 12);
}

TEST(PolyglotMove, DecodesTheFormatsCodesToLegalMovesOnly) {
  const char *castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char *castles_black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
  const char *promotes = "1n5k/P7/8/8/8/8/8/K7 w - - 0 1";
  struct Case {
    const char *fen;
    uint16 code;
    const char *move;  // empty: no move
  } cases[] = {
      {START_FEN_TEXT, code("e2", "e4"), "e2e4"},
      {START_FEN_TEXT, code("g1", "f3"), "g1f3"},
      // Castling is the king taking its own rook.
      {castles, code("e1", "h1"), "e1g1"},
      {castles, code("e1", "a1"), "e1c1"},
      {castles_black, code("e8", "h8"), "e8g8"},
      {castles_black, code("e8", "a8"), "e8c8"},
      // Written the other way, or without the right, it names no move.
      {castles, code("e1", "g1"), "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", code("e1", "h1"), ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", code("e1", "g1"), ""},
      // A king next to its rook does not castle by taking it.
      {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", code("e1", "f1"), ""},
      // Promotions, and captures that promote, need their piece.
      {promotes, code("a7", "a8", 4), "a7a8q"},
      {promotes, code("a7", "a8", 1), "a7a8n"},
      {promotes, code("a7", "b8", 3), "a7b8r"},
      {promotes, code("a7", "b8", 2), "a7b8b"},
      {promotes, code("a7", "a8"), ""},
      {promotes, code("a7", "a8", 5), ""},
      {START_FEN_TEXT, code("e2", "e4", 4), ""},
      // a1a1, a move of the other side, an impossible move, a pinned piece.
      {START_FEN_TEXT, 0, ""},
      {START_FEN_TEXT, code("e7", "e5"), ""},
      {START_FEN_TEXT, code("e2", "e5"), ""},
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", code("e2", "d3"), ""},
  };
  for (const Case &c : cases) {
    const Board b = Board::from_fen(std::string(c.fen), false);
    const Move m = polyglot::decode_move(b, c.code);
    EXPECT_EQ(m == NULL_MOVE ? std::string() : b.to_calg(m), c.move) << c.fen << " " << c.code;
  }
}

TEST(PolyglotMove, EveryLegalMoveSurvivesEncodingAndDecoding) {
  const char *fens[] = {
      START_FEN_TEXT,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
  };
  for (const char *fen : fens) {
    const Board b = Board::from_fen(std::string(fen), false);
    Move_Vector moves(b);
    for (int i = 0; i < moves.count; i++) {
      Board child = b;
      if (!child.apply(moves.move[i])) continue;
      const Move back = polyglot::decode_move(b, polyglot::encode_move(b, moves.move[i]));
      EXPECT_EQ(b.to_calg(back), b.to_calg(moves.move[i])) << fen;
    }
  }
}

// --------------------------------------------------------------- book files

// A book written by the test: entries for positions given by their moves
// from the start, the move as coordinate text (castling as the king's move),
// and its weight.
struct Fixture_Entry {
  std::string position;
  std::string move;
  unsigned weight;
};

// Unrelated entries around the fixture's own, so that a lookup has a real
// search to make: random keys, sorted in with the rest.
const int FILLER_ENTRIES = 3000;

void write_book(const std::string &path, const std::vector<Fixture_Entry> &entries,
                int filler = FILLER_ENTRIES) {
  std::vector<Book_Entry> book;
  for (const Fixture_Entry &f : entries) {
    const Board b = after(f.position);
    const Move m = b.from_calg(f.move);
    book.push_back(Book_Entry{
        polyglot::key(b), polyglot::encode_move(b, m), static_cast<uint16>(f.weight), 0});
  }
  Book_Random random(12345);
  for (int i = 0; i < filler; i++)
    book.push_back(Book_Entry{random.next(), static_cast<uint16>(random.next()), 7, 0});
  std::stable_sort(book.begin(), book.end(), [](const Book_Entry &a, const Book_Entry &b) {
    return a.key < b.key;
  });
  std::ofstream out(path, std::ios::binary);
  for (const Book_Entry &e : book) {
    unsigned char bytes[Book_Entry::SIZE];
    e.write(bytes);
    out.write(reinterpret_cast<const char *>(bytes), sizeof bytes);
  }
}

void write_bytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Two first moves, two replies to each, one third move after each pair.
const std::vector<Fixture_Entry> TREE = {
    {"", "e2e4", 1},
    {"", "d2d4", 1},
    {"e2e4", "e7e5", 1},
    {"e2e4", "c7c5", 1},
    {"d2d4", "d7d5", 1},
    {"d2d4", "g8f6", 1},
    {"e2e4 e7e5", "g1f3", 1},
    {"e2e4 c7c5", "g1f3", 1},
    {"d2d4 d7d5", "c2c4", 1},
    {"d2d4 g8f6", "c2c4", 1},
};

class Book_Files : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("brelmor-book"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(Book_Files, MovesOfAPositionAndTheWeightedPick) {
  const std::string file = path("book.bin");
  write_book(file,
             {{"", "e2e4", 300},
              {"", "e2e5", 1000},  // no move: left out
              {"", "d2d4", 100},
              {"", "c2c4", 0},  // never picked
              {"e2e4", "e7e5", 5},
              {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "e1h1", 9}});
  Opening_Book book;
  ASSERT_TRUE(book.open(file)) << book.problem();
  EXPECT_EQ(book.entries(), 6u + FILLER_ENTRIES);

  const Board start = Board::startpos();
  std::vector<std::string> listed;
  for (const Book_Move &m : book.moves(start))
    listed.push_back(start.to_calg(m.move) + ":" + std::to_string(m.weight));
  EXPECT_EQ(listed, (std::vector<std::string>{"e2e4:300", "d2d4:100", "c2c4:0"}));

  // Picks follow the weights, and a seed gives its picks again.
  Book_Random random(7);
  std::map<std::string, int> count;
  std::string first_picks;
  for (int i = 0; i < 4000; i++) {
    const std::string m = start.to_calg(book.pick(start, random));
    count[m]++;
    if (i < 20) first_picks += m + " ";
  }
  EXPECT_EQ(count.size(), 2u);
  EXPECT_NEAR(count["e2e4"], 3000, 150);
  EXPECT_NEAR(count["d2d4"], 1000, 150);
  Book_Random again(7), other(8);
  std::string replay, other_picks;
  for (int i = 0; i < 20; i++) {
    replay += start.to_calg(book.pick(start, again)) + " ";
    other_picks += start.to_calg(book.pick(start, other)) + " ";
  }
  EXPECT_EQ(replay, first_picks);
  EXPECT_NE(other_picks, first_picks);

  // Any position of the book, castling among its moves; none for others.
  EXPECT_EQ(book.pick(after("e2e4"), random), after("e2e4").from_calg("e7e5"));
  const Board italian = after("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6");
  EXPECT_EQ(italian.to_calg(book.pick(italian, random)), "e1g1");
  EXPECT_EQ(book.pick(after("d2d4"), random), NULL_MOVE);
  EXPECT_TRUE(book.moves(after("g1f3")).empty());
}

TEST_F(Book_Files, FilesThatAreNoBookAreRefusedWithTheReason) {
  const std::string good = path("good.bin");
  write_book(good, TREE, 40);
  std::string unsorted = read_file(good);
  std::swap_ranges(unsorted.begin(), unsorted.begin() + 16, unsorted.end() - 16);
  std::filesystem::create_directory(path("folder.bin"));
  // A named pipe must not wait for a writer.
  ASSERT_EQ(mkfifo(path("pipe.bin").c_str(), 0600), 0);
  write_bytes(path("empty.bin"), "");
  write_bytes(path("short.bin"), read_file(good).substr(0, 17));
  write_bytes(path("cut.bin"), read_file(good).substr(0, 16 * 20 + 5));
  write_bytes(path("unsorted.bin"), unsorted);
  std::string text = "zebras, not a book: a text file of words that is padded to 64.";
  text.resize(64, '.');
  write_bytes(path("text.bin"), text);
  struct Case {
    const char *name;
    const char *problem;
  } cases[] = {
      {"missing.bin", "No such file"},
      {"folder.bin", "not a file"},
      {"pipe.bin", "not a file"},
      {"empty.bin", "empty"},
      {"short.bin", "not a whole number of 16-byte entries"},
      {"cut.bin", "not a whole number of 16-byte entries"},
      {"unsorted.bin", "not in key order"},
      {"text.bin", "not in key order"},
  };
  for (const Case &c : cases) {
    Opening_Book book;
    ASSERT_TRUE(book.open(good));
    // A failed open leaves no book behind, not the one open before.
    EXPECT_FALSE(book.open(path(c.name))) << c.name;
    EXPECT_NE(book.problem().find(c.problem), std::string::npos)
        << c.name << ": " << book.problem();
    EXPECT_FALSE(book.is_open()) << c.name;
    EXPECT_TRUE(book.moves(Board::startpos()).empty()) << c.name;
    Book_Random random(1);
    EXPECT_EQ(book.pick(Board::startpos(), random), NULL_MOVE) << c.name;
  }
}

TEST(DebianBook, GivesLegalMovesFromTheStartAndLater) {
  Opening_Book book;
  if (!book.open(DEBIAN_BOOK)) GTEST_SKIP() << "no gnuchess-book: " << book.problem();
  for (const char *line : {"", "e2e4", "e2e4 c7c5", "d2d4 g8f6 c2c4"}) {
    const Board b = after(line);
    const std::vector<Book_Move> moves = book.moves(b);
    EXPECT_GE(moves.size(), 2u) << line;
    for (const Book_Move &m : moves) {
      Board child = b;
      EXPECT_TRUE(child.apply(m.move)) << line;
    }
  }
  bool has_e4 = false;
  for (const Book_Move &m : book.moves(Board::startpos()))
    has_e4 = has_e4 || Board::startpos().to_calg(m.move) == "e2e4";
  EXPECT_TRUE(has_e4);
}

// ------------------------------------------------------ the engine's book

// One exchange with the engine: text sent, then a wait until `count` lines
// starting with `prefix` have come in all (none when count is 0).
struct Exchange {
  std::string text;
  std::string prefix;
  size_t count;
};

// The output of a run of exchanges; the end of the input ends the program.
std::string converse(const std::vector<Exchange> &script,
                     const std::string &program = BRELMOR_BINARY) {
  Engine_Process e;
  EXPECT_TRUE(e.start(program)) << e.fault();
  for (const Exchange &x : script) {
    EXPECT_TRUE(e.send(x.text)) << e.fault();
    if (x.count > 0) {
      EXPECT_TRUE(e.wait_for_lines(x.prefix, x.count, 60)) << e.fault() << e.out();
    }
  }
  return finish_run(e, 60, "the exchanges").out;
}

// The moves of a run, each as "book <move>" when the line just before it
// told a book move of that move, else as the move alone.
std::vector<std::string> played(const std::string &out, const std::string &book_prefix,
                                const std::string &move_prefix) {
  std::vector<std::string> moves;
  std::string book;
  for (const std::string &l : lines_of(out)) {
    if (l.rfind(book_prefix, 0) == 0) {
      book = l.substr(book_prefix.size());
      continue;
    }
    if (l.rfind(move_prefix, 0) == 0) {
      std::string m = l.substr(move_prefix.size());
      m = m.substr(0, m.find(' '));
      moves.push_back(m == book ? "book " + m : m);
    }
    book.clear();
  }
  return moves;
}

bool is_book(const std::string &m) { return m.rfind("book ", 0) == 0; }

TEST_F(Book_Files, EachProtocolPlaysTheBookMoveBeforeAnySearch) {
  const std::string file = path("tree.bin");
  write_book(file, TREE);
  const std::set<std::string> first = {"book e2e4", "book d2d4"};
  const std::set<std::string> replies = {"book e7e5", "book c7c5"};

  // UCI: off until OwnBook is set; not for an infinite search.
  const std::string uci = converse({
      {"uci\nsetoption name Book File value " + file + "\nposition startpos\ngo depth 1\n",
       "bestmove",
       1},
      {"setoption name OwnBook value true\ngo depth 5\n", "bestmove", 2},
      {"go infinite\n", "info depth 2", 1},
      {"stop\n", "bestmove", 3},
      {"position startpos moves e2e4\ngo wtime 100 btime 100\n", "bestmove", 4},
  });
  std::vector<std::string> m = played(uci, "info string book move ", "bestmove ");
  ASSERT_EQ(m.size(), 4u) << uci;
  EXPECT_FALSE(is_book(m[0])) << uci;
  EXPECT_TRUE(first.count(m[1])) << uci;
  EXPECT_FALSE(is_book(m[2])) << uci;
  EXPECT_TRUE(replies.count(m[3])) << uci;
  EXPECT_EQ(lines_starting(uci, "info string book move").size(), 2u) << uci;
  EXPECT_NE(uci.find("option name OwnBook type check default false\n"), std::string::npos);

  // xboard: on, as announced; the book answers the user's move.
  const std::string xb =
      converse({{"xboard\nprotover 2\noption Book File=" + file + "\nnew\npost\nusermove e2e4\n",
                 "move ",
                 1}});
  m = played(xb, "# book move ", "move ");
  ASSERT_EQ(m.size(), 1u) << xb;
  EXPECT_TRUE(replies.count(m[0])) << xb;

  // Native: BOOK names the file and turns the book on; BOOK OFF turns it off.
  const std::string native =
      converse({{"book off\nbook " + file + "\nbook\nnew\nmove e2e4\n", "move ", 1},
                {"book off\nnew\nsd 1\nmove e2e4\n", "move ", 2}});
  m = played(native, "book move ", "move ");
  ASSERT_EQ(m.size(), 2u) << native;
  EXPECT_TRUE(replies.count(m[0])) << native;
  EXPECT_FALSE(is_book(m[1])) << native;
  const std::string entries = std::to_string(TREE.size() + FILLER_ENTRIES);
  EXPECT_EQ(lines_starting(native, "book on, " + file + " (" + entries + " entries)").size(), 1u)
      << native;
}

TEST_F(Book_Files, AFileThatCannotBeUsedIsToldOnceAndPlayGoesOn) {
  const std::string bad = path("bad.bin");
  write_bytes(bad, std::string(96, 'z') + std::string(64, 'a'));
  const std::string missing = path("missing.bin");
  struct Case {
    std::vector<Exchange> script;
    std::string told;  // the start of the one line that tells
    std::string move;  // the start of a move line
  } cases[] = {
      {{{"uci\nsetoption name OwnBook value true\nsetoption name Book File value " + bad +
             "\nposition startpos\ngo depth 1\n",
         "bestmove",
         1},
        {"position startpos moves e2e4\ngo depth 1\n", "bestmove", 2}},
       "info string Cannot use the book " + bad + " (not a polyglot book",
       "bestmove "},
      {{{"uci\nsetoption name Book File value " + missing +
             "\nsetoption name OwnBook value true\nposition startpos\ngo depth 1\n",
         "bestmove",
         1},
        {"go depth 1\n", "bestmove", 2}},
       "info string Cannot use the book " + missing + " (No such file",
       "bestmove "},
      {{{"xboard\nprotover 2\noption Book File=" + bad + "\nnew\nsd 1\nusermove e2e4\n",
         "move ",
         1},
        {"usermove d2d4\n", "move ", 2}},
       "telluser Cannot use the book " + bad + " (not a polyglot book",
       "move "},
      {{{"book " + missing + "\nnew\nsd 1\nmove e2e4\n", "move ", 1}, {"move d2d4\n", "move ", 2}},
       "Cannot use the book " + missing + " (No such file",
       "move "},
  };
  for (const Case &c : cases) {
    const std::string out = converse(c.script);
    EXPECT_EQ(lines_starting(out, c.told).size(), 1u) << out;
    size_t told = 0;
    for (const std::string &l : lines_of(out))
      told += l.find("Cannot") != std::string::npos || l.find("book move") != std::string::npos;
    EXPECT_EQ(told, 1u) << out;
    EXPECT_EQ(lines_starting(out, c.move).size(), 2u) << out;
  }
}

TEST_F(Book_Files, BadBookSettingsGetOneLineAndChangeNothing) {
  const std::string file = path("tree.bin");
  write_book(file, TREE);
  const std::string status =
      "book on, " + file + " (" + std::to_string(TREE.size() + FILLER_ENTRIES) + " entries)";
  struct Case {
    const char *setting;
    const char *answer;
  } cases[] = {
      {"book seed", "Error (book seed needs a number): "},
      {"book seed -4", "Error (book seed needs a number): -4"},
      {"book seed 99999999999999999999", "Error (book seed needs a number): 99999999999999999999"},
      {"option OwnBook=yes", "Error (bad value): yes"},
      {"option OwnBook", "Error (bad value): "},
      {"option =1", "Error (unknown option): "},
      {"option Contempt=1", "Error (unknown option): Contempt"},
  };
  for (const Case &c : cases) {
    const std::string out =
        converse({{"book " + file + "\n" + c.setting + "\nbook\n", "book on", 1}});
    EXPECT_EQ(out, std::string(c.answer) + "\n" + status + "\n") << c.setting;
  }
  const std::string uci = converse(
      {{"uci\nsetoption name OwnBook value yes\nposition startpos\ngo depth 1\n", "bestmove", 1}});
  EXPECT_EQ(lines_starting(uci, "info string OwnBook takes true or false: yes").size(), 1u) << uci;
  EXPECT_EQ(uci.find("book move"), std::string::npos) << uci;
  const std::string none = converse({{"book off\nbook <empty>\nbook\n", "book on", 1}});
  EXPECT_EQ(none, "No book file: the engine plays without a book\nbook on, no file\n");
}

TEST_F(Book_Files, TheBookBesideTheProgramIsOnAtTheTerminalAndUnderXboardOnly) {
  // A copy of the program with a book beside it, as the README tells.
  const std::string program = path("brelmor");
  std::filesystem::copy_file(BRELMOR_BINARY, program);
  write_book(path("brelmor.bin"), TREE);
  std::string out = converse({{"new\ngo\n", "move ", 1}}, program);
  EXPECT_EQ(lines_starting(out, "book move ").size(), 1u) << out;
  out = converse({{"xboard\nprotover 2\nnew\ngo\n", "move ", 1}}, program);
  EXPECT_EQ(lines_starting(out, "# book move ").size(), 1u) << out;
  EXPECT_EQ(
      lines_starting(out, "feature option=\"Book File -file " + path("brelmor.bin") + "\"").size(),
      1u)
      << out;
  out = converse({{"uci\nposition startpos\ngo depth 1\n", "bestmove", 1}}, program);
  EXPECT_EQ(out.find("book move"), std::string::npos) << out;
  EXPECT_EQ(lines_starting(out, "option name Book File type string default " + path("brelmor.bin"))
                .size(),
            1u)
      << out;
}

// The engine plays both sides from the start: GO after each of its moves.
std::vector<std::string> self_game(const std::string &setup, size_t plies) {
  std::vector<Exchange> script{{setup + "new\nsd 1\ngo\n", "move ", 1}};
  for (size_t i = 2; i <= plies; i++) script.push_back({"go\n", "move ", i});
  return played(converse(script), "book move ", "move ");
}

TEST_F(Book_Files, AGameFromTheStartOpensFromTheBookAndSeedsTakeOtherLines) {
  const std::string file = path("tree.bin");
  write_book(file, TREE);
  std::set<std::string> lines;
  for (int seed = 1; seed <= 6; seed++) {
    const std::string setup = "book " + file + "\nbook seed " + std::to_string(seed) + "\n";
    const std::vector<std::string> game = self_game(setup, 4);
    ASSERT_EQ(game.size(), 4u);
    std::string line;
    for (int i = 0; i < 3; i++) {
      EXPECT_TRUE(is_book(game[i])) << seed << ": " << game[i];
      line += game[i] + " ";
    }
    // Out of the book, the engine searches.
    EXPECT_FALSE(is_book(game[3])) << seed;
    if (seed == 1) {
      EXPECT_EQ(self_game(setup, 4), game) << "seed 1 again";
    }
    lines.insert(line);
  }
  EXPECT_GE(lines.size(), 2u);

  // Debian's book, under fixed seeds: an unseeded game may open with a move
  // so rare that the book holds no reply to it, and search.
  std::ifstream debian(DEBIAN_BOOK);
  if (!debian) GTEST_SKIP() << "no gnuchess-book";
  for (int seed = 1; seed <= 4; seed++) {
    const std::vector<std::string> game = self_game(
        std::string("book ") + DEBIAN_BOOK + "\nbook seed " + std::to_string(seed) + "\n", 4);
    ASSERT_EQ(game.size(), 4u);
    for (const std::string &g : game) EXPECT_TRUE(is_book(g)) << seed << ": " << g;
  }
}

}  // namespace
