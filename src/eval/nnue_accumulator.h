// The hidden layers of the network for both perspectives, kept by the board
// as pieces are placed and removed.
#pragma once

#include <cstring>

#include "eval/nnue.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace Nnue {

// Off, a board pays one test a piece for it and copies one byte. On, each
// piece placed or removed adds or takes away its two weight rows, and a copy
// of the board copies the values.
struct Accumulator {
  bool active = false;
  alignas(32) int16 values[2][HIDDEN];  // by perspective: WHITE, BLACK

  Accumulator() {}
  Accumulator(const Accumulator &o) : active(o.active) {
    if (active) std::memcpy(values, o.values, sizeof values);
  }
  Accumulator &operator=(const Accumulator &o) {
    active = o.active;
    if (active && this != &o) std::memcpy(values, o.values, sizeof values);
    return *this;
  }

  void add(Color c, Kind k, coord s) {
    add_row(values[WHITE], feature_index(WHITE, c, k, s));
    add_row(values[BLACK], feature_index(BLACK, c, k, s));
  }
  void remove(Color c, Kind k, coord s) {
    remove_row(values[WHITE], feature_index(WHITE, c, k, s));
    remove_row(values[BLACK], feature_index(BLACK, c, k, s));
  }
  // The feature biases alone: the accumulator of an empty board.
  void reset() {
    std::memcpy(values[WHITE], network.feature_bias, sizeof values[WHITE]);
    std::memcpy(values[BLACK], network.feature_bias, sizeof values[BLACK]);
  }

 private:
  static void add_row(int16 *acc, int feature) {
    const int16 *row = network.feature_weights + feature * HIDDEN;
#if defined(__AVX2__)
    for (int i = 0; i < HIDDEN; i += 16) {
      __m256i *a = reinterpret_cast<__m256i *>(acc + i);
      const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i *>(row + i));
      _mm256_store_si256(a, _mm256_add_epi16(_mm256_load_si256(a), w));
    }
#else
    for (int i = 0; i < HIDDEN; i++) acc[i] = static_cast<int16>(acc[i] + row[i]);
#endif
  }
  static void remove_row(int16 *acc, int feature) {
    const int16 *row = network.feature_weights + feature * HIDDEN;
#if defined(__AVX2__)
    for (int i = 0; i < HIDDEN; i += 16) {
      __m256i *a = reinterpret_cast<__m256i *>(acc + i);
      const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i *>(row + i));
      _mm256_store_si256(a, _mm256_sub_epi16(_mm256_load_si256(a), w));
    }
#else
    for (int i = 0; i < HIDDEN; i++) acc[i] = static_cast<int16>(acc[i] - row[i]);
#endif
  }
};

}  // namespace Nnue
