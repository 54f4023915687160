// The move record and the fixed-capacity move list.
#pragma once

#include <cassert>
#include <ostream>

#include "base/common.h"

struct Move {
  uint8 from;
  uint8 to;
  int8 color;
  int8 kind;
  int8 capture;
  int8 promote;
  bool en_passant;
  uint8 unused;  // set, so that a move stored whole in the table is all defined

  Move() {}
  Move(coord f, coord t, Color c, Kind k, Kind cap, Kind promo, bool ep)
      : from(static_cast<uint8>(f)),
        to(static_cast<uint8>(t)),
        color(static_cast<int8>(c)),
        kind(static_cast<int8>(k)),
        capture(static_cast<int8>(cap)),
        promote(static_cast<int8>(promo)),
        en_passant(ep),
        unused(0) {}

  Color get_color() const { return static_cast<Color>(color); }
  Kind get_kind() const { return static_cast<Kind>(kind); }
  Kind get_capture() const { return static_cast<Kind>(capture); }
  Kind get_promote() const { return static_cast<Kind>(promote); }
  bool is_en_passant() const { return en_passant; }
};

// Two moves are equal when origin, target and promotion agree.
inline bool operator==(const Move &a, const Move &b) {
  return a.from == b.from && a.to == b.to && a.promote == b.promote;
}
inline bool operator!=(const Move &a, const Move &b) { return !(a == b); }

extern const Move NULL_MOVE;

class Board;

struct Move_Vector {
  static const uint32 SIZE = 256;
  Move move[SIZE];
  uint8 count;

  Move_Vector() : count(0) {}
  explicit Move_Vector(const Move &m) : count(1) { move[0] = m; }
  Move_Vector(const Move_Vector &mv);
  // All pseudo-legal moves of b in generation order (move generation module).
  explicit Move_Vector(const Board &b);

  Move_Vector &operator=(const Move_Vector &mv);

  void clear() { count = 0; }
  // The list becomes m followed by tail: a variation one ply up from tail's.
  void set(const Move &m, const Move_Vector &tail);
  void push(const Move &m) {
    assert(count < SIZE - 1);
    move[count++] = m;
  }
  void push(coord from, coord to, Color color, Kind kind, Kind capture, Kind promote,
            bool en_passant) {
    push(Move(from, to, color, kind, capture, promote, en_passant));
  }

  Move &operator[](uint8 i) {
    assert(i < count);
    return move[i];
  }
  Move operator[](uint8 i) const {
    assert(i < count);
    return move[i];
  }

  // Stable sort into descending key order; keys are permuted with the moves.
  void sort(Score *keys);
};

std::ostream &operator<<(std::ostream &os, const Move &m);
std::ostream &operator<<(std::ostream &os, const Move_Vector &mv);
