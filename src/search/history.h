// The move-order statistics of the default search: what has cut off before,
// by the move alone (butterfly), as the answer to the opponent's last move
// (counter-move) and after the moves one and two plies back (continuation),
// and for captures by the piece, its target and what it takes (capture);
// and what the searches found the static evaluation to miss (correction).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/common.h"
#include "chess/move.h"

// A piece of one colour: colour * 6 + kind, 0..11.
inline int piece_index(const Move &m) { return m.color * 6 + m.kind; }

// What the searches found the static evaluation to miss, by the side to
// move and its pawn structure: each entry a running average of the search's
// score less the static evaluation, in 1/GRAIN of a unit, weighted by the
// depth of the search that gave it and kept within LIMIT units either way.
struct Correction_History {
  static constexpr int SIZE = 16384;
  static constexpr int GRAIN = 256;
  static constexpr int LIMIT = 32;
  static constexpr int WEIGHT_SCALE = 256;
  static constexpr int MAX_WEIGHT = 16;

  int16 pawn[2][SIZE];

  void clear() { std::memset(pawn, 0, sizeof pawn); }

  int16 &entry(Color us, hash_t pawn_key) { return pawn[us][pawn_key % SIZE]; }
  int16 entry(Color us, hash_t pawn_key) const { return pawn[us][pawn_key % SIZE]; }

  // The correction of a static evaluation, in units.
  int correction(Color us, hash_t pawn_key) const { return entry(us, pawn_key) / GRAIN; }

  // Moves an entry toward error, a search's score less the static
  // evaluation, by a share that grows with the search's depth.
  static void update(int16 &entry, int error, int depth) {
    const int weight = std::min(depth + 1, MAX_WEIGHT);
    const int v = (entry * (WEIGHT_SCALE - weight) + error * GRAIN * weight) / WEIGHT_SCALE;
    entry = static_cast<int16>(std::max(-LIMIT * GRAIN, std::min(LIMIT * GRAIN, v)));
  }
};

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
  Correction_History correction;

  void clear() {
    std::memset(butterfly, 0, sizeof butterfly);
    std::memset(static_cast<void *>(counter), 0, sizeof counter);
    std::memset(continuation, 0, sizeof continuation);
    std::memset(capture, 0, sizeof capture);
    correction.clear();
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
