// The position key and the move code of polyglot opening books, the format
// of the books most engines and interfaces read (and Debian's gnuchess-book
// installs).
#pragma once

#include "base/common.h"
#include "chess/board.h"
#include "chess/move.h"

namespace polyglot {

// The book key of b: a Zobrist key of its own numbers, not the engine's.
// It counts the pieces, the castling rights, the side to move, and the en
// passant file only when a pawn of the side to move stands beside the pawn
// that has just made a double step (whether or not its capture is legal).
hash_t key(const Board &b);

// A book move code: the from and to squares in six bits each (bits 6-11
// and 0-5, file in the low three), the promotion piece in bits 12-14
// (1 knight, 2 bishop, 3 rook, 4 queen). Castling is written as the king
// taking its own rook: e1h1, e1a1, e8h8, e8a8 (in Chess960 any rook's).
// The move is one of b's.
uint16 encode_move(const Board &b, const Move &m);

// The legal move of b that code names, or NULL_MOVE when it names none.
Move decode_move(const Board &b, uint16 code);

}  // namespace polyglot
