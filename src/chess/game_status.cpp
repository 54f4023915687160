// The end of a game by the rules of chess.
#include "chess/game_status.h"

Status game_status(const Board &b, int repetitions) {
  if (b.child_count() == 0) {
    if (b.in_check(b.to_move())) return b.to_move() == WHITE ? GAME_WIN_BLACK : GAME_WIN_WHITE;
    return GAME_DRAW;
  }
  // The fifty-move rule: 100 plies without a capture or pawn move.
  if (b.half_move_clock >= 100) return GAME_DRAW;
  if (repetitions >= 3) return GAME_DRAW;
  return GAME_IN_PROGRESS;
}

bool insufficient_material(const Board &b) {
  if (b.pawns | b.rooks | b.queens) return false;
  const bitboard minors = b.knights | b.bishops;
  if (pop_count(minors) <= 1) return true;
  if (b.knights) return false;
  const bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
  return !(b.bishops & DARK_SQUARES) || !(b.bishops & ~DARK_SQUARES);
}

std::vector<Move> legal_moves(const Board &b) {
  std::vector<Move> legal;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) legal.push_back(moves.move[i]);
  }
  return legal;
}
