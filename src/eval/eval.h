// Static evaluation, piece values and piece-square tables.
#pragma once

#include "base/common.h"
#include "chess/board.h"
#include "chess/move.h"
#include "chess/piece_tables.h"
#include "eval/phash.h"

// The union of the single-pawn attack spans of the pawns of colour c: the
// squares each attacks and everything ahead of them on the same files.
bitboard pawn_all_attack_spans(bitboard pawns, Color c);

class Eval {
 public:
  Board b;
  Phase phase;
  int piece_counts[2][5];
  int major_counts[2];
  int minor_counts[2];
  PHash &pawns;

  static const int8 king_square_table[3][64];

  // Counts the pieces and sets the phase; score() and the terms use both.
  // The pawn structure's terms are looked up in pawns and stored there.
  Eval(const Board &board, PHash &pawns);

  void count_material();
  Phase get_phase() const;
  bool is_draw() const;
  Score score();

  Score eval_mobility(Color c) const;
  Score eval_pawns(Color c) const;
  Score eval_rooks(Color c) const;
  Score eval_bishops(Color c) const;
  Score eval_queens(Color c) const;
  Score eval_king(Color c) const;

  static Score eval_piece(Kind k) { return Piece_Tables::value(k); }
  static Score psq_value(Kind k, Color c, coord sq) { return Piece_Tables::square_value(k, c, sq); }
  // Piece-square gain of m for the side to move; 0 for king moves.
  static Score psq_value(const Board &b, const Move &m);
  static Score sum_piece_squares(const Board &b);
};
