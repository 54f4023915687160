// The network evaluation: the board's accumulators against a fresh
// computation over random games, the vector output against the plain one,
// the layout of the inputs on a network built by hand, the loading of
// network files, the output layer of each material bucket, and searches
// that evaluate with the network.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "engine_run.h"
#include "eval/nnue.h"
#include "search/default_search.h"

extern const unsigned char brelmor_embedded_net[];
extern const std::size_t brelmor_embedded_net_size;

namespace {

// Tests that change the network in use put the embedded one back.
class Network_Test : public ::testing::Test {
 protected:
  void TearDown() override { Nnue::use_embedded(); }
};

struct Moves_Seen {
  int captures = 0, promotions = 0, en_passants = 0, castlings[2] = {0, 0};  // queen, king side
};

// Plays random legal moves from b with the accumulators on, preferring a
// castling, a promotion or an en passant capture when there is one, and
// checks the accumulators against a fresh computation after each.
void play_random_game(Board b, std::mt19937 &rng, int plies, Moves_Seen &seen) {
  b.set_network(true);
  ASSERT_EQ(board_problem(b), "");
  for (int ply = 0; ply < plies; ply++) {
    const Move_Vector all(b);
    std::vector<Move> legal, special;
    for (int i = 0; i < all.count; i++) {
      Board child = b;
      if (!child.apply(all.move[i])) continue;
      legal.push_back(all.move[i]);
      if (b.castling(all.move[i]) || all.move[i].promote != NULL_KIND || all.move[i].en_passant)
        special.push_back(all.move[i]);
    }
    if (legal.empty()) return;
    const std::vector<Move> &from = !special.empty() && rng() % 2 ? special : legal;
    const Move m = from[rng() % from.size()];
    if (const Castling *cs = b.castling(m)) seen.castlings[cs->right % 2 == KING_SIDE ? 1 : 0]++;
    if (m.capture != NULL_KIND) seen.captures++;
    if (m.promote != NULL_KIND) seen.promotions++;
    if (m.en_passant) seen.en_passants++;
    const Board before = b;
    b.apply(m);
    ASSERT_TRUE(b.nnue.active);
    ASSERT_EQ(board_problem(b), "") << before.to_fen() << " " << before.to_calg(m);
    // The incremental score is the score of the position set up afresh.
    ASSERT_EQ(Nnue::evaluate(b), Nnue::evaluate(Board::from_fen(b.to_fen(), false, b.chess960)));
  }
}

TEST_F(Network_Test, AccumulatorsFollowEveryKindOfMove) {
  struct Start {
    const char *fen;
    bool chess960;
  } starts[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
      {"r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1", false},
      // Chess960: the king on b1 and b8 between its rooks, castling to c and g.
      {"r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R1K4R w KQkq - 0 1", true},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
  };
  std::mt19937 rng(27);
  Moves_Seen seen;
  for (const Start &s : starts)
    for (int game = 0; game < 40; game++) {
      play_random_game(Board::from_fen(s.fen, false, s.chess960), rng, 120, seen);
      if (HasFatalFailure()) return;
    }
  EXPECT_GT(seen.captures, 0);
  EXPECT_GT(seen.promotions, 0);
  EXPECT_GT(seen.en_passants, 0);
  EXPECT_GT(seen.castlings[0], 0);
  EXPECT_GT(seen.castlings[1], 0);
}

// The accumulators of a position had from those of one some plies before
// it (as the search has them, only for the positions it evaluates), in
// place and into another, along random games of every kind of move, and
// between positions that differ in too many pieces for one pass.
TEST_F(Network_Test, AnUpdateFromAnEarlierPositionEqualsAFreshComputation) {
  const char *const starts[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
  };
  const auto fresh = [](const Board &b) {
    Nnue::Accumulator acc;
    acc.active = true;  // copied with its values
    b.fill_accumulator(acc);
    return acc;
  };
  const auto same = [](const Nnue::Accumulator &a, const Nnue::Accumulator &b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
  };
  std::mt19937 rng(5);
  int updates = 0;
  for (const char *fen : starts)
    for (int game = 0; game < 20; game++) {
      Board b = Board::from_fen(fen, false, fen[0] == 'b');
      std::vector<Board> line(1, b);
      std::vector<Nnue::Accumulator> accs(1, fresh(b));
      for (int ply = 0; ply < 80; ply++) {
        const Move_Vector all(b);
        std::vector<Move> legal;
        for (int i = 0; i < all.count; i++) {
          Board child = b;
          if (child.apply(all.move[i])) legal.push_back(all.move[i]);
        }
        if (legal.empty()) break;
        // Now and then a pass, as the null move makes.
        if (rng() % 8 == 0 && !b.in_check(b.to_move()))
          b.make_null_move();
        else
          b.apply(legal[rng() % legal.size()]);
        const Nnue::Accumulator expected = fresh(b);
        for (std::size_t back = 1; back <= 3 && back <= line.size(); back++) {
          const std::size_t at = line.size() - back;
          Nnue::Accumulator into = fresh(Board::startpos());
          Nnue::update(into, accs[at], line[at], b);
          Nnue::Accumulator in_place = accs[at];
          Nnue::update(in_place, in_place, line[at], b);
          ASSERT_TRUE(same(into, expected)) << line[at].to_fen() << " to " << b.to_fen();
          ASSERT_TRUE(same(in_place, expected)) << line[at].to_fen() << " to " << b.to_fen();
          updates++;
        }
        // Far apart: the start of the game.
        Nnue::Accumulator far;
        Nnue::update(far, accs[0], line[0], b);
        ASSERT_TRUE(same(far, expected)) << line[0].to_fen() << " to " << b.to_fen();
        line.push_back(b);
        accs.push_back(expected);
      }
    }
  EXPECT_GT(updates, 1000);
}

TEST_F(Network_Test, AccumulatorsAreCheckedCopiedAndSwitchedOff) {
  // The vector rows against a plain sum of the bias and each piece's row.
  const Board kiwipete = Board::from_fen(
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false);
  Board on = kiwipete;
  on.set_network(true);
  for (Color p : {WHITE, BLACK})
    for (int i = 0; i < Nnue::HIDDEN; i++) {
      int sum = Nnue::network.feature_bias[i];
      for (coord s = 0; s < 64; s++)
        if (kiwipete.get_kind(s) != NULL_KIND)
          sum +=
              Nnue::network.feature_weights[Nnue::feature_index(
                                                p, kiwipete.get_color(s), kiwipete.get_kind(s), s) *
                                                Nnue::HIDDEN +
                                            i];
      ASSERT_EQ(on.nnue.values[p][i], sum) << p << " " << i;
    }

  Board b = Board::startpos();
  b.set_network(true);
  Board copy = b;
  EXPECT_TRUE(copy.nnue.active);
  EXPECT_EQ(std::memcmp(copy.nnue.values, b.nnue.values, sizeof b.nnue.values), 0);
  // A stale value is a fault the consistency check finds.
  copy.nnue.values[BLACK][100]++;
  EXPECT_NE(board_problem(copy), "");
  // Off, the board keeps no accumulators; on again, they are recomputed.
  copy.set_network(false);
  copy.apply(copy.from_calg("e2e4"));
  EXPECT_EQ(board_problem(copy), "");
  copy.set_network(true);
  EXPECT_EQ(board_problem(copy), "");
  Board other;
  other = copy;
  EXPECT_TRUE(other.nnue.active);
  EXPECT_EQ(board_problem(other), "");
}

TEST_F(Network_Test, VectorAndPlainOutputsAgree) {
  // The embedded network, and one of every bucket a file may have: the
  // first with the largest output weights allowed, the others with weights
  // of any size allowed; on hidden values inside, at the edges of and
  // beyond the clipped range.
  std::unique_ptr<Nnue::Network> extreme(new Nnue::Network(Nnue::network));
  std::mt19937 rng(5);
  extreme->buckets = Nnue::MAX_BUCKETS;
  for (int b = 0; b < Nnue::MAX_BUCKETS; b++)
    for (int i = 0; i < 2 * Nnue::HIDDEN; i++)
      extreme->output_weights[b][i] = static_cast<int16>(
          b == 0 ? (rng() % 2 ? Nnue::MAX_OUTPUT_WEIGHT : -Nnue::MAX_OUTPUT_WEIGHT)
                 : int(rng() % (2 * Nnue::MAX_OUTPUT_WEIGHT + 1)) - Nnue::MAX_OUTPUT_WEIGHT);
  alignas(32) int16 us[Nnue::HIDDEN], them[Nnue::HIDDEN];
  const Nnue::Network *nets[] = {&Nnue::network, extreme.get()};
  for (const Nnue::Network *net : nets)
    for (int round = 0; round < 200; round++) {
      for (int i = 0; i < Nnue::HIDDEN; i++) {
        const int pick = static_cast<int>(rng() % 8);
        us[i] = static_cast<int16>(pick == 0 ? Nnue::QA : pick == 1 ? 0 : int(rng() % 1200) - 400);
        them[i] = static_cast<int16>(int(rng() % 65536) - 32768);
      }
      for (int b = 0; b < net->buckets; b++)
        ASSERT_EQ(Nnue::output_sum(us, them, *net, b), Nnue::output_sum_plain(us, them, *net, b))
            << b;
    }
}

// A network of two inputs that tell where the perspective's own pawn on e2
// and rook on a1 are: each puts 100 on a hidden unit of its own. Its scores
// pin the layout of the inputs (kind order, square numbering, the mirroring
// of Black's view) and the integer arithmetic of the output.
TEST_F(Network_Test, InputsAndOutputOfAHandBuiltNetwork) {
  // Value-initialised: every weight and bias 0, one output bucket.
  std::unique_ptr<Nnue::Network> net(new Nnue::Network());
  net->feature_weights[12 * Nnue::HIDDEN + 0] = 100;            // own pawn e2
  net->feature_weights[(3 * 64 + 0) * Nnue::HIDDEN + 1] = 100;  // own rook a1
  int16 *const out = net->output_weights[0];
  out[0] = out[1] = 64;                            // side to move
  out[Nnue::HIDDEN] = out[Nnue::HIDDEN + 1] = 32;  // other
  Nnue::network = *net;
  // 100^2 * 64 = 640000: 640000 / 255 = 2509, 2509 * 400 / 16320 = 61; for
  // the other side's unit 320000 / 255 = 1254, * 400 / 16320 = 30.
  struct Case {
    const char *fen;
    int score;
  } cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 61},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 30},
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", 61},
      {"4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", 30},
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", 0},  // d2 is another square
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 61},
      {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", 61},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", 0},   // a knight is another kind
      {"4k3/8/8/8/8/8/4p3/4K3 b - - 0 1", 0},  // Black's pawn on e2 is its e7
      // Both units of White and one of Black: (1280000 + 320000) / 255 = 6274.
      {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", 153},
  };
  for (const Case &c : cases) {
    const Board b = Board::from_fen(c.fen, false);
    EXPECT_EQ(Nnue::evaluate(b), c.score) << c.fen;
  }
  // Division truncates toward zero, on either side; the bias counts in
  // units of 1 / (QA * QB).
  net->output_bias[0] = -16320;
  Nnue::network = *net;
  EXPECT_EQ(Nnue::evaluate(Board::from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false)), -400);
  // -640000 / 255 is -2509, (-2509 - 16320) * 400 / 16320 is -461 (floors
  // would give -2510 and -462); (2509 - 16320) * 400 / 16320 is -338.
  EXPECT_EQ(Nnue::output_score(-640000, *net, 0), -461);
  EXPECT_EQ(Nnue::output_score(640000, *net, 0), -338);
}

void put_i16(std::vector<unsigned char> &bytes, int v) {
  bytes.push_back(static_cast<unsigned char>(v & 0xFF));
  bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char> &bytes, uint32 v) {
  for (int i = 0; i < 4; i++) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A version-1 file of the embedded network's feature layer and its first
// output layer, whatever the version and buckets of the embedded file: the
// fixture of a good file of one output layer.
std::vector<unsigned char> embedded_bytes() {
  std::unique_ptr<Nnue::Network> net(new Nnue::Network());
  EXPECT_EQ(Nnue::parse(brelmor_embedded_net, brelmor_embedded_net_size, *net), "");
  std::vector<unsigned char> bytes = {'B', 'R', 'N', 'N'};
  put_u32(bytes, 1);
  put_u32(bytes, Nnue::INPUTS);
  put_u32(bytes, Nnue::HIDDEN);
  for (const int16 w : net->feature_weights) put_i16(bytes, w);
  for (const int16 w : net->feature_bias) put_i16(bytes, w);
  for (const int16 w : net->output_weights[0]) put_i16(bytes, w);
  put_u32(bytes, static_cast<uint32>(net->output_bias[0]));
  EXPECT_EQ(bytes.size(), Nnue::FILE_SIZE);
  return bytes;
}

void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST_F(Network_Test, ABadNetworkFileIsRefusedAndTheNetworkStays) {
  const std::string dir = make_temp_dir("brelmor-nnue");
  ASSERT_FALSE(dir.empty());
  const std::size_t first_output_weight = 16 + 2 * (Nnue::INPUTS * Nnue::HIDDEN + Nnue::HIDDEN);
  struct Case {
    const char *name;
    void (*spoil)(std::vector<unsigned char> &b, std::size_t at);
  } cases[] = {
      {"short", [](std::vector<unsigned char> &b, std::size_t) { b.pop_back(); }},
      {"long", [](std::vector<unsigned char> &b, std::size_t) { b.push_back(0); }},
      {"empty", [](std::vector<unsigned char> &b, std::size_t) { b.clear(); }},
      {"magic", [](std::vector<unsigned char> &b, std::size_t) { b[3] = 'X'; }},
      {"version", [](std::vector<unsigned char> &b, std::size_t) { b[4] = 2; }},
      {"hidden", [](std::vector<unsigned char> &b, std::size_t) { b[12] = 0, b[13] = 2; }},
      {"weight", [](std::vector<unsigned char> &b, std::size_t at) { b[at] = 200, b[at + 1] = 0; }},
  };
  const Board kiwipete = Board::from_fen(
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false);
  // A good file other than the embedded one loads first: the refusals keep it.
  std::vector<unsigned char> other = embedded_bytes();
  other[first_output_weight - 1] ^= 1;  // the last feature bias
  other[other.size() - 2] = 7;          // the output bias
  write_bytes(dir + "/other.nnue", other);
  const int embedded_score = Nnue::evaluate(kiwipete);
  ASSERT_EQ(Nnue::use_file(dir + "/other.nnue"), "");
  EXPECT_EQ(Nnue::network_source(), dir + "/other.nnue");
  const int other_score = Nnue::evaluate(kiwipete);
  EXPECT_NE(other_score, embedded_score);
  for (const Case &c : cases) {
    std::vector<unsigned char> bytes = embedded_bytes();
    c.spoil(bytes, first_output_weight);
    const std::string path = dir + "/" + c.name + ".nnue";
    write_bytes(path, bytes);
    const std::string problem = Nnue::use_file(path);
    EXPECT_NE(problem, "") << c.name;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(Nnue::network_source(), dir + "/other.nnue") << c.name;
    EXPECT_EQ(Nnue::evaluate(kiwipete), other_score) << c.name;
  }
  EXPECT_NE(Nnue::use_file(dir + "/missing.nnue"), "");
  Nnue::use_embedded();
  EXPECT_EQ(Nnue::network_source(), "<embedded>");
  EXPECT_EQ(Nnue::evaluate(kiwipete), embedded_score);
  std::filesystem::remove_all(dir);
}

// One output layer of a network file: 2 * HIDDEN weights and the bias.
struct Output_Layer {
  std::vector<int16> weights;
  int32 bias;
};

// The first output layer of the embedded network, read from the version-1
// fixture.
Output_Layer embedded_layer() {
  const std::vector<unsigned char> v1 = embedded_bytes();
  const std::size_t at = 16 + 2 * (Nnue::INPUTS * Nnue::HIDDEN + Nnue::HIDDEN);
  Output_Layer layer{std::vector<int16>(2 * Nnue::HIDDEN), 0};
  for (int i = 0; i < 2 * Nnue::HIDDEN; i++)
    layer.weights[i] = static_cast<int16>(v1[at + 2 * i] | v1[at + 2 * i + 1] << 8);
  const std::size_t b = at + 4 * Nnue::HIDDEN;
  layer.bias = static_cast<int32>(static_cast<uint32>(v1[b]) | static_cast<uint32>(v1[b + 1]) << 8 |
                                  static_cast<uint32>(v1[b + 2]) << 16 |
                                  static_cast<uint32>(v1[b + 3]) << 24);
  return layer;
}

// A version-2 file of the embedded network's feature layer and the given
// output layers, one a bucket.
std::vector<unsigned char> bucketed_bytes(const std::vector<Output_Layer> &layers) {
  const std::vector<unsigned char> v1 = embedded_bytes();
  std::vector<unsigned char> bytes(v1.begin(), v1.begin() + 16);
  bytes[4] = 2;
  put_u32(bytes, static_cast<uint32>(layers.size()));
  bytes.insert(bytes.end(),
               v1.begin() + 16,
               v1.begin() + 16 + 2 * (Nnue::INPUTS * Nnue::HIDDEN + Nnue::HIDDEN));
  for (const Output_Layer &layer : layers)
    for (const int16 w : layer.weights) put_i16(bytes, w);
  for (const Output_Layer &layer : layers) put_u32(bytes, static_cast<uint32>(layer.bias));
  return bytes;
}

// Output layers that differ from bucket to bucket: the embedded weights
// shifted along and negated every other bucket, and biases far apart.
std::vector<Output_Layer> distinct_layers(int buckets) {
  const Output_Layer base = embedded_layer();
  std::vector<Output_Layer> layers;
  for (int b = 0; b < buckets; b++) {
    Output_Layer layer{std::vector<int16>(2 * Nnue::HIDDEN), base.bias + (b - 3) * 40000};
    for (int i = 0; i < 2 * Nnue::HIDDEN; i++)
      layer.weights[i] =
          static_cast<int16>((b % 2 ? -1 : 1) * base.weights[(i + 61 * b) % (2 * Nnue::HIDDEN)]);
    layers.push_back(layer);
  }
  return layers;
}

// Positions of many piece counts (kings included) and the bucket each has
// in a network of 8 buckets and in one of 3.
struct Material_Case {
  const char *fen;
  int pieces, of_8, of_3;
} const material_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 32, 7, 2},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", 32, 7, 2},
    {"rnbqkbnr/ppp1pppp/8/8/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1", 30, 7, 2},
    {"rnbqkbnr/ppp1pppp/8/8/8/8/PPP1PPP1/RNBQKBNR b KQkq - 0 1", 29, 6, 2},
    {"r1bqk2r/pp3ppp/2n2n2/8/8/2N2N2/PP3PPP/R1BQK2R w KQkq - 0 1", 24, 5, 2},
    {"r1bqk2r/ppp2ppp/8/8/8/8/PPP2PPP/R1BQK2R w KQkq - 0 1", 22, 5, 2},
    {"r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w KQkq - 0 1", 18, 4, 2},
    {"r3k2r/ppp2ppp/8/8/8/8/PPP2PP1/R3K2R b Qkq - 0 1", 17, 3, 2},
    {"r3k2r/pp4pp/8/8/8/8/PP4PP/R3K2R b KQkq - 0 1", 14, 3, 2},
    {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 10, 2, 2},
    {"4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1", 6, 1, 1},
    {"4k3/p7/8/8/8/8/PP6/4K3 b - - 0 1", 5, 0, 0},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 3, 0, 0},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 2, 0, 0},
};

// The score of b with one output layer, by the plain integer formula on a
// fresh accumulator.
int plain_score(const Board &b, const Output_Layer &layer) {
  Nnue::Accumulator acc;
  b.fill_accumulator(acc);
  const Color us = b.to_move(), them = invert(us);
  int64 sum = 0;
  for (int i = 0; i < Nnue::HIDDEN; i++) {
    const int64 a = std::min<int>(std::max<int>(acc.values[us][i], 0), Nnue::QA);
    const int64 o = std::min<int>(std::max<int>(acc.values[them][i], 0), Nnue::QA);
    sum += a * a * layer.weights[i] + o * o * layer.weights[Nnue::HIDDEN + i];
  }
  return static_cast<int>((sum / Nnue::QA + layer.bias) * Nnue::SCALE / (Nnue::QA * Nnue::QB));
}

// The engine's nnue-eval of each position with the network of a file.
std::vector<std::string> engine_scores(const std::string &path) {
  std::string script = "uci\nsetoption name EvalFile value " + path + "\n";
  for (const Material_Case &c : material_cases)
    script += "position fen " + std::string(c.fen) + "\nnnue-eval\n";
  return lines_starting(run_engine(script).out, "nnue-eval ");
}

TEST_F(Network_Test, BucketsThatCopyOneOutputLayerEvaluateAsTheVersion1File) {
  const std::string dir = make_temp_dir("brelmor-nnue");
  ASSERT_FALSE(dir.empty());
  // The scores of the version-1 file of one output layer.
  write_bytes(dir + "/one-layer.nnue", embedded_bytes());
  ASSERT_EQ(Nnue::use_file(dir + "/one-layer.nnue"), "");
  std::vector<int> embedded;
  for (const Material_Case &c : material_cases) {
    const Board b = Board::from_fen(c.fen, false);
    ASSERT_EQ(pop_count(b.occupied), c.pieces) << c.fen;
    embedded.push_back(Nnue::evaluate(b));
  }
  for (const int buckets : {1, 3, 8}) {
    const std::string path = dir + "/copies-" + std::to_string(buckets) + ".nnue";
    write_bytes(path, bucketed_bytes(std::vector<Output_Layer>(buckets, embedded_layer())));
    ASSERT_EQ(Nnue::use_file(path), "") << buckets;
    EXPECT_EQ(Nnue::network.buckets, buckets);
    for (std::size_t i = 0; i < std::size(material_cases); i++) {
      Board b = Board::from_fen(material_cases[i].fen, false);
      EXPECT_EQ(Nnue::evaluate(b), embedded[i]) << buckets << " " << material_cases[i].fen;
      b.set_network(true);
      EXPECT_EQ(Nnue::evaluate(b), embedded[i]) << buckets << " " << material_cases[i].fen;
    }
  }
  // The engine, from the file of 8 buckets.
  const std::vector<std::string> scores = engine_scores(dir + "/copies-8.nnue");
  ASSERT_EQ(scores.size(), std::size(material_cases));
  for (std::size_t i = 0; i < scores.size(); i++)
    EXPECT_EQ(scores[i], "nnue-eval " + std::to_string(embedded[i])) << material_cases[i].fen;
  std::filesystem::remove_all(dir);
}

TEST_F(Network_Test, APositionIsEvaluatedWithTheOutputLayerOfItsMaterialBucket) {
  const std::string dir = make_temp_dir("brelmor-nnue");
  ASSERT_FALSE(dir.empty());
  for (const int buckets : {8, 3}) {
    const std::vector<Output_Layer> layers = distinct_layers(buckets);
    const std::string path = dir + "/distinct-" + std::to_string(buckets) + ".nnue";
    write_bytes(path, bucketed_bytes(layers));
    ASSERT_EQ(Nnue::use_file(path), "") << buckets;
    std::vector<std::string> expected;
    for (const Material_Case &c : material_cases) {
      Board b = Board::from_fen(c.fen, false);
      const int bucket = buckets == 8 ? c.of_8 : c.of_3;
      EXPECT_EQ(Nnue::output_bucket(Nnue::network, b.occupied), bucket) << c.fen;
      const int score = plain_score(b, layers[bucket]);
      // Another bucket's layer would give another score.
      EXPECT_NE(score, plain_score(b, layers[(bucket + 1) % buckets])) << c.fen;
      EXPECT_EQ(Nnue::evaluate(b), score) << buckets << " " << c.fen;
      b.set_network(true);
      EXPECT_EQ(Nnue::evaluate(b), score) << buckets << " " << c.fen;
      expected.push_back("nnue-eval " + std::to_string(score));
    }
    EXPECT_EQ(engine_scores(path), expected) << buckets;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Network_Test, ABadBucketedFileIsRefusedWithItsReason) {
  const std::string dir = make_temp_dir("brelmor-nnue");
  ASSERT_FALSE(dir.empty());
  const std::vector<unsigned char> good = bucketed_bytes(distinct_layers(2));
  ASSERT_EQ(good.size(), Nnue::file_size(2, 2));
  const std::size_t first_output_weight = 20 + 2 * (Nnue::INPUTS * Nnue::HIDDEN + Nnue::HIDDEN);
  struct Case {
    const char *name;
    void (*spoil)(std::vector<unsigned char> &b, std::size_t at);
    const char *reason;
  } cases[] = {
      {"short",
       [](std::vector<unsigned char> &b, std::size_t) { b.pop_back(); },
       "395803 bytes, not the 395804 of a version 2 network file of 2 output buckets"},
      {"long",
       [](std::vector<unsigned char> &b, std::size_t) { b.push_back(0); },
       "395805 bytes, not the 395804"},
      {"no buckets",
       [](std::vector<unsigned char> &b, std::size_t) { b[16] = 0; },
       "0 output buckets, not 1 to 8"},
      {"nine buckets",
       [](std::vector<unsigned char> &b, std::size_t) { b[16] = 9; },
       "9 output buckets, not 1 to 8"},
      {"three buckets",
       [](std::vector<unsigned char> &b, std::size_t) { b[16] = 3; },
       "395804 bytes, not the 396832 of a version 2 network file of 3 output buckets"},
      {"version 3",
       [](std::vector<unsigned char> &b, std::size_t) { b[4] = 3; },
       "network file version 3"},
      {"version 1",
       [](std::vector<unsigned char> &b, std::size_t) { b[4] = 1; },
       "395804 bytes, not the 394772 of a version 1 network file"},
      {"weight of the last bucket",
       [](std::vector<unsigned char> &b, std::size_t at) {
         b[at + 4 * Nnue::HIDDEN + 6] = 200, b[at + 4 * Nnue::HIDDEN + 7] = 0;
       },
       "an output weight of 200"},
  };
  // The largest file a network may have, and one byte more.
  std::vector<unsigned char> largest = bucketed_bytes(distinct_layers(Nnue::MAX_BUCKETS));
  ASSERT_EQ(largest.size(), Nnue::LARGEST_FILE_SIZE);
  write_bytes(dir + "/largest.nnue", largest);
  ASSERT_EQ(Nnue::use_file(dir + "/largest.nnue"), "");
  largest.push_back(0);
  write_bytes(dir + "/longer.nnue", largest);
  EXPECT_NE(Nnue::use_file(dir + "/longer.nnue").find("more than the 401972 bytes"),
            std::string::npos);

  write_bytes(dir + "/good.nnue", good);
  ASSERT_EQ(Nnue::use_file(dir + "/good.nnue"), "");
  EXPECT_EQ(Nnue::network.buckets, 2);
  const Board b = Board::from_fen(material_cases[0].fen, false);
  const int score = Nnue::evaluate(b);
  for (const Case &c : cases) {
    std::vector<unsigned char> bytes = good;
    c.spoil(bytes, first_output_weight);
    const std::string path = dir + "/" + c.name + ".nnue";
    write_bytes(path, bytes);
    const std::string problem = Nnue::use_file(path);
    EXPECT_NE(problem.find(c.reason), std::string::npos) << c.name << ": " << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(Nnue::network_source(), dir + "/good.nnue") << c.name;
    EXPECT_EQ(Nnue::network.buckets, 2) << c.name;
    EXPECT_EQ(Nnue::evaluate(b), score) << c.name;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Network_Test, TheLargestWeightsAFileMayHoldAreSummedWithoutOverflow) {
  // Every hidden value at the top of its range (no feature weight, every
  // bias QA) and every output weight at the extreme allowed, of either sign:
  // 2 * 256 * 255 * 255 * 127 = 4228185600 is beyond 32 bits; / 255 * 400 /
  // 16320 it is 406400 centipawns.
  const std::string dir = make_temp_dir("brelmor-nnue");
  ASSERT_FALSE(dir.empty());
  const std::size_t first_bias = 16 + 2 * Nnue::INPUTS * Nnue::HIDDEN;
  const std::size_t first_output_weight = first_bias + 2 * Nnue::HIDDEN;
  for (const int sign : {1, -1}) {
    std::vector<unsigned char> bytes = embedded_bytes();
    std::fill(bytes.begin() + 16, bytes.end(), 0);
    auto put = [&](std::size_t at, int v) {
      bytes[at] = static_cast<unsigned char>(v & 0xFF);
      bytes[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    for (int i = 0; i < Nnue::HIDDEN; i++) put(first_bias + 2 * i, Nnue::QA);
    for (int i = 0; i < 2 * Nnue::HIDDEN; i++)
      put(first_output_weight + 2 * i, sign * Nnue::MAX_OUTPUT_WEIGHT);
    const std::string path = dir + "/extreme.nnue";
    write_bytes(path, bytes);
    ASSERT_EQ(Nnue::use_file(path), "");
    const Board b = Board::startpos();
    EXPECT_EQ(
        Nnue::output_sum(Nnue::network.feature_bias, Nnue::network.feature_bias, Nnue::network, 0),
        sign * 4228185600LL);
    EXPECT_EQ(Nnue::output_sum_plain(
                  Nnue::network.feature_bias, Nnue::network.feature_bias, Nnue::network, 0),
              sign * 4228185600LL);
    EXPECT_EQ(Nnue::evaluate(b), sign * 406400);
    // The engine, from the file.
    const Engine_Run r = run_engine("evalfile \"" + path + "\"\nnnue-eval\n");
    EXPECT_EQ(lines_starting(r.out, "nnue-eval ").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "nnue-eval " + std::to_string(sign * 406400)).size(), 1u)
        << r.out;
  }
  std::filesystem::remove_all(dir);
}

// The protocols' side of it: the refusal is one line in each protocol's
// form, and the score stays that of the network before.
TEST(NetworkOptions, EvalFileRefusalAndNnueEval) {
  const std::string dir = make_temp_dir("brelmor-nnue");
  ASSERT_FALSE(dir.empty());
  // A blank in the path, as the temporary folder may have one too: UCI and
  // xboard take the rest of the line, a native argument is quoted.
  const std::string bad = dir + "/bad net.nnue";
  write_bytes(bad, std::vector<unsigned char>(100, 'x'));
  struct Case {
    std::string script;
    std::string refusal;
  } cases[] = {
      {"uci\nnnue-eval\nsetoption name EvalFile value " + bad + "\nnnue-eval\n",
       "info string EvalFile not loaded: "},
      {"nnue-eval\nevalfile \"" + bad + "\"\nnnue-eval\n", "Error (bad network): "},
      {"xboard\nnnue-eval\noption EvalFile=" + bad + "\nnnue-eval\n", "Error (bad network): "},
  };
  for (const Case &c : cases) {
    const Engine_Run r = run_engine(c.script);
    const std::vector<std::string> scores = lines_starting(r.out, "nnue-eval ");
    ASSERT_EQ(scores.size(), 2u) << r.out;
    EXPECT_EQ(scores[0], scores[1]);
    const std::vector<std::string> refusals = lines_starting(r.out, c.refusal);
    ASSERT_EQ(refusals.size(), 1u) << r.out;
    EXPECT_NE(refusals[0].find(bad), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[0].find("<embedded>"), std::string::npos) << refusals[0];
  }
  // The network's score is the side to move's: the start position is
  // symmetric, so both sides see the same.
  const Engine_Run sides = run_engine(
      "uci\nposition startpos\nnnue-eval\nposition fen "
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\nnnue-eval\n");
  const std::vector<std::string> scores = lines_starting(sides.out, "nnue-eval ");
  ASSERT_EQ(scores.size(), 2u) << sides.out;
  EXPECT_EQ(scores[0], scores[1]);
  std::filesystem::remove_all(dir);
}

TEST_F(Network_Test, SearchesWithTheNetworkPlayLegalMoves) {
  const char *fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  for (int threads : {1, 2}) {
    Default_Search searcher(8);
    ASSERT_TRUE(searcher.set_threads(threads));
    searcher.set_network(true);
    for (const char *fen : fens) {
      const Board b = Board::from_fen(fen, false);
      Search_Limits limits;
      limits.depth = 6;
      const std::atomic<bool> stop{false};
      const Search_Result r = searcher.search(b, {}, limits, stop);
      Board after = b;
      const Move_Vector moves(b);
      bool generated = false;
      for (int i = 0; i < moves.count; i++) generated |= moves.move[i] == r.best;
      EXPECT_TRUE(generated) << fen;
      EXPECT_TRUE(after.apply(r.best)) << fen;
      EXPECT_GT(r.nodes, 0u);
    }
  }
  // The engine with the option on plays a move of the position.
  const Engine_Run r = run_engine(
      "uci\nsetoption name Use NNUE value true\nposition startpos moves e2e4\ngo depth 5\n");
  const std::vector<std::string> best = lines_starting(r.out, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << r.out;
  Board b = Board::startpos();
  b.apply(b.from_calg("e2e4"));
  const Move m = b.from_calg(best[0].substr(9, best[0].find(' ', 9) - 9));
  EXPECT_TRUE(b.apply(m)) << best[0];
}

}  // namespace
