// The move-order statistics of the default search: what has cut off before,
// by the move alone (butterfly), as the answer to the opponent's last move
// (counter-move) and after the moves one and two plies back (continuation),
// and for captures by the piece, its target and what it takes (capture).
#pragma once

#include <cstdlib>
#include <cstring>

#include "base/common.h"
#include "chess/move.h"

// A piece of one colour: colour * 6 + kind, 0..11.
inline int piece_index(const Move &m) { return m.color * 6 + m.kind; }

// Scores by piece and target square, the continuation table's rows.
typedef int16 Piece_To[12][64];

// The capture table's slot of what a move takes: the kind captured, or 0
// for a promotion that takes nothing.
inline int captured_index(const Move &m) { return m.capture + 1; }

struct History {
  static const int MAX = 16384;

  int16 butterfly[2][64][64];
  Move counter[12][64];
  Piece_To continuation[12][64];
  int16 capture[12][64][7];

  void clear() {
    std::memset(butterfly, 0, sizeof butterfly);
    std::memset(static_cast<void *>(counter), 0, sizeof counter);
    std::memset(continuation, 0, sizeof continuation);
    std::memset(capture, 0, sizeof capture);
  }

  // Moves an entry toward +-MAX by bonus, less the more it already holds.
  static void update(int16 &entry, int bonus) {
    const int clamped = bonus > MAX ? MAX : (bonus < -MAX ? -MAX : bonus);
    entry = static_cast<int16>(entry + clamped - entry * std::abs(clamped) / MAX);
  }
  // The capture table's entry of a capture or promotion.
  int16 &capture_entry(const Move &m) { return capture[piece_index(m)][m.to][captured_index(m)]; }
  int capture_score(const Move &m) const {
    return capture[piece_index(m)][m.to][captured_index(m)];
  }
  // The bonus of a move that cut off at depth (its negative for the moves
  // tried before it).
  static int bonus(int depth) { return depth > 13 ? 1600 : 16 * depth * depth + 32 * depth; }
};
