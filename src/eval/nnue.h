// The network evaluation: a perspective network of 768 piece-square inputs,
// a hidden layer of 256 units for each side, squared clipped activation and
// one output from the output layer of the board's material bucket, read
// from the bytes built into the program or from a file.
#pragma once

#include <cstddef>
#include <string>

#include "base/bits64.h"
#include "base/common.h"

class Board;

namespace Nnue {

// Whether the default search evaluates with the network unless told
// otherwise (the Use NNUE option, the bench).
const bool ON_BY_DEFAULT = true;

const int INPUTS = 768;
const int HIDDEN = 256;
// The quantisation: hidden values are in units of 1/QA, output weights in
// units of 1/QB; SCALE turns the output into centipawns.
const int QA = 255;
const int QB = 64;
const int SCALE = 400;
// The largest output weight: QA times it still fits an int16, which the
// vector output relies on.
const int MAX_OUTPUT_WEIGHT = 127;

// The most output layers a network may have: one for each material bucket,
// the bucket of a position being (pieces - 2) / 4 of its pieces, kings
// included, the last bucket taking every count beyond.
const int MAX_BUCKETS = 8;

// Version 1: "BRNN", version, inputs and hidden size (4 bytes each), then
// the feature weights, the feature biases, the output weights and the output
// bias. Version 2 has the number of output buckets after the hidden size,
// then the feature weights and biases as version 1, the output weights of
// each bucket in turn and the output bias of each.
std::size_t file_size(int version, int buckets);
const std::size_t FILE_SIZE = 16 + 2 * (INPUTS * HIDDEN + HIDDEN + 2 * HIDDEN) + 4;
const std::size_t LARGEST_FILE_SIZE =
    20 + 2 * (INPUTS * HIDDEN + HIDDEN) + MAX_BUCKETS * (4 * HIDDEN + 4);

struct Network {
  alignas(32) int16 feature_weights[INPUTS * HIDDEN];  // the HIDDEN weights of each feature
  alignas(32) int16 feature_bias[HIDDEN];
  // By bucket, the first HIDDEN for the side to move's hidden layer, then
  // the other side's; the buckets past the network's own are unused.
  alignas(32) int16 output_weights[MAX_BUCKETS][2 * HIDDEN];
  int32 output_bias[MAX_BUCKETS];
  int buckets = 1;  // 1 to MAX_BUCKETS
};

// The output bucket of a position of the given pieces (kings included).
inline int output_bucket(const Network &net, bits64 occupied) {
  const int bucket = (pop_count(occupied) - 2) >> 2;
  return bucket < 0 ? 0 : bucket < net.buckets ? bucket : net.buckets - 1;
}

// The network in use. It changes only between searches (EvalFile); the
// searches of all threads read it. One for the process, global: the
// accumulators and every evaluation read its weights directly, and passing
// it down would put a pointer on the hottest path for nothing, since no
// process uses two networks at once.
extern Network network;

// The input of colour c's piece of kind k on square s in the accumulator of
// perspective: the perspective's own pieces first, squares as the
// perspective sees the board (Black's mirrored rank by rank), kinds in the
// order pawn, knight, bishop, rook, queen, king.
inline int feature_index(Color perspective, Color c, Kind k, coord s) {
  static const int kind_order[6] = {0, 3, 1, 2, 4, 5};  // PAWN ROOK KNIGHT BISHOP QUEEN KING
  const int side = c == perspective ? 0 : 1;
  const coord square = perspective == WHITE ? s : s ^ 56;
  return (side * 6 + kind_order[k]) * 64 + static_cast<int>(square);
}

// Reads a network file's bytes into net: an empty text when they are one,
// else what is wrong with them (net is then left as it was).
std::string parse(const unsigned char *data, std::size_t size, Network &net);

// Makes the network built into the program the one in use.
void use_embedded();
// Makes the network of a file the one in use: an empty text when it loads,
// else why not, and the network in use stays.
std::string use_file(const std::string &path);
// The file of the network in use, or "<embedded>".
const std::string &network_source();

// The output layer's integer sum over both hidden layers (each HIDDEN values,
// 32-byte aligned) with the weights of one bucket: the plain computation,
// and the one the build uses (vector code where the processor has it, else
// the plain one). One layer's sum fits 32 bits whatever the weights the
// loader accepts (HIDDEN * QA * QA * MAX_OUTPUT_WEIGHT < 2^31); the two
// layers' together need 64.
int64 output_sum_plain(const int16 *us, const int16 *them, const Network &net, int bucket);
int64 output_sum(const int16 *us, const int16 *them, const Network &net, int bucket);
// The centipawns of an output sum with the bias of the bucket.
int output_score(int64 sum, const Network &net, int bucket);

struct Accumulator;
// Sets acc to the pieces of after from from, the accumulator of before: the
// rows of the pieces that differ taken away and added in one pass over the
// values (a few pieces, as a move or a short line of them changes), or from
// scratch when many differ. acc and from may be the same.
void update(Accumulator &acc, const Accumulator &from, const Board &before, const Board &after);

// The network's score of b for its side to move, from b's accumulators
// when the board keeps them, else from a fresh computation.
int evaluate(const Board &b);

}  // namespace Nnue
