// Recomputes every derived field of a board from its piece sets and compares.
#pragma once

#include <string>

#include "board.h"

enum King_Rule {
  ONE_KING_EACH,  // a position from FEN, a legal move or the engine
  AT_MOST_ONE,    // after the unchecked debugging move, which may capture a king
  ANY_NUMBER,     // a move as read from SAN, which may name a king as promotion
};

// An empty text when the board is consistent, else the first fault found.
std::string board_problem(const Board &b, King_Rule kings = ONE_KING_EACH);
