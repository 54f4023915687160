// The four castling moves, the one place that knows where king and rook stand
// and go, what must be empty and unattacked, and which right each one uses.
#pragma once

#include "common.h"

enum Castling_Right { W_QUEEN_SIDE = 0, W_KING_SIDE = 1, B_QUEEN_SIDE = 2, B_KING_SIDE = 3 };

enum Castling_Side { QUEEN_SIDE = 0, KING_SIDE = 1 };

struct Castling {
  Color color;
  Castling_Right right;  // used by this castling; lost when its king or rook leaves home
  coord king_from, king_to;
  coord rook_from, rook_to;  // the rook lands on the square the king crosses
  uint64 must_be_empty;      // every square between king and rook
  uint64 must_be_safe;       // the king's start, the square it crosses and its target
  const char *san;
};

constexpr uint64 square_bit(coord s) { return 1ULL << s; }

// Indexed by colour, then side; the queen side comes first, as moves are listed.
// clang-format off
inline constexpr Castling CASTLINGS[2][2] = {
    {{WHITE, W_QUEEN_SIDE, E1, C1, A1, D1,
      square_bit(B1) | square_bit(C1) | square_bit(D1),
      square_bit(C1) | square_bit(D1) | square_bit(E1), "O-O-O"},
     {WHITE, W_KING_SIDE,  E1, G1, H1, F1,
      square_bit(F1) | square_bit(G1),
      square_bit(E1) | square_bit(F1) | square_bit(G1), "O-O"}},
    {{BLACK, B_QUEEN_SIDE, E8, C8, A8, D8,
      square_bit(B8) | square_bit(C8) | square_bit(D8),
      square_bit(C8) | square_bit(D8) | square_bit(E8), "O-O-O"},
     {BLACK, B_KING_SIDE,  E8, G8, H8, F8,
      square_bit(F8) | square_bit(G8),
      square_bit(E8) | square_bit(F8) | square_bit(G8), "O-O"}}};
// clang-format on

// The castling a king move of colour c from f to t makes, or nullptr.
inline const Castling *castling_of(Color c, coord f, coord t) {
  if (c != WHITE && c != BLACK) return nullptr;
  for (const Castling &cs : CASTLINGS[c])
    if (f == cs.king_from && t == cs.king_to) return &cs;
  return nullptr;
}
