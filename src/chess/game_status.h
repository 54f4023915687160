// The end of a game by the rules of chess: mate, stalemate, the fifty-move
// rule, threefold repetition, and a position neither side can win.
#pragma once

#include <vector>

#include "chess/board.h"
#include "chess/move.h"

enum Status { GAME_IN_PROGRESS = 0, GAME_WIN_WHITE = 1, GAME_WIN_BLACK = 2, GAME_DRAW = 3 };

// The state of the game at b, which stands in the game repetitions times (b
// itself included). Mate comes before the fifty-move rule: a mate given on
// the hundredth ply wins.
Status game_status(const Board &b, int repetitions);

// True when no sequence of legal moves can mate: bare kings, a king and one
// knight or bishop against a bare king, or bishops alone all on squares of
// one colour.
bool insufficient_material(const Board &b);

// The legal moves of b, in the order they are generated.
std::vector<Move> legal_moves(const Board &b);
