// The exchange threshold test.
#include "search/see.h"

#include "chess/piece_tables.h"

// Keeps one running balance against threshold: two early exits settle the clear cases, then the
// sides recapture in turn until one runs out of attackers or need not go on.
bool see_ge(const Board &b, const Move &m, int threshold) {
  if (b.castling(m)) return 0 >= threshold;
  const Kind promote = m.get_promote();
  int swap = Piece_Tables::value(m.get_capture()) - threshold;
  if (promote != NULL_KIND) swap += Piece_Tables::value(promote) - Piece_Tables::value(PAWN);
  if (swap < 0) return false;
  swap = Piece_Tables::value(promote != NULL_KIND ? promote : m.get_kind()) - swap;
  // Even if the piece now on the target square is lost for nothing, threshold is still met.
  if (swap <= 0) return true;

  const coord sq = m.to;
  Piece_Sets x(b);
  x.lift(m.from);
  // The pawn taken stands beside the target square's rank, not on sq.
  if (m.is_en_passant()) x.lift(b.to_move() == WHITE ? sq - 8 : sq + 8);
  Color side = b.to_move();
  int res = 1;
  for (;;) {
    side = invert(side);
    coord from;
    const Kind k = x.least_valuable_attacker(side, sq, from);
    if (k == NULL_KIND) break;
    res ^= 1;
    if (k == KING) {
      // The king takes only when nothing can take it back.
      coord other;
      return x.least_valuable_attacker(invert(side), sq, other) != NULL_KIND ? res ^ 1 : res;
    }
    swap = Piece_Tables::value(k) - swap;
    // Comparing with res gives ties to the side playing m, as reaching threshold exactly is
    // enough.
    if (swap < res) break;
    x.lift(from);
  }
  return res != 0;
}
