/*
 * Copies, joins, sorts and prints the fixed-capacity move lists. Only the first count entries of a
 * list are copied, so the entries past count stay undefined and must not be read.
 */
#include <cstring>

#include "chess/board.h"
#include "chess/move.h"

const Move NULL_MOVE(0, 0, NULL_COLOR, NULL_KIND, NULL_KIND, NULL_KIND, false);

Move_Vector::Move_Vector(const Move_Vector &mv) : count(mv.count) {
  std::memcpy(move, mv.move, sizeof(Move) * mv.count);
}

void Move_Vector::set(const Move &m, const Move_Vector &tail) {
  // The count has eight bits: a tail of 254 moves makes 255, the most it can hold.
  assert(tail.count < SIZE - 1);
  move[0] = m;
  std::memcpy(move + 1, tail.move, sizeof(Move) * tail.count);
  count = static_cast<uint8>(tail.count + 1);
}

Move_Vector &Move_Vector::operator=(const Move_Vector &mv) {
  if (this != &mv) {
    std::memcpy(move, mv.move, sizeof(Move) * mv.count);
    count = mv.count;
  }
  return *this;
}

void Move_Vector::sort(Score *keys) {
  for (int i = 1; i < count; i++) {
    Move m = move[i];
    Score k = keys[i];
    int j = i;
    // The strict comparison stops at an equal key, which keeps the sort stable: keys 3, 5, 5
    // become 5, 5, 3 with the second move still ahead of the third.
    while (j > 0 && keys[j - 1] < k) {
      move[j] = move[j - 1];
      keys[j] = keys[j - 1];
      j--;
    }
    move[j] = m;
    keys[j] = k;
  }
}

std::ostream &operator<<(std::ostream &os, const Move &m) {
  return os << "[Move from " << static_cast<int>(m.from) << " => " << static_cast<int>(m.to) << "]";
}

std::ostream &operator<<(std::ostream &os, const Move_Vector &mv) {
  for (int i = 0; i < mv.count; i++) os << mv.move[i] << "\n";
  return os;
}
