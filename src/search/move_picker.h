// The order in which a node tries its moves: best-scored first, each pick
// swapped to the front of the moves left, the first of equal scores (as the
// list stands after the picks before it) taken first.
#pragma once

#include <algorithm>
#include <utility>

#include "chess/move.h"

class Move_Picker {
 public:
  // Picks from moves[first..count) by scores (one a move, permuted with them).
  Move_Picker(Move_Vector &list, int *move_scores, int first = 0)
      : moves(list), scores(move_scores), next(first) {}

  // The place of the next move in the list, -1 when none is left.
  int pick() {
    const int count = moves.count;
    if (next >= count) return -1;
    // The best score, then the first move left that has it: two passes the
    // compiler turns into vector code, with no branch on each score.
    int top = scores[next];
    for (int i = next + 1; i < count; i++) top = std::max(top, scores[i]);
    int best = next;
    while (scores[best] != top) best++;
    std::swap(moves.move[next], moves.move[best]);
    std::swap(scores[next], scores[best]);
    return next++;
  }

  // The quiet moves left will be passed over: when the others' order does
  // not depend on them it is had without them, and they leave the list.
  // Among moves of different scores the order is by score wherever the
  // quiet moves stand; equal scores are taken by place, which the quiet
  // moves' picks change, so with a tie among the others they stay (and
  // the caller passes over each as it comes).
  void drop_quiets() {
    for (int i = next; i < moves.count; i++) {
      if (is_quiet(moves.move[i])) continue;
      for (int j = i + 1; j < moves.count; j++)
        if (scores[j] == scores[i] && !is_quiet(moves.move[j])) return;
    }
    int kept = next;
    for (int i = next; i < moves.count; i++) {
      if (is_quiet(moves.move[i])) continue;
      moves.move[kept] = moves.move[i];
      scores[kept++] = scores[i];
    }
    moves.count = static_cast<uint8>(kept);
  }

  static bool is_quiet(const Move &m) { return m.capture == NULL_KIND && m.promote == NULL_KIND; }

 private:
  Move_Vector &moves;
  int *scores;
  int next;
};
