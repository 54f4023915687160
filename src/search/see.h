// Static exchange evaluation as a threshold test, for pruning and ordering.
#pragma once

#include "chess/board.h"
#include "chess/move.h"

// Whether the exchange that m begins on its target square gains at least
// threshold centipawns for the side to move, each side recapturing with its
// least valuable piece and stopping when going on would lose. Castling
// counts as gaining nothing.
bool see_ge(const Board &b, const Move &m, int threshold);
