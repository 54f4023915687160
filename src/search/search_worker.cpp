// The default search's per-node search: alpha-beta with its pruning and
// extensions, and the quiescence search.
#include "search/search_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "chess/piece_tables.h"
#include "chess/syzygy.h"
#include "search/move_picker.h"
#include "search/order_scores.h"
#include "search/see.h"

namespace {

// Mate and tablebase scores are stored as distances from the node, read
// back from the root.
int to_table(int v, int ply) {
  return v >= TB_WIN_IN_MAX ? v + ply : v <= -TB_WIN_IN_MAX ? v - ply : v;
}
int from_table(int v, int ply) {
  if (v == SCORE_NONE) return SCORE_NONE;
  return v >= TB_WIN_IN_MAX ? v - ply : v <= -TB_WIN_IN_MAX ? v + ply : v;
}

// ---- Moves in 16 bits, as the table keeps them ----
uint16 encode(const Move &m) {
  return static_cast<uint16>(m.from | m.to << 6 | (m.promote + 1) << 12);
}

// The quiescence search tries at most this many captures at a node but
// recaptures, and beyond this many plies only recaptures.
const int QSEARCH_MOVES = 3;
const int QSEARCH_RECAPTURE_DEPTH = 8;

// ---- Reductions ----
struct Reduction_Table {
  int r[64][64];
  Reduction_Table() {
    for (int d = 0; d < 64; d++)
      for (int m = 0; m < 64; m++)
        r[d][m] = d == 0 || m == 0
                      ? 0
                      : static_cast<int>(0.75 + std::log(static_cast<double>(d)) *
                                                    std::log(static_cast<double>(m)) / 2.25);
  }
  int operator()(int depth, int moves) const { return r[std::min(depth, 63)][std::min(moves, 63)]; }
};
const Reduction_Table REDUCTION;

bool has_non_pawn_material(const Board &b, Color c) {
  return ((b.knights | b.bishops | b.rooks | b.queens) & b.color_to_board(c)) != 0;
}

// Pushes the pawn moves to the last rank that capture nothing, which the
// capture generator leaves out: the quiescence search tries them too.
void add_quiet_promotions(const Board &b, Move_Vector &moves) {
  const Color us = b.to_move();
  const bitboard seventh = us == WHITE ? Board::rank_mask(6) : Board::rank_mask(1);
  for (bitboard p = b.get_pawns(us) & seventh; p; p = clear_lsb(p)) {
    const coord from = bit_idx(p);
    const coord to = us == WHITE ? from + 8 : from - 8;
    if (b.occupied & (1ULL << to)) continue;
    moves.push(from, to, us, PAWN, NULL_KIND, QUEEN, false);
  }
}

}  // namespace

void Search_Worker::count_node() {
  const uint64 n = nodes.load(std::memory_order_relaxed) + 1;
  nodes.store(n, std::memory_order_relaxed);
  if (n >= next_poll) {
    next_poll = n + POLL_INTERVAL;
    if (index == 0)
      check_limits();
    else
      check_deadline();
  }
  if (index == 0 && limits.nodes > 0 && n >= limits.nodes) stop_all->store(true);
}

void Search_Worker::check_limits() {
  // The move pondered on was played: from now on the search is the engine's
  // own, under the clock it was given, with all it has found so far.
  if (limits.ponder && limits.ponderhit && limits.ponderhit->load(std::memory_order_relaxed)) {
    limits.ponder = false;
    const uint64 now = now_ms();
    time.start(limits, now);
    deadline->store(time.timed() ? now + time.hard_limit() : 0, std::memory_order_relaxed);
    ponder_hit = true;
  }
  // The iteration under way when the hit came was begun long before: it is
  // given the soft limit, not the hard one, so that pondering saves time.
  if (ponder_hit && completed_depth >= 1 && time.timed() &&
      time.elapsed(now_ms()) >= time.soft_limit())
    stop_all->store(true);
  if (external_stop->load(std::memory_order_relaxed) || (*poll && (*poll)())) {
    stopped_by_request = true;
    stop_all->store(true);
  }
  // The first iteration always completes: it gives the move.
  if (completed_depth >= 1 && time.past_hard(now_ms())) stop_all->store(true);
}

void Search_Worker::check_deadline() {
  // The helpers look at the clock too: with more threads than cores the main
  // thread may wait long for a core, and the first thread to run past the
  // hard limit stops them all, which gives the main thread its core back.
  const uint64 at = deadline->load(std::memory_order_relaxed);
  if (at == 0 || now_ms() < at) return;
  // Before the main thread has its move, a helper past the limit steps
  // aside, leaving the cores to the main thread's first iteration.
  while (!move_found->load(std::memory_order_relaxed) && !stopping())
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  stop_all->store(true);
}

bool Search_Worker::is_repetition(const Board &b, const Stack_Entry *ss) const {
  const std::size_t at = game_length + static_cast<std::size_t>(ss->ply);
  const int reach = std::min<int>(b.half_move_clock, ss->plies_from_null);
  for (int i = 4; i <= reach && static_cast<std::size_t>(i) <= at; i += 2)
    if (keys[at - static_cast<std::size_t>(i)] == b.hash) return true;
  return false;
}

void Search_Worker::update_pv(int ply, const Move &m) {
  pv[ply][ply] = m;
  for (int i = ply + 1; i < pv_length[ply + 1]; i++) pv[ply][i] = pv[ply + 1][i];
  pv_length[ply] = std::max(pv_length[ply + 1], ply + 1);
}

int Search_Worker::qsearch(const Board &b, int alpha, int beta, Stack_Entry *ss, bool pv_node,
                           int qdepth) {
  const int ply = ss->ply;
  count_node();
  qnodes++;
  if (stopping()) return 0;
  pv_length[ply] = ply;
  if (ply > seldepth) seldepth = ply;
  keys[game_length + static_cast<std::size_t>(ply)] = b.hash;

  const bool in_check = b.in_check(b.to_move());
  if (ply >= MAX_SEARCH_PLY) return in_check ? 0 : evaluate(b, ply);
  if (b.half_move_clock >= 100 && !(in_check && b.child_count() == 0)) return 0;
  if (is_repetition(b, ss)) return 0;

  Table_Hit hit;
  const bool found = table.probe(b.hash, hit);
  const int table_score = found ? from_table(hit.score, ply) : SCORE_NONE;
  if (!pv_node && found && table_score != SCORE_NONE && hit.bound != NULL_SKIND &&
      b.half_move_clock < 90 &&
      ((hit.bound == LOWER_BOUND && table_score >= beta) ||
       (hit.bound == UPPER_BOUND && table_score <= alpha) || hit.bound == EXACT_VALUE))
    return table_score;

  int best, static_eval = SCORE_NONE;
  if (in_check) {
    best = -INFINITE_VALUE;
  } else {
    static_eval = found && hit.eval != SCORE_NONE ? hit.eval : evaluate(b, ply);
    if (!found)
      table.store(b.hash, 0, SCORE_NONE, static_eval, Search_Table::DEPTH_NONE, NULL_SKIND);
    best = static_eval;
    // A stored bound may improve on the static evaluation.
    if (table_score != SCORE_NONE && hit.bound != NULL_SKIND &&
        ((hit.bound == LOWER_BOUND && table_score > best) ||
         (hit.bound == UPPER_BOUND && table_score < best) || hit.bound == EXACT_VALUE))
      best = table_score;
    if (best >= beta) return best;
    if (best > alpha) alpha = best;
  }

  Move_Vector moves;
  if (in_check) {
    b.gen_moves(moves);
  } else {
    b.gen_captures(moves);
    add_quiet_promotions(b, moves);
  }
  int scores[Move_Vector::SIZE];
  const uint16 table_move = found ? hit.move : 0;
  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    if (encode(m) == table_move)
      scores[i] = ORDER_TABLE_MOVE;
    else if (!is_quiet(m))
      scores[i] = ORDER_GOOD_CAPTURE + capture_order(m, history);
    else
      scores[i] = quiet_history(m, ss);
  }

  Move best_move = NULL_MOVE;
  int move_count = 0;
  const int futility_base = in_check ? -INFINITE_VALUE : static_eval + 150;
  const Move previous = (ss - 1)->move;
  const bool recapture_only = qdepth >= QSEARCH_RECAPTURE_DEPTH;
  Move_Picker picker(moves, scores);
  for (int i; (i = picker.pick()) >= 0;) {
    const Move m = moves.move[i];
    if (!in_check) {
      if (m.promote != NULL_KIND && m.promote != QUEEN) continue;
      // Past the first few captures of a node, and everywhere deep in the
      // quiescence search, only a recapture is tried: in positions full of
      // even trades the capture sequences would otherwise multiply without end.
      const bool recapture = previous != NULL_MOVE && m.to == previous.to;
      if (!recapture && (move_count >= QSEARCH_MOVES || recapture_only)) continue;
      // Delta pruning: a capture that cannot lift the score near alpha.
      if (m.promote == NULL_KIND && futility_base + Piece_Tables::value(m.get_capture()) <= alpha &&
          !see_ge(b, m, 1)) {
        best = std::max(best, futility_base + Piece_Tables::value(m.get_capture()));
        continue;
      }
      if (!see_ge(b, m, 0)) continue;
    }
    Board child = b;
    if (!child.apply(m)) continue;
    move_count++;
    table.prefetch(child.hash);
    reached(child, ply + 1);
    ss->move = m;
    ss->continuation = &history.continuation[piece_index(m)][m.to];
    (ss + 1)->plies_from_null = ss->plies_from_null + 1;
    const int v = -qsearch(child, -beta, -alpha, ss + 1, pv_node, qdepth + 1);
    if (stopping()) return 0;
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        if (pv_node) update_pv(ply, m);
        if (v >= beta) break;
        alpha = v;
      }
    }
    // Once out of check with a move that does not lose, quiet evasions
    // need not all be tried.
    if (in_check && best > -MATE_IN_MAX && move_count >= 3 && is_quiet(m)) break;
  }
  if (in_check && move_count == 0) return mated_in(ply);

  const SKind bound = best >= beta ? LOWER_BOUND : UPPER_BOUND;
  table.store(b.hash,
              best_move != NULL_MOVE ? encode(best_move) : 0,
              to_table(best, ply),
              static_eval,
              0,
              bound);
  return best;
}

int Search_Worker::search(const Board &b, int alpha, int beta, int depth, Stack_Entry *ss,
                          bool cut_node, bool pv_node) {
  const int ply = ss->ply;
  const bool root = ply == 0;
  if (depth <= 0) return qsearch(b, alpha, beta, ss, pv_node);

  // Step 1. Count the node; a stopped search unwinds at once.
  count_node();
  if (stopping()) return 0;
  pv_length[ply] = ply;
  if (ply > seldepth) seldepth = ply;
  keys[game_length + static_cast<std::size_t>(ply)] = b.hash;

  const Color us = b.to_move();
  const bool in_check = b.in_check(us);
  ss->in_check = in_check;

  // Step 2. Draws, the deepest ply, and mate-distance pruning; the root is
  // exempt so that a search always yields a move.
  if (!root) {
    if (ply >= MAX_SEARCH_PLY) return in_check ? 0 : evaluate(b, ply);
    if (b.half_move_clock >= 100) return in_check && b.child_count() == 0 ? mated_in(ply) : 0;
    if (is_repetition(b, ss)) return 0;
    // Mate-distance pruning: no line from here mates sooner than a mate
    // already found.
    alpha = std::max(alpha, mated_in(ply));
    beta = std::min(beta, mate_in(ply + 1));
    if (alpha >= beta) return alpha;
  }

  const Move excluded = ss->excluded;
  Table_Hit hit;
  const bool found = excluded == NULL_MOVE && table.probe(b.hash, hit);
  const int table_score = found ? from_table(hit.score, ply) : SCORE_NONE;
  const uint16 table_move = root    ? encode(root_moves[static_cast<std::size_t>(pv_index)].move)
                            : found ? hit.move
                                    : 0;

  // Step 3. A stored result deep enough ends a node off the principal variation.
  if (!pv_node && found && table_score != SCORE_NONE && hit.depth >= depth &&
      b.half_move_clock < 90 &&
      ((hit.bound == LOWER_BOUND && table_score >= beta) ||
       (hit.bound == UPPER_BOUND && table_score <= alpha) || hit.bound == EXACT_VALUE))
    return table_score;

  // Step 4. The tablebases, after a capture or a pawn move into them: a result that
  // ends the node is stored as deep as a search of some plies more; on the
  // principal variation one that does not bounds the node's score.
  int tb_floor = -INFINITE_VALUE, tb_ceiling = INFINITE_VALUE;
  if (!root && excluded == NULL_MOVE && tb.cardinality > 0 && b.half_move_clock == 0) {
    const int pieces = pop_count(b.occupied);
    int wdl;
    if (pieces <= tb.cardinality && (pieces < tb.cardinality || depth >= tb.probe_depth) &&
        tb.tables->probe_wdl(b, wdl)) {
      tb_hits.fetch_add(1, std::memory_order_relaxed);
      const int draw = tb.fifty_move_rule ? 1 : 0;
      const int v = wdl < -draw ? -TB_WIN + ply : wdl > draw ? TB_WIN - ply : 2 * wdl * draw;
      const SKind bound = wdl < -draw ? UPPER_BOUND : wdl > draw ? LOWER_BOUND : EXACT_VALUE;
      if (bound == EXACT_VALUE || (bound == LOWER_BOUND ? v >= beta : v <= alpha)) {
        table.store(b.hash,
                    0,
                    to_table(v, ply),
                    SCORE_NONE,
                    std::min(MAX_SEARCH_PLY - 1, depth + 6),
                    bound);
        return v;
      }
      if (pv_node && bound == LOWER_BOUND) {
        tb_floor = v;
        alpha = std::max(alpha, v);
      } else if (pv_node) {
        tb_ceiling = v;
      }
    }
  }

  // Step 5. The static evaluation, and whether it improves on the one two plies back.
  // The table keeps the raw evaluation; the search uses it corrected by
  // the correction history.
  int eval, raw_eval = SCORE_NONE;
  if (in_check) {
    ss->static_eval = eval = SCORE_NONE;
  } else if (excluded != NULL_MOVE) {
    eval = ss->static_eval;
  } else {
    raw_eval = found && hit.eval != SCORE_NONE ? hit.eval : evaluate(b, ply);
    if (!found) table.store(b.hash, 0, SCORE_NONE, raw_eval, Search_Table::DEPTH_NONE, NULL_SKIND);
    ss->static_eval = eval = corrected_eval(b, raw_eval);
    if (table_score != SCORE_NONE && hit.bound != NULL_SKIND &&
        ((hit.bound == LOWER_BOUND && table_score > eval) ||
         (hit.bound == UPPER_BOUND && table_score < eval)))
      eval = table_score;
  }
  const bool improving = !in_check && ply >= 2 && (ss - 2)->static_eval != SCORE_NONE &&
                         ss->static_eval > (ss - 2)->static_eval;

  (ss + 1)->killers[0] = (ss + 1)->killers[1] = NULL_MOVE;
  (ss + 1)->excluded = NULL_MOVE;
  (ss + 1)->double_extensions = ss->double_extensions;

  if (!pv_node && !in_check && excluded == NULL_MOVE) {
    // Step 6. Razoring: far below alpha near the horizon, only captures can help.
    if (depth <= 3 && eval + 200 + 250 * depth <= alpha) {
      const int v = qsearch(b, alpha, alpha + 1, ss, false);
      if (v <= alpha) return v;
    }
    // Step 7. Reverse futility: far above beta near the horizon, no move will fall
    // below it.
    if (depth <= 8 && eval - 80 * (depth - improving) >= beta && eval < MATE_IN_MAX) return eval;
    // Step 8. Null move: even passing keeps the score above beta. Not in positions
    // with pawns alone, where passing may be the only thing that does not lose.
    if (depth >= 3 && eval >= beta && ss->static_eval >= beta - 20 * depth + 160 &&
        (ss - 1)->move != NULL_MOVE && ply >= null_move_min_ply && has_non_pawn_material(b, us) &&
        beta > -MATE_IN_MAX) {
      const int r = 3 + depth / 3 + std::min((eval - beta) / 200, 3);
      Board child = b;
      child.make_null_move();
      table.prefetch(child.hash);
      reached(child, ply + 1);
      ss->move = NULL_MOVE;
      ss->continuation = nullptr;
      (ss + 1)->plies_from_null = 0;
      int v = -search(child, -beta, -beta + 1, depth - r, ss + 1, !cut_node, false);
      if (stopping()) return 0;
      if (v >= beta) {
        if (v >= MATE_IN_MAX) v = beta;
        if (depth < 12) return v;
        // Deep down, a search without the null move near this node confirms it.
        null_move_min_ply = ply + 3 * (depth - r) / 4;
        const int verified = search(b, beta - 1, beta, depth - r, ss, false, false);
        null_move_min_ply = 0;
        if (verified >= beta) return v;
      }
    }
  }

  // Step 9. Internal iterative reduction: a node that should have been in the table
  // and is not is searched a ply shallower.
  if ((pv_node || cut_node) && depth >= 4 && table_move == 0) depth--;

  // Step 10. The moves in their order: at the root the ranking of the last
  // iteration, elsewhere the table's move, captures, killers and history.
  Move_Vector moves;
  int scores[Move_Vector::SIZE];
  if (root) {
    for (std::size_t i = static_cast<std::size_t>(pv_index); i < root_moves.size(); i++) {
      moves.push(root_moves[i].move);
      scores[moves.count - 1] = -static_cast<int>(i);
    }
  } else {
    b.gen_moves(moves);
    score_moves(b, moves, table_move, ss, scores);
  }

  const int original_alpha = alpha;
  int best = tb_floor;
  Move best_move = NULL_MOVE;
  int move_count = 0;
  Move quiets[64];
  int quiet_count = 0;
  Move captures[32];
  int capture_count = 0;
  bool skip_quiets = false;
  const bool has_pieces = has_non_pawn_material(b, us);
  if (root) root_moves_done = pv_index;

  Move_Picker picker(moves, scores);
  for (int i; (i = picker.pick()) >= 0;) {
    const Move m = moves.move[i];
    if (m == excluded) continue;
    const bool quiet = is_quiet(m);
    if (quiet && skip_quiets) continue;

    Board child = b;
    if (!child.apply(m)) continue;
    move_count++;
    const bool gives_check = child.in_check(child.to_move());
    const int hist = quiet ? quiet_history(m, ss) : 0;
    const int r = REDUCTION(depth, move_count);

    // Step 11. Pruning at shallow depth, once a line that is not a loss stands.
    if (!root && best > -MATE_IN_MAX && has_pieces) {
      const int lmr_depth = std::max(0, depth - 1 - r);
      if (quiet && !gives_check) {
        // Late move pruning: enough quiet moves tried.
        if (depth <= 8 && move_count > (3 + depth * depth) / (2 - improving)) {
          skip_quiets = true;
          picker.drop_quiets();
          continue;
        }
        // Futility: a quiet move that cannot lift the evaluation to alpha.
        if (!in_check && lmr_depth <= 7 && ss->static_eval + 100 + 120 * lmr_depth <= alpha) {
          skip_quiets = true;
          picker.drop_quiets();
          continue;
        }
        // Moves with a bad history, and those that lose material.
        if (lmr_depth <= 3 && hist < -3000 * depth) continue;
        if (!see_ge(b, m, -25 * lmr_depth * lmr_depth)) continue;
      } else if (!quiet && depth <= 8 && !see_ge(b, m, -90 * depth)) {
        continue;
      }
    }

    // Step 12. Extensions: a move singularly better than the others, and checks.
    int extension = 0;
    if (!root && depth >= 8 && encode(m) == table_move && excluded == NULL_MOVE && found &&
        hit.depth >= depth - 3 && hit.bound != UPPER_BOUND && hit.bound != NULL_SKIND &&
        table_score != SCORE_NONE && !is_decisive(table_score) && ply < 2 * root_depth) {
      const int singular_beta = table_score - 2 * depth;
      ss->excluded = m;
      const int v =
          search(b, singular_beta - 1, singular_beta, (depth - 1) / 2, ss, cut_node, false);
      ss->excluded = NULL_MOVE;
      if (stopping()) return 0;
      if (v < singular_beta) {
        extension = 1;
        if (!pv_node && v < singular_beta - 20 && ss->double_extensions <= 6) {
          extension = 2;
          (ss + 1)->double_extensions = ss->double_extensions + 1;
        }
      } else if (singular_beta >= beta) {
        // Multi-cut: more than one move beats beta.
        return singular_beta;
      } else if (table_score >= beta) {
        extension = -1;
      }
    } else if (gives_check && ply < 2 * root_depth) {
      extension = 1;
    }

    const uint64 nodes_before = root ? nodes.load(std::memory_order_relaxed) : 0;
    ss->move = m;
    ss->continuation = &history.continuation[piece_index(m)][m.to];
    (ss + 1)->plies_from_null = ss->plies_from_null + 1;
    table.prefetch(child.hash);
    // After the singular search, which makes moves of its own at the next ply.
    reached(child, ply + 1);
    const int new_depth = depth - 1 + extension;
    int v = 0;

    // Step 13. Late move reductions, searched again at full depth when they beat alpha.
    if (depth >= 3 && move_count > 1 + (root ? 1 : 0) && (quiet || !see_ge(b, m, 0))) {
      int reduction = r;
      if (quiet) {
        reduction += !pv_node;
        reduction += cut_node;
        reduction += !improving;
        reduction -= gives_check;
        reduction -= m == ss->killers[0] || m == ss->killers[1];
        reduction -= std::max(-2, std::min(2, hist / 6000));
      } else {
        reduction = reduction / 2;
      }
      const int reduced = std::max(1, std::min(new_depth, new_depth - reduction));
      v = -search(child, -alpha - 1, -alpha, reduced, ss + 1, true, false);
      if (v > alpha && reduced < new_depth)
        v = -search(child, -alpha - 1, -alpha, new_depth, ss + 1, !cut_node, false);
    } else if (!pv_node || move_count > 1) {
      v = -search(child, -alpha - 1, -alpha, new_depth, ss + 1, !cut_node, false);
    }
    // Step 14. Principal variation search: the first move, and any that
    // beats alpha, searched again with the full window.
    if (pv_node && (move_count == 1 || (v > alpha && (root || v < beta))))
      v = -search(child, -beta, -alpha, new_depth, ss + 1, false, true);

    if (stopping()) return 0;

    // Step 15. A root move's score and line, for the next iteration's order.
    if (root) {
      root_moves_done++;
      Root_Move &rm = *std::find_if(
          root_moves.begin(), root_moves.end(), [&](const Root_Move &x) { return x.move == m; });
      rm.nodes += nodes.load(std::memory_order_relaxed) - nodes_before;
      if (move_count == 1 || v > alpha) {
        rm.score = v;
        rm.seldepth = seldepth;
        rm.pv.assign(1, m);
        for (int k = 1; k < pv_length[1]; k++) rm.pv.push_back(pv[1][k]);
      } else {
        rm.score = -INFINITE_VALUE;
      }
    }

    // Step 16. A new best move; one that reaches beta ends the node.
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        if (pv_node && !root) update_pv(ply, m);
        if (v >= beta) break;
        alpha = v;
      }
    }
    if (m != best_move && quiet && quiet_count < 64) quiets[quiet_count++] = m;
    if (m != best_move && !quiet && capture_count < 32) captures[capture_count++] = m;
  }

  // Step 17. Without a legal move, mate or stalemate; otherwise the history
  // learns from a cutoff and the table keeps the result.
  if (move_count == 0) return excluded != NULL_MOVE ? alpha : in_check ? mated_in(ply) : 0;

  // A cutoff rewards the move that made it, in its own table, and counts
  // against the captures tried before it.
  if (best >= beta) {
    const int bonus = History::bonus(depth);
    const bool quiet_best = is_quiet(best_move);
    if (quiet_best) update_quiet_stats(best_move, bonus, ss, quiets, quiet_count);
    update_capture_stats(quiet_best ? nullptr : &best_move, bonus, captures, capture_count);
  }
  best = std::min(best, tb_ceiling);

  if (excluded == NULL_MOVE && !(root && pv_index > 0)) {
    const SKind bound = best >= beta                                                 ? LOWER_BOUND
                        : pv_node && best_move != NULL_MOVE && best > original_alpha ? EXACT_VALUE
                                                                                     : UPPER_BOUND;
    table.store(b.hash,
                best_move != NULL_MOVE ? encode(best_move) : 0,
                to_table(best, ply),
                raw_eval,
                depth,
                bound);
  }

  // Step 18. The correction history learns what the static evaluation
  // missed, from a result that a capture did not decide and that bounds
  // the evaluation's error on the side it is a bound of.
  if (excluded == NULL_MOVE && !in_check && (best_move == NULL_MOVE || is_quiet(best_move)) &&
      best > -TB_WIN_IN_MAX && best < TB_WIN_IN_MAX && !(best >= beta && best <= ss->static_eval) &&
      !(best_move == NULL_MOVE && best >= ss->static_eval))
    Correction_History::update(history.correction.entry(us, b.phash), best - raw_eval, depth);
  return best;
}
