// The castling moves, the one place that knows where king and rook stand and
// go, what must be empty and unattacked, and which right each one uses. In
// Chess960 the king and its rooks start on any files of the back rank; the
// king and rook still end on the standard squares (king g and rook f on the
// king side, king c and rook d on the queen side). Standard chess is the case
// of a king on e and rooks on a and h.
#pragma once

#include "base/common.h"

enum Castling_Right { W_QUEEN_SIDE = 0, W_KING_SIDE = 1, B_QUEEN_SIDE = 2, B_KING_SIDE = 3 };

enum Castling_Side { QUEEN_SIDE = 0, KING_SIDE = 1 };

struct Castling {
  Color color;
  Castling_Right right;  // used by this castling; lost when its king or rook leaves home
  coord king_from, king_to;
  coord rook_from, rook_to;
  uint64 must_be_empty;  // every square king and rook cross or reach, but their own two
  uint64 must_be_safe;   // the king's start, every square it crosses and its target
  const char *san;
  // The target the move record names: the king's target in standard chess,
  // where a king move of two files is always castling; otherwise the rook's
  // square, since the king may move one file or none and a king never takes
  // a piece of its own.
  coord move_to;
  bool standard;  // king on e, rook on a or h
};

constexpr uint64 square_bit(coord s) { return 1ULL << s; }

// The squares of one rank from file a to file b, both included.
constexpr uint64 rank_span(int rank, int a, int b) {
  uint64 s = 0;
  for (int f = a < b ? a : b; f <= (a < b ? b : a); f++) s |= square_bit(coord(rank * 8 + f));
  return s;
}

// The castling of colour c with its king on king_file and the rook on
// rook_file; the rook's side of the king decides which. A rook on the king's
// own file gives no castling a board can have (its rook square holds a king).
constexpr Castling make_castling(Color c, int king_file, int rook_file) {
  const int rank = c == WHITE ? 0 : 7;
  const Castling_Side side = rook_file < king_file ? QUEEN_SIDE : KING_SIDE;
  const int king_to = side == KING_SIDE ? 6 : 2, rook_to = side == KING_SIDE ? 5 : 3;
  const coord kf = coord(rank * 8 + king_file), rf = coord(rank * 8 + rook_file);
  const bool standard = king_file == 4 && (rook_file == 0 || rook_file == 7);
  const uint64 own = square_bit(kf) | square_bit(rf);
  return {c,
          static_cast<Castling_Right>(2 * c + side),
          kf,
          coord(rank * 8 + king_to),
          rf,
          coord(rank * 8 + rook_to),
          (rank_span(rank, king_file, king_to) | rank_span(rank, rook_file, rook_to)) & ~own,
          rank_span(rank, king_file, king_to),
          side == KING_SIDE ? "O-O" : "O-O-O",
          standard ? coord(rank * 8 + king_to) : rf,
          standard};
}

// Every castling there can be: by colour, king file and rook file. A board
// names its four castlings by their index here.
struct Castling_Table {
  Castling entry[2 * 8 * 8];
  constexpr Castling_Table() : entry() {
    for (int c = 0; c < 2; c++)
      for (int k = 0; k < 8; k++)
        for (int r = 0; r < 8; r++) entry[index(Color(c), k, r)] = make_castling(Color(c), k, r);
  }
  static constexpr uint8 index(Color c, int king_file, int rook_file) {
    return uint8(c * 64 + king_file * 8 + rook_file);
  }
};
inline constexpr Castling_Table CASTLING_TABLE;

// The index of the standard castling of a right: king on e, rook on a or h.
constexpr uint8 standard_castling(Castling_Right r) {
  return Castling_Table::index(Color(r / 2), 4, r % 2 == KING_SIDE ? 7 : 0);
}

// The standard castlings, indexed by colour, then side; the queen side comes
// first, as moves are listed.
inline constexpr Castling CASTLINGS[2][2] = {
    {CASTLING_TABLE.entry[standard_castling(W_QUEEN_SIDE)],
     CASTLING_TABLE.entry[standard_castling(W_KING_SIDE)]},
    {CASTLING_TABLE.entry[standard_castling(B_QUEEN_SIDE)],
     CASTLING_TABLE.entry[standard_castling(B_KING_SIDE)]}};
