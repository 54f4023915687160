// The move-order statistics of the default search: the capture table keeps
// one entry for each moving piece, target and piece taken, and its scores
// stay within the bounds the move order relies on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

#include "chess/board.h"
#include "search/history.h"

namespace {

// Captures of every kind by every kind, both colours, en passant, and
// promotions with and without a capture.
const char *const POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    "4k3/8/8/2pPp3/8/8/8/4K3 w - c6 0 1",
    "rnbqkbnr/ppp1pppp/8/3p4/2N1N3/8/PPPPPPPP/R1BQKB1R w KQkq - 0 1",
    "1k6/8/2q1r3/3N4/2B1n3/1Q3p2/8/4K2R w - - 0 1",
};

bool takes_or_promotes(const Move &m) { return m.capture != NULL_KIND || m.promote != NULL_KIND; }

TEST(CaptureHistory, EachPieceTargetAndVictimHasAnEntryOfItsOwn) {
  const auto history = std::make_unique<History>();
  history->clear();
  const int16 *first = &history->capture[0][0][0];
  const int16 *end = first + sizeof history->capture / sizeof(int16);
  std::map<const int16 *, std::tuple<int, int, int>> owner;
  int seen = 0, promotions_without_capture = 0;
  for (const char *fen : POSITIONS) {
    const Board b = Board::from_fen(fen, false);
    const Move_Vector moves(b);
    for (int i = 0; i < moves.count; i++) {
      const Move &m = moves.move[i];
      if (!takes_or_promotes(m)) continue;
      seen++;
      if (m.capture == NULL_KIND) promotions_without_capture++;
      const int16 *entry = &history->capture_entry(m);
      // Within the row of the piece and target.
      const int16 *row = history->capture[piece_index(m)][m.to];
      ASSERT_TRUE(entry >= row && entry < row + 7) << b.to_calg(m) << " in " << fen;
      // Moves that differ only in the promotion share the entry; any other
      // difference in piece, target or victim gives another.
      const auto key = std::make_tuple(piece_index(m), int(m.to), int(m.capture));
      const auto known = owner.emplace(entry, key);
      EXPECT_EQ(known.first->second, key) << b.to_calg(m) << " in " << fen;
      EXPECT_EQ(history->capture_score(m), 0);
    }
  }
  EXPECT_GT(seen, 40);
  EXPECT_GT(promotions_without_capture, 0);

  // An update of one entry leaves the others as they were.
  const Board b = Board::from_fen(POSITIONS[0], false);
  const Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    if (!takes_or_promotes(m)) continue;
    History::update(history->capture_entry(m), History::bonus(6));
    int changed = 0;
    for (const int16 *p = first; p < end; p++) changed += *p != 0;
    EXPECT_EQ(changed, 1) << b.to_calg(m);
    history->clear();
  }
}

TEST(CaptureHistory, ScoresStayWithinTheBoundsOfTheOrder) {
  // However the cutoffs fall, an entry never leaves [-MAX, MAX], so that the
  // captures' scores stay apart from the other classes of the move order.
  const int max = History::MAX;
  const int cases[][2] = {{13, 0}, {20, 0}, {1, 1}, {13, 1}, {20, 3}};
  for (const auto &c : cases) {
    const int depth = c[0], malus_every = c[1];
    int16 entry = 0;
    for (int n = 0; n < 2000; n++) {
      const bool malus = malus_every > 0 && n % (malus_every + 1) == malus_every;
      History::update(entry, malus ? -History::bonus(depth) : History::bonus(depth));
      ASSERT_LE(entry, max) << depth << " " << malus_every;
      ASSERT_GE(entry, -max) << depth << " " << malus_every;
    }
    if (malus_every == 0) {
      EXPECT_GT(entry, max / 2) << depth;
    }
  }
}

}  // namespace
