// The classic search's fixed values: windows, margins, reductions, ordering
// scores, shared by its files.
#pragma once

#include "base/common.h"

// What a node returns once the search is interrupted; every caller discards it.
const Score INTERRUPTED = 12345;
// Half the width of the window an iteration first searches around the last score.
const Score ASPIRATION_WINDOW = 15;

// Nodes between two polls of the clock and input, less one: a power of two less one.
const uint32 SEARCH_POLL_MASK = 15;
const uint32 QSEARCH_POLL_MASK = 16383;

// Beyond this half-move clock a stored score may have missed a fifty-move draw.
const int MAX_CLOCK_FOR_STORED_SCORE = 94;

// A search for a mate in N moves goes this many plies beyond the 2N - 1 it needs.
const int MATE_LIMIT_MARGIN = 4;

// Parallel search: the least depth at which a move into a position another
// thread is searching is put off to the end.
const int DEFER_MIN_DEPTH = 3;

// Null move: only with at least this many pieces on the board (kings and pawns included).
const int NULL_MOVE_MIN_PIECES = 12;
// Null move reduction: R plies less than the one a move takes, more from this depth on.
const int NULL_MOVE_R = 2;
const int NULL_MOVE_DEEP_R = 3;
const int NULL_MOVE_DEEP_DEPTH = 6;
// A node this deep has children that may try the null move.
const int NULL_MOVE_CHILD_MIN_DEPTH = 2;

// One ply more for a node in check, a recapture on the square just taken on,
// and a pawn reaching the seventh rank.
const int CHECK_EXTENSION = 1;
const int RECAPTURE_EXTENSION = 1;
const int PAWN_TO_SEVENTH_EXTENSION = 1;

// Razoring: at this depth, material this far below alpha searches one ply less.
const int RAZOR_DEPTH = 3;
const Score RAZOR_MARGIN = 800;
// Futility: a quiet move at depth 1 (2) whose material is this far below alpha is skipped.
const Score FUTILITY_MARGIN = 300;
const Score EXTENDED_FUTILITY_MARGIN = 500;

// Late-move reduction: after this many moves, above this depth, a quiet move
// is first probed this many plies shallower.
const int LMR_MIN_MOVES = 3;
const int LMR_MIN_DEPTH = 2;
const int LMR_REDUCTION = 1;

// Internal iterative deepening: without a stored move, above this depth, a
// search this many plies shallower finds the first move.
const int IID_MIN_DEPTH = 2;
const int IID_REDUCTION = 2;

// Ordering scores: the stored move first, then queen promotions, captures by
// their exchange value, killers, and the piece-square gain of the move.
const Score HASH_MOVE_ORDER = 1000000;
const Score QUEEN_PROMOTION_ORDER = 875;
const Score CAPTURE_ORDER = 100;
const Score FIRST_KILLER_ORDER = 100;
const Score SECOND_KILLER_ORDER = 75;

inline Score sign(Score s) { return s > 0 ? 1 : (s < 0 ? -1 : 0); }
