// Integer types and the enumerations every module shares.
#pragma once

#include <cstdint>

typedef int8_t int8;
typedef int16_t int16;
typedef int32_t int32;
typedef int64_t int64;
typedef uint8_t uint8;
typedef uint16_t uint16;
typedef uint32_t uint32;
typedef uint64_t uint64;
typedef uint8 byte;

typedef uint32 coord;   // a square index 0..63
typedef uint64 hash_t;  // a Zobrist key
typedef int32 Score;    // centipawns, from the side to move's view

enum Color { NULL_COLOR = -1, WHITE = 0, BLACK = 1 };

// Rook comes before knight: every table indexed by kind follows this order.
enum Kind { NULL_KIND = -1, PAWN = 0, ROOK = 1, KNIGHT = 2, BISHOP = 3, QUEEN = 4, KING = 5 };

// clang-format off
enum Square {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8
};
// clang-format on

enum File { A = 0, B, C, D, E, F, G, H };

// Kind of a stored search score.
enum SKind { NULL_SKIND = 0, LOWER_BOUND = 1, UPPER_BOUND = 2, EXACT_VALUE = 3 };

enum Phase { OPENING = 0, MIDGAME = 1, ENDGAME = 2 };

// The protocols the engine speaks; the thinking output has a form for each.
enum Protocol { NATIVE = 0, UCI = 1, XBOARD = 2 };

inline Color invert(Color c) { return c == WHITE ? BLACK : WHITE; }
