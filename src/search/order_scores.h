// The order the default search tries moves in: the classes of the order
// (the table's move, good captures, killers and the counter move, quiet
// moves by their history, bad captures), and the order of captures among
// themselves. Search_Worker::score_moves (move_order.cpp) gives each move
// its score; the quiescence search orders its captures the same way.
#pragma once

#include "chess/move.h"
#include "chess/piece_tables.h"
#include "search/history.h"

const int ORDER_TABLE_MOVE = 1 << 30;
const int ORDER_GOOD_CAPTURE = 1 << 28;
const int ORDER_KILLER = 1 << 26;
const int ORDER_BAD_CAPTURE = -(1 << 26);

inline bool is_quiet(const Move &m) { return m.capture == NULL_KIND && m.promote == NULL_KIND; }

inline int mvv_lva(const Move &m) {
  const int victim = m.capture == NULL_KIND ? 0 : Piece_Tables::value(m.get_capture());
  const int promo = m.promote == NULL_KIND ? 0 : Piece_Tables::value(m.get_promote());
  return (victim + promo) * 8 - Piece_Tables::value(m.get_kind()) / 16;
}

// A capture's order among captures: what it wins, then how such captures
// have done. A pawn is worth 800 here, the history at most about 1000.
inline int capture_order(const Move &m, const History &history) {
  return mvv_lva(m) + history.capture_score(m) / 16;
}
