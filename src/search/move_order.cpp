// The default search's move order: each move's score at a node, and the
// statistics a cutoff teaches (killers, counter moves, the quiet, capture
// and continuation histories).
#include "search/order_scores.h"
#include "search/search_worker.h"
#include "search/see.h"

int Search_Worker::quiet_history(const Move &m, const Stack_Entry *ss) const {
  const int pc = piece_index(m);
  int h = history.butterfly[m.color][m.from][m.to];
  if ((ss - 1)->continuation) h += (*(ss - 1)->continuation)[pc][m.to];
  if ((ss - 2)->continuation) h += (*(ss - 2)->continuation)[pc][m.to];
  return h;
}

namespace {

// What operator== compares of a move, origin, target and promotion, as one
// number.
uint32 move_key(const Move &m) {
  return static_cast<uint32>(m.from) | static_cast<uint32>(m.to) << 8 |
         static_cast<uint32>(static_cast<uint8>(m.promote)) << 16;
}
// The key of the move a table entry's 16 bits name; none for 0, which names
// no move.
uint32 table_move_key(uint16 move) {
  if (move == 0) return ~0U;
  return static_cast<uint32>(move & 63) | static_cast<uint32>((move >> 6) & 63) << 8 |
         static_cast<uint32>(static_cast<uint8>((move >> 12) - 1)) << 16;
}

// A row of zeros, read in place of the continuation row of a ply without one.
const Piece_To NO_CONTINUATION = {};

}  // namespace

void Search_Worker::score_moves(const Board &b, const Move_Vector &moves, uint16 table_move,
                                const Stack_Entry *ss, int *scores) const {
  const Move prev = (ss - 1)->move;
  const Move counter = prev != NULL_MOVE ? history.counter[piece_index(prev)][prev.to] : NULL_MOVE;
  // The moves compared by key, and the continuation rows looked up once.
  const uint32 table_key = table_move_key(table_move);
  const uint32 killer0 = move_key(ss->killers[0]), killer1 = move_key(ss->killers[1]);
  const uint32 counter_key = move_key(counter);
  const Piece_To &before1 = (ss - 1)->continuation ? *(ss - 1)->continuation : NO_CONTINUATION;
  const Piece_To &before2 = (ss - 2)->continuation ? *(ss - 2)->continuation : NO_CONTINUATION;
  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    const uint32 key = move_key(m);
    if (key == table_key) {
      scores[i] = ORDER_TABLE_MOVE;
    } else if (!is_quiet(m)) {
      if (m.promote != NULL_KIND && m.promote != QUEEN)
        scores[i] = ORDER_BAD_CAPTURE - 10000 + mvv_lva(m);
      else
        scores[i] =
            (see_ge(b, m, 0) ? ORDER_GOOD_CAPTURE : ORDER_BAD_CAPTURE) + capture_order(m, history);
    } else if (key == killer0) {
      scores[i] = ORDER_KILLER + 2;
    } else if (key == killer1) {
      scores[i] = ORDER_KILLER + 1;
    } else if (key == counter_key) {
      scores[i] = ORDER_KILLER;
    } else {
      const int pc = piece_index(m);
      scores[i] = history.butterfly[m.color][m.from][m.to] + before1[pc][m.to] + before2[pc][m.to];
    }
  }
}

void Search_Worker::update_continuation(Stack_Entry *ss, const Move &m, int bonus) {
  const int pc = piece_index(m);
  if ((ss - 1)->continuation) History::update((*(ss - 1)->continuation)[pc][m.to], bonus);
  if ((ss - 2)->continuation) History::update((*(ss - 2)->continuation)[pc][m.to], bonus);
}

void Search_Worker::update_capture_stats(const Move *best, int bonus, const Move *captures,
                                         int capture_count) {
  if (best) History::update(history.capture_entry(*best), bonus);
  for (int i = 0; i < capture_count; i++)
    History::update(history.capture_entry(captures[i]), -bonus);
}

void Search_Worker::update_quiet_stats(const Move &best, int bonus, Stack_Entry *ss,
                                       const Move *quiets, int quiet_count) {
  if (ss->killers[0] != best) {
    ss->killers[1] = ss->killers[0];
    ss->killers[0] = best;
  }
  const Move prev = (ss - 1)->move;
  if (prev != NULL_MOVE) history.counter[piece_index(prev)][prev.to] = best;
  History::update(history.butterfly[best.color][best.from][best.to], bonus);
  update_continuation(ss, best, bonus);
  for (int i = 0; i < quiet_count; i++) {
    const Move &q = quiets[i];
    History::update(history.butterfly[q.color][q.from][q.to], -bonus);
    update_continuation(ss, q, -bonus);
  }
}
