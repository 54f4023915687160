// The king's table of the hand evaluation, one for each phase, written as
// its owner sees the board: entries 0-7 are the opponent's back rank.
#include "eval/eval.h"

// clang-format off
#define CASTLED_KING_TABLE                                                          \
  {-40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, \
   -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, \
   -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, -40, \
   -20, -20, -20, -20, -20, -20, -20, -20, 0,   20,  40,  -20, 0,   -20, 40,  20}

const int8 Eval::king_square_table[3][64] = {
    CASTLED_KING_TABLE,  // OPENING
    CASTLED_KING_TABLE,  // MIDGAME
    // ENDGAME: the king belongs in the centre
    {0,  10, 20, 30, 30, 20, 10, 0,
     10, 20, 30, 40, 40, 30, 20, 10,
     20, 30, 40, 50, 50, 40, 30, 20,
     30, 40, 50, 60, 60, 50, 40, 30,
     30, 40, 50, 60, 60, 50, 40, 30,
     20, 30, 40, 50, 50, 40, 30, 20,
     10, 20, 30, 40, 40, 30, 20, 10,
     0,  10, 20, 30, 30, 20, 10, 0}};

#undef CASTLED_KING_TABLE

// clang-format on
