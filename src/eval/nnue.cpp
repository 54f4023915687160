// The network: reading it and its output layer.
#include "eval/nnue.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

// The bytes of the network file the build embeds (a generated source).
extern const unsigned char brelmor_embedded_net[];
extern const std::size_t brelmor_embedded_net_size;

namespace Nnue {

Network network;

namespace {

std::string source = "<embedded>";

uint32 read_u32(const unsigned char *p) {
  return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 |
         static_cast<uint32>(p[2]) << 16 | static_cast<uint32>(p[3]) << 24;
}

int16 read_i16(const unsigned char *p) {
  return static_cast<int16>(static_cast<uint16>(p[0] | p[1] << 8));
}

void read_i16s(const unsigned char *&p, int16 *to, int count) {
  for (int i = 0; i < count; i++, p += 2) to[i] = read_i16(p);
}

// The program starts with the embedded network.
struct Embedded_Start {
  Embedded_Start() { use_embedded(); }
} embedded_start;

}  // namespace

std::size_t file_size(int version, int buckets) {
  const std::size_t features = 2 * (static_cast<std::size_t>(INPUTS) * HIDDEN + HIDDEN);
  const std::size_t outputs = static_cast<std::size_t>(buckets) * (4 * HIDDEN + 4);
  return (version == 1 ? 16 : 20) + features + outputs;
}

std::string parse(const unsigned char *data, std::size_t size, Network &net) {
  if (size < 20)
    return std::to_string(size) + " bytes, not the " + std::to_string(FILE_SIZE) +
           " of a network file";
  if (std::string(reinterpret_cast<const char *>(data), 4) != "BRNN") return "not a network file";
  const uint32 version = read_u32(data + 4);
  if (version != 1 && version != 2) return "network file version " + std::to_string(version);
  if (read_u32(data + 8) != INPUTS || read_u32(data + 12) != HIDDEN)
    return "a network of " + std::to_string(read_u32(data + 8)) + " inputs and " +
           std::to_string(read_u32(data + 12)) + " hidden units, not " + std::to_string(INPUTS) +
           " and " + std::to_string(HIDDEN);
  const uint32 buckets = version == 1 ? 1 : read_u32(data + 16);
  if (buckets < 1 || buckets > MAX_BUCKETS)
    return "a network of " + std::to_string(buckets) + " output buckets, not 1 to " +
           std::to_string(MAX_BUCKETS);
  const std::size_t expected = file_size(static_cast<int>(version), static_cast<int>(buckets));
  if (size != expected)
    return std::to_string(size) + " bytes, not the " + std::to_string(expected) + " of a version " +
           std::to_string(version) + " network file of " + std::to_string(buckets) +
           " output bucket" + (buckets > 1 ? "s" : "");
  std::unique_ptr<Network> read(new Network());
  const unsigned char *p = data + (version == 1 ? 16 : 20);
  read_i16s(p, read->feature_weights, INPUTS * HIDDEN);
  read_i16s(p, read->feature_bias, HIDDEN);
  read->buckets = static_cast<int>(buckets);
  for (int b = 0; b < read->buckets; b++) read_i16s(p, read->output_weights[b], 2 * HIDDEN);
  for (int b = 0; b < read->buckets; b++, p += 4)
    read->output_bias[b] = static_cast<int32>(read_u32(p));
  for (int b = 0; b < read->buckets; b++)
    for (int i = 0; i < 2 * HIDDEN; i++)
      if (std::abs(read->output_weights[b][i]) > MAX_OUTPUT_WEIGHT)
        return "an output weight of " + std::to_string(read->output_weights[b][i]) + ", beyond " +
               std::to_string(MAX_OUTPUT_WEIGHT);
  net = *read;
  return "";
}

void use_embedded() {
  const std::string problem = parse(brelmor_embedded_net, brelmor_embedded_net_size, network);
  // The build checks nothing of the file it embeds: an engine without a
  // network to evaluate with cannot run.
  if (!problem.empty()) throw std::string("the embedded network: " + problem);
  source = "<embedded>";
}

std::string use_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  // One byte more than the largest network file tells a longer file,
  // however long; the header tells the size of a shorter one.
  std::vector<unsigned char> bytes(LARGEST_FILE_SIZE + 1);
  in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::size_t got = static_cast<std::size_t>(in.gcount());
  const std::string problem = parse(bytes.data(), got, network);
  if (!problem.empty()) {
    if (got > LARGEST_FILE_SIZE)
      return path + ": more than the " + std::to_string(LARGEST_FILE_SIZE) +
             " bytes of the largest network file";
    return path + ": " + problem;
  }
  source = path;
  return "";
}

const std::string &network_source() { return source; }

static_assert(static_cast<int64>(HIDDEN) * QA * QA * MAX_OUTPUT_WEIGHT <= INT32_MAX,
              "one hidden layer's output sum fits 32 bits");

int64 output_sum_plain(const int16 *us, const int16 *them, const Network &net, int bucket) {
  const int16 *weights = net.output_weights[bucket];
  int32 ours = 0, theirs = 0;
  for (int i = 0; i < HIDDEN; i++) {
    const int32 a = std::min<int32>(std::max<int32>(us[i], 0), QA);
    const int32 b = std::min<int32>(std::max<int32>(them[i], 0), QA);
    ours += a * a * weights[i];
    theirs += b * b * weights[HIDDEN + i];
  }
  return static_cast<int64>(ours) + theirs;
}

#if defined(__AVX2__)
namespace {

// The squared clipped values of one hidden layer times their weights, summed
// in eight lanes: clamp(a) * w fits an int16 since |w| <= 127, and madd
// multiplies it by clamp(a) again into pairs summed as int32. A lane holds
// at most 2 * HIDDEN / 8 products of both layers, 4 * HIDDEN * QA * QA *
// MAX_OUTPUT_WEIGHT / 16 in all, which fits; the lanes are added in 64 bits.
inline __m256i layer_sum(const int16 *values, const int16 *weights, __m256i sum) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i qa = _mm256_set1_epi16(QA);
  for (int i = 0; i < HIDDEN; i += 16) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i *>(values + i));
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i *>(weights + i));
    const __m256i a = _mm256_min_epi16(_mm256_max_epi16(v, zero), qa);
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(a, w), a));
  }
  return sum;
}

}  // namespace

int64 output_sum(const int16 *us, const int16 *them, const Network &net, int bucket) {
  const int16 *weights = net.output_weights[bucket];
  __m256i sum = layer_sum(us, weights, _mm256_setzero_si256());
  sum = layer_sum(them, weights + HIDDEN, sum);
  const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(sum)),
                                        _mm256_cvtepi32_epi64(_mm256_extracti128_si256(sum, 1)));
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
  return _mm_cvtsi128_si64(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half)));
}
#else
int64 output_sum(const int16 *us, const int16 *them, const Network &net, int bucket) {
  return output_sum_plain(us, them, net, bucket);
}
#endif

int output_score(int64 sum, const Network &net, int bucket) {
  // In this order, each division truncating toward zero; 64 bits so that
  // no product overflows.
  const int64 v = static_cast<int64>(sum / QA) + net.output_bias[bucket];
  return static_cast<int>(v * SCALE / (QA * QB));
}

}  // namespace Nnue
