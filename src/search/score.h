// Scores: the default search's own scale, and the scale every search reports
// in (the thinking output, the protocols, the training data).
#pragma once

#include "base/common.h"

// ---- The reported scale ----
// Centipawns from the side to move's view; a mate is MATE less the plies to
// it, a mate against the side to move the negative of that.
const Score MATE = 500000;

// ---- The default search's scale ----
// Mates are MATE_VALUE less the plies to the mate; the table holds them in
// 16 bits. Reports convert to the reported scale (reported_score).
const int MATE_VALUE = 32000;
const int INFINITE_VALUE = 32001;
// The internal score of "no score", beyond every real one.
const int SCORE_NONE = 32002;
// The deepest ply the search reaches.
const int MAX_SEARCH_PLY = 100;
const int MATE_IN_MAX = MATE_VALUE - MAX_SEARCH_PLY;
// Static evaluations are kept clear of the mate scores.
const int MAX_EVAL = 20000;
// A win the tablebases tell, less the plies to the position probed: between
// the evaluations and the mates, and like them stored as a distance.
const int TB_WIN = 25000;
const int TB_WIN_IN_MAX = TB_WIN - MAX_SEARCH_PLY;
// The deepest iteration.
const int MAX_ITERATION = MAX_SEARCH_PLY - 4;

inline int mate_in(int ply) { return MATE_VALUE - ply; }
inline int mated_in(int ply) { return -MATE_VALUE + ply; }
inline bool is_decisive(int v) { return v >= MATE_IN_MAX || v <= -MATE_IN_MAX; }

// A score of the default search in the reported scale.
inline Score reported_score(int v) {
  if (v >= MATE_IN_MAX) return MATE - (MATE_VALUE - v);
  if (v <= -MATE_IN_MAX) return -MATE + (MATE_VALUE + v);
  return v;
}
