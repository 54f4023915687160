// Piece values and piece-square tables: what the board's running material and
// piece-square sums add up, and what the evaluations, move ordering and SEE
// read.
#pragma once

#include "base/common.h"

namespace Piece_Tables {

extern const Score values[7];  // indexed by kind + 1, so NULL_KIND is 0
extern const int8 squares[6][64];
// A square as its colour's tables see it: xfrm[c][sq] indexes a table.
extern const int8 xfrm[2][64];

inline Score value(Kind k) { return values[k + 1]; }
inline Score square_value(Kind k, Color c, coord sq) { return squares[k][xfrm[c][sq]]; }

}  // namespace Piece_Tables
