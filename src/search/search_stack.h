// The default search's per-ply record of the line being searched.
#pragma once

#include "base/common.h"
#include "chess/move.h"
#include "search/history.h"
#include "search/score.h"

struct Stack_Entry {
  int ply = 0;
  Move move = NULL_MOVE;      // the move made from this ply, NULL_MOVE for none or a null move
  Move excluded = NULL_MOVE;  // the move a singular-extension test leaves out
  Move killers[2] = {NULL_MOVE, NULL_MOVE};
  int static_eval = SCORE_NONE;
  bool in_check = false;
  // The continuation-history row of the move made from this ply, which the
  // next plies read and update.
  Piece_To *continuation = nullptr;
  int double_extensions = 0;
  // Plies since the last null move on the line (or since the root, for the game's own moves).
  int plies_from_null = 0;
};
