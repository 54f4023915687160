// The training data: the record's layout, its round trip through random
// games, the generator's output and the reader's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chess/board.h"
#include "chess/game_status.h"
#include "classic/classic_search.h"
#include "engine_run.h"
#include "tools/datagen.h"
#include "tools/training_data.h"
#include "tools/training_record.h"

namespace {

// The FEN a record keeps of b: no castling rights, no en passant square, the
// half-move clock at most 255.
std::string fen_as_recorded(const Board &b) {
  // The clock is read from the board and not from the FEN's fifth field, so that it can be capped
  // as the record caps it: a clock of 300 gives 255 here. The full-move number, t[5], is taken
  // over unchanged.
  const string_vector t = tokenize(b.to_fen());
  return t[0] + " " + t[1] + " - - " + std::to_string(std::min<int>(b.half_move_clock, 255)) + " " +
         t[5];
}

TEST(TrainingRecord, StartPositionBytesFollowTheFixedLayout) {
  Training_Record r;
  ASSERT_TRUE(pack_record(Board::startpos(), -37, RECORD_WHITE_WON, r));
  // Bytes 0 to 7 hold one bit a square from a1, a byte for each rank. Bytes 8 to 23 hold a
  // four-bit code for each occupied square in that order, low half first: 0x13 is a rook (3) on
  // a1, then a knight (1) on b1. Black's codes are White's plus 6, so a black rook is 9. The score
  // is little-endian, -37 being 0xffdb; the result, the side to move, the clock and the move
  // number follow, and the last byte is zero.
  const uint8 expected[32] = {
      0xff,
      0xff,
      0,
      0,
      0,
      0,
      0xff,
      0xff,  // a1..h2 and a7..h8
      // R N B Q K B N R, eight white pawns, eight black pawns, r n b q k b n r
      0x13,
      0x42,
      0x25,
      0x31,
      0x00,
      0x00,
      0x00,
      0x00,
      0x66,
      0x66,
      0x66,
      0x66,
      0x79,
      0xa8,
      0x8b,
      0x97,
      0xdb,
      0xff,  // -37
      2,
      0,
      0,
      1,
      0,
      0};
  EXPECT_EQ(std::vector<uint8>(r.bytes, r.bytes + 32), std::vector<uint8>(expected, expected + 32));
  const Record_Fields f = unpack_record(r);
  EXPECT_EQ(record_text(f), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1 | -37 | 1.0");
}

TEST(TrainingRecord, RandomGamesRoundTrip) {
  // The fixed seed makes every run play the same games, so a failure can be repeated.
  std::mt19937_64 rng(2027);
  // The order matters: an index into results must equal the number unpack_record gives back, and
  // texts follows the same order.
  const Record_Result results[3] = {RECORD_BLACK_WON, RECORD_DRAW, RECORD_WHITE_WON};
  const char *const texts[3] = {"0.0", "0.5", "1.0"};
  int positions = 0;
  for (int game = 0; game < 40; game++) {
    Board b = Board::startpos();
    for (int ply = 0; ply < 200; ply++) {
      // The remainder is 0 to 4000, so scores run from -2000 to 2000, well inside 16 bits;
      // clamping is tested after the games.
      const int score = static_cast<int>(rng() % 4001) - 2000;
      const int result = static_cast<int>(rng() % 3);
      Training_Record r;
      ASSERT_TRUE(pack_record(b, score, results[result], r));
      ASSERT_EQ(record_problem(r), "") << b.to_fen();
      const Record_Fields f = unpack_record(r);
      EXPECT_EQ(record_fen(f), fen_as_recorded(b));
      EXPECT_EQ(f.score, score);
      EXPECT_EQ(f.result, result);
      EXPECT_EQ(record_text(f),
                fen_as_recorded(b) + " | " + std::to_string(score) + " | " + texts[result]);
      // The record's piece codes against the board's pieces, square by square.
      for (coord s = 0; s < 64; s++) {
        // An empty square needs -1 because 0 is already the code of a white pawn.
        const int code =
            b.get_kind(s) == NULL_KIND ? -1 : record_piece_code(b.get_kind(s), b.get_color(s));
        ASSERT_EQ(f.code[s], code) << b.to_fen() << " square " << s;
      }
      positions++;
      // The position was packed before this point, so the mates and stalemates that end a game go
      // through the round trip too.
      const std::vector<Move> moves = legal_moves(b);
      if (moves.empty()) break;
      b.apply(moves[rng() % moves.size()]);
    }
  }
  // Guards against games that end too early to test much: 40 games of at most 200 positions must
  // give more than 2000.
  EXPECT_GT(positions, 2000);
  // Scores beyond 16 bits are clamped, not wrapped.
  Training_Record r;
  for (int score : {40000, -40000}) {
    ASSERT_TRUE(pack_record(Board::startpos(), score, RECORD_DRAW, r));
    // The clamp is symmetric: -40000 becomes -32767, not the -32768 that 16 bits could still hold.
    EXPECT_EQ(unpack_record(r).score, score > 0 ? 32767 : -32767);
  }
}

TEST(InsufficientMaterial, OnlyWhereNoMateCanFollow) {
  struct Case {
    const char *fen;
    bool dead;
  } cases[] = {
      {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", true},
      {"8/8/4k3/8/8/3K4/5N2/8 w - - 0 1", true},
      {"8/8/4kb2/8/8/3K4/8/8 b - - 0 1", true},
      {"8/3b4/4k3/8/8/3K4/8/5B2 w - - 0 1", true},   // bishops on light squares only
      {"8/2b5/4k3/8/8/3K4/8/5B2 w - - 0 1", false},  // on both colours
      {"8/8/4k3/8/8/3K4/5NN1/8 w - - 0 1", false},   // two knights can mate
      {"8/8/4kn2/8/8/3K4/5N2/8 w - - 0 1", false},   // a knight each
      {"8/8/4k3/8/8/3K4/5P2/8 w - - 0 1", false},
      {"8/8/4k3/8/8/3K4/5R2/8 w - - 0 1", false},
  };
  for (const Case &c : cases) {
    const Board b = Board::from_fen(std::string(c.fen), false);
    EXPECT_EQ(insufficient_material(b), c.dead) << c.fen;
    // The two functions answer separately: game_status reports a game in progress even where
    // insufficient_material is true, so a caller that wants to stop at dead material has to ask
    // for both.
    EXPECT_EQ(game_status(b, 1), GAME_IN_PROGRESS) << c.fen;
  }
}

class Training_Files : public ::testing::Test {
 protected:
  // Each test gets a directory of its own, and TearDown removes it even when an ASSERT has ended
  // the test early.
  void SetUp() override { dir_ = make_temp_dir("brelmor-datagen"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  static void write_records(const std::string &file, const std::vector<Training_Record> &records,
                            size_t extra_bytes = 0) {
    // Opening this way truncates the file, so a test can write the same name again for its next
    // case.
    std::ofstream out(file, std::ios::binary);
    for (const Training_Record &r : records)
      out.write(reinterpret_cast<const char *>(r.bytes), TRAINING_RECORD_SIZE);
    // The zero bytes come from the literal, so extra_bytes must not exceed its length. A count
    // that is no multiple of the record size leaves a cut record at the end.
    out.write("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", extra_bytes);
  }
  // The records of file, all of which the reader must accept.
  static std::vector<Training_Record> read_all(const std::string &file) {
    std::vector<Training_Record> records;
    Record_Reader reader;
    EXPECT_TRUE(reader.open(file)) << reader.error();
    Training_Record r;
    while (reader.next(r)) records.push_back(r);
    // next() returns false at a bad record as well as at the end, so only the comparison with
    // count() shows that the whole file was read.
    EXPECT_EQ(records.size(), reader.count()) << reader.error();
    return records;
  }

  std::string dir_;
};

TEST_F(Training_Files, GeneratedGamesAreWholeAndConsistent) {
  Datagen_Options o;
  o.out = path("games.brd");
  o.games = 1;
  o.nodes = 400;
  o.threads = 2;
  o.hash_mb = 1;
  o.progress = false;
  // Each run appends exactly one game: its records are the file's new tail.
  const std::atomic<bool> stop{false};
  // Game g owns the records from game_ends[g - 1] up to, but not including, game_ends[g]. Runs of
  // 60 and 45 positions would give 0, 60, 105.
  std::vector<size_t> game_ends{0};
  for (uint64 seed = 1; seed <= 3; seed++) {
    o.seed = seed;
    Datagen_Totals totals;
    std::string error;
    ASSERT_TRUE(run_datagen(o, stop, totals, error)) << error;
    EXPECT_EQ(totals.games, 1u);
    game_ends.push_back(game_ends.back() + totals.positions);
  }
  const std::vector<Training_Record> records = read_all(o.out);
  ASSERT_EQ(records.size(), game_ends.back());
  EXPECT_GT(records.size(), 20u);
  for (size_t g = 1; g < game_ends.size(); g++) {
    // The set starts anew for each game, since different games may share positions.
    std::set<std::string> seen;
    for (size_t i = game_ends[g - 1]; i < game_ends[g]; i++) {
      const Record_Fields f = unpack_record(records[i]);
      const std::string fen = record_fen(f);
      // The result is told from White's side and not the mover's, so it must be the same in every
      // record of a game.
      EXPECT_EQ(f.result, unpack_record(records[game_ends[g - 1]]).result) << "game " << g;
      const Board b = Board::from_fen(fen, false);
      EXPECT_FALSE(b.in_check(b.to_move())) << fen;
      EXPECT_LT(std::abs(f.score), MATE_BOUND) << fen;
      // The FEN includes the clock and the move number, so a position repeated later in the game
      // still differs; only the same ply written twice fails here.
      EXPECT_TRUE(seen.insert(fen).second) << "written twice: " << fen;
    }
  }
  // A run stopped before it starts writes nothing and leaves the file whole.
  const std::atomic<bool> stopped{true};
  o.games = 0;
  Datagen_Totals totals;
  std::string error;
  ASSERT_TRUE(run_datagen(o, stopped, totals, error)) << error;
  EXPECT_EQ(totals.positions, 0u);
  EXPECT_EQ(read_all(o.out).size(), records.size());
}

TEST_F(Training_Files, BadFilesAreRefusedInOneLine) {
  Training_Record good;
  ASSERT_TRUE(pack_record(Board::startpos(), 12, RECORD_DRAW, good));
  // Each case changes one byte of a valid start position. Clearing h8's bit (byte 7) leaves 32
  // codes for 31 squares; filling the fifth rank (byte 4) makes 40 occupied squares; 0x24 at byte
  // 10 turns the code on e1 from king (5) to queen (4).
  struct Case {
    const char *what;
    int byte;  // changed byte, -1 for none
    uint8 value;
    size_t extra;  // bytes after the last whole record
    const char *message;
  } cases[] = {
      {"cut record", -1, 0, 5, "not a multiple of 32"},
      {"piece code 12", 8, 0x1c, 0, "piece code 12"},
      {"white king made a queen", 10, 0x24, 0, "king"},
      {"a code beyond the pieces", 7, 0x7f, 0, "beyond the occupied squares"},  // h8 empty
      {"more pieces than codes", 4, 0xff, 0, "more than 32"},
      {"result 3", 26, 3, 0, "result 3"},
      {"side to move 2", 27, 2, 0, "side to move"},
      {"last byte", 31, 1, 0, "last byte"},
  };
  for (const Case &c : cases) {
    Training_Record bad = good;
    if (c.byte >= 0) bad.bytes[c.byte] = c.value;
    const std::string file = path("bad.brd");
    // Two good records come first, so the bad one is the third and the error must name "record 3",
    // counting from one.
    write_records(file, {good, good, bad}, c.extra);
    Record_Reader reader;
    Training_Record r;
    // The refusal may come from open() or from next(); either way fewer than three records are
    // read and error() holds the reason.
    bool read_all_records = reader.open(file);
    int n = 0;
    while (read_all_records && reader.next(r)) n++;
    EXPECT_LT(n, 3) << c.what;
    EXPECT_NE(reader.error().find(c.message), std::string::npos)
        << c.what << ": " << reader.error();
    if (c.byte >= 0) {
      EXPECT_NE(reader.error().find("record 3"), std::string::npos) << reader.error();
    }
    // The commands say so in one line and fail.
    for (const char *command : {"--stats", "--to-text"}) {
      Engine_Process e;
      e.start(BRELMOR_BINARY, "", false, {"datagen", command, file});
      const Engine_Run run = finish_run(e, 60, c.what);
      EXPECT_EQ(run.status, 1) << command << " " << c.what;
      EXPECT_EQ(lines_of(run.err).size(), 1u) << command << " " << c.what << ": " << run.err;
    }
  }
}

TEST_F(Training_Files, SignalDropsTheGamesInProgressAndKeepsWholeRecords) {
  // The exit status is a shell's for the signal: 128 and its number.
  for (const int sig : {SIGTERM, SIGINT}) {
    // A file for each signal, so that the second run's size starts from nothing and the wait below
    // is a real one.
    const std::string file = path("stopped" + std::to_string(sig) + ".brd");
    Engine_Process e;
    ASSERT_TRUE(e.start(
        BRELMOR_BINARY,
        "",
        false,
        {"datagen", "--out", file, "--threads", "2", "--nodes", "300", "--hash", "1", "--quiet"}));
    // Once some games are written, end the run while others are being played.
    auto size = [&file]() {
      // With an error code, a file not yet created counts as size 0 instead of throwing.
      std::error_code ec;
      const uintmax_t n = std::filesystem::file_size(file, ec);
      return ec ? 0 : n;
    };
    // Waits up to 60 seconds, 600 steps of 100 ms, for ten records, or 320 bytes.
    for (int i = 0; i < 600 && size() < 10 * TRAINING_RECORD_SIZE; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(size(), 10 * TRAINING_RECORD_SIZE);
    kill(e.pid(), sig);
    const Engine_Run r = finish_run(e, 60, "datagen ended by a signal");
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    // read_all also fails on a cut or invalid record, so this checks that the signal left no
    // half-written one.
    const std::vector<Training_Record> records = read_all(file);
    EXPECT_GE(records.size(), 10u);
    // The summary counts what the file holds.
    unsigned long long games = 0, positions = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%llu games %llu positions", &games, &positions), 2)
        << r.out;
    EXPECT_EQ(positions, records.size()) << r.out;
  }
}

// The run names where its games start, so that a missing openings file
// cannot silently turn a data run into games from one position.
TEST_F(Training_Files, RunSaysWhereItsGamesStart) {
  const std::string openings = path("two.epd");
  {
    // The inner block closes the stream, which flushes the file before the engine reads it.
    std::ofstream out(openings);
    out << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
        << "# a comment line\n"
        << "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2\n";
  }
  struct Case {
    std::string openings;
    std::string expected;
  } cases[] = {
      {openings, "datagen: 2 openings from " + openings},
      {"", "games start from the start position"},
  };
  for (const Case &c : cases) {
    Engine_Process e;
    e.start(BRELMOR_BINARY,
            "",
            false,
            {"datagen",
             "--out",
             path("start.brd"),
             "--games",
             "1",
             "--threads",
             "1",
             "--nodes",
             "200",
             "--hash",
             "1",
             "--openings",
             c.openings});
    const Engine_Run r = finish_run(e, 120, c.expected.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    // Has to stop the test here, as the next line takes the first element of the list.
    ASSERT_FALSE(lines_of(r.err).empty());
    EXPECT_NE(lines_of(r.err)[0].find(c.expected), std::string::npos) << r.err;
  }
}

TEST(DatagenCommand, BadOptionsAreRefusedInOneLine) {
  // The message need only occur somewhere in the error output. The unknown option appears with a
  // value, without one and after a valid option: its name must be reported in each case, not a
  // missing value.
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"--nodes", "0"}, "--nodes"},
      {{"--threads", "x"}, "--threads"},
      {{"--positions"}, "--positions needs a value"},
      {{"--random-plies", "-1"}, "--random-plies"},
      {{"--bogus", "1"}, "unknown option --bogus"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--games", "1", "--bogus"}, "unknown option --bogus"},
      {{"--eval", "neural"}, "--eval is nnue or hce"},
      {{"--network", "/nonexistent/net.nnue", "--games", "1"}, "--network"},
      {{"--openings", "/nonexistent/openings.epd", "--games", "1"}, "cannot read"},
      {{"--stats"}, "Usage: brelmor datagen"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"datagen"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Engine_Process e;
    e.start(BRELMOR_BINARY, "", false, args);
    const Engine_Run r = finish_run(e, 60, c.message);
    EXPECT_NE(r.status, 0) << c.message;
    // Errors belong on standard error alone; standard output must stay empty.
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
