// The network's values of a board: its evaluation, and its accumulators
// brought from those of another board.
#include "chess/board.h"
#include "eval/nnue.h"
#include "eval/nnue_accumulator.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace Nnue {

// Scores a board with the network and carries accumulators from one position to the next. evaluate
// reads the board's own accumulator when that is active and otherwise fills a temporary one,
// passing the side to move's values first. update turns the difference between two boards into
// weight rows to subtract and add, and hands them to apply_rows, whose instances have the row
// counts fixed. When the boards differ too much for its arrays, it recomputes from the second
// board.
int evaluate(const Board &b) {
  const Color us = b.to_move(), them = invert(us);
  const int bucket = output_bucket(network, b.occupied);
  if (b.nnue.active)
    return output_score(
        output_sum(b.nnue.values[us], b.nnue.values[them], network, bucket), network, bucket);
  Accumulator fresh;
  b.fill_accumulator(fresh);
  return output_score(
      output_sum(fresh.values[us], fresh.values[them], network, bucket), network, bucket);
}

namespace {

// The most rows taken away and added in one pass: a castling's four.
const int MOST_CHANGES = 4;

// out = in less the rows of sub plus those of add, SUBS and ADDS of them.
template <int SUBS, int ADDS>
void apply_rows(int16 *out, const int16 *in, const int16 *const *sub, const int16 *const *add) {
#if defined(__AVX2__)
  // A step handles 16 lanes of 16 bits, so HIDDEN must be a multiple of 16, and the aligned loads
  // and stores need in, out and the rows on 32-byte boundaries.
  for (int i = 0; i < HIDDEN; i += 16) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i *>(in + i));
    for (int r = 0; r < SUBS; r++)
      v = _mm256_sub_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i *>(sub[r] + i)));
    for (int a = 0; a < ADDS; a++)
      v = _mm256_add_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i *>(add[a] + i)));
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i), v);
  }
#else
  for (int i = 0; i < HIDDEN; i++) {
    int v = in[i];
    for (int r = 0; r < SUBS; r++) v -= sub[r][i];
    for (int a = 0; a < ADDS; a++) v += add[a][i];
    out[i] = static_cast<int16>(v);  // the sum modulo 2^16, as one row at a time gives
  }
#endif
}

// Turns the run-time count of added rows into a template argument, so the loops over rows have
// constant bounds. Counts above 3 land in the four-row case, so adds must not exceed MOST_CHANGES.
template <int SUBS>
void apply_rows(int adds, int16 *out, const int16 *in, const int16 *const *sub,
                const int16 *const *add) {
  switch (adds) {
    case 0:
      return apply_rows<SUBS, 0>(out, in, sub, add);
    case 1:
      return apply_rows<SUBS, 1>(out, in, sub, add);
    case 2:
      return apply_rows<SUBS, 2>(out, in, sub, add);
    case 3:
      return apply_rows<SUBS, 3>(out, in, sub, add);
    default:
      return apply_rows<SUBS, 4>(out, in, sub, add);
  }
}

}  // namespace

// from must hold the values of before; acc then gets those of after. The incremental path writes
// acc.values and leaves acc.active as it was. apply_rows reads a position before writing it, so
// acc and from may be the same object.
void update(Accumulator &acc, const Accumulator &from, const Board &before, const Board &after) {
  struct Piece {
    Color color;
    Kind kind;
    coord square;
  };
  Piece gone[MOST_CHANGES], come[MOST_CHANGES];
  int gones = 0, comes = 0;
  // The squares whose piece differs: the one before goes, the one after comes.
  const bitboard changed = (before.white ^ after.white) | (before.black ^ after.black) |
                           (before.pawns ^ after.pawns) | (before.knights ^ after.knights) |
                           (before.bishops ^ after.bishops) | (before.rooks ^ after.rooks) |
                           (before.queens ^ after.queens) | (before.kings ^ after.kings);
  for (bitboard squares = changed; squares; squares = clear_lsb(squares)) {
    const coord s = bit_idx(squares);
    const bitboard m = squares & (0 - squares);
    // A capture gives two gone, the mover on its old square and the victim on the target, and one
    // come: the target square passes both tests.
    if (before.occupied & m) {
      // A fifth entry would overrun the array, so the values are rebuilt from after.
      if (gones == MOST_CHANGES) return after.fill_accumulator(acc);
      gone[gones++] = {before.get_color(s), before.get_kind(s), s};
    }
    if (after.occupied & m) {
      if (comes == MOST_CHANGES) return after.fill_accumulator(acc);
      come[comes++] = {after.get_color(s), after.get_kind(s), s};
    }
  }
  for (Color perspective : {WHITE, BLACK}) {
    // Just the first gones and comes entries get set; the instance picked below reads exactly that
    // many.
    const int16 *sub[MOST_CHANGES], *add[MOST_CHANGES];
    for (int i = 0; i < gones; i++)
      sub[i] = network.feature_weights +
               feature_index(perspective, gone[i].color, gone[i].kind, gone[i].square) * HIDDEN;
    for (int i = 0; i < comes; i++)
      add[i] = network.feature_weights +
               feature_index(perspective, come[i].color, come[i].kind, come[i].square) * HIDDEN;
    int16 *out = acc.values[perspective];
    const int16 *in = from.values[perspective];
    switch (gones) {
      case 0:
        apply_rows<0>(comes, out, in, sub, add);
        break;
      case 1:
        apply_rows<1>(comes, out, in, sub, add);
        break;
      case 2:
        apply_rows<2>(comes, out, in, sub, add);
        break;
      case 3:
        apply_rows<3>(comes, out, in, sub, add);
        break;
      default:
        apply_rows<4>(comes, out, in, sub, add);
        break;
    }
  }
}

}  // namespace Nnue
