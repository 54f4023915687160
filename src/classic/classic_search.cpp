// The classic search: its set-up and time controls, repetition bookkeeping,
// alpha-beta with quiescence, and move ordering with static exchange
// evaluation (iterative deepening is classic_deepening.cpp, the thinking
// output classic_output.cpp).
#include "classic/classic_search.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "classic/classic_tuning.h"
#include "eval/eval.h"

// ---------------------------------------------------------------------------
// Engine set-up and time controls

Classic_Search::Classic_Search() : own_tt(TT_SIZE), tt(own_tt), own_pawns(MAIN_PAWN_ENTRIES) {
  reset();
}

Classic_Search::Classic_Search(TTable &table, const Search_Controls &limits)
    : own_tt(0), tt(table), counts_table(false), own_pawns(HELPER_PAWN_ENTRIES) {
  clear_statistics();
  controls = limits;
  // A helper comes from operator new, whose memory is zeroed: its history
  // is empty without being written, so that only the plies its searches
  // reach take memory.
  history_plies = 0;
  std::memset(static_cast<void *>(killers), 0, sizeof killers);
}

void *Classic_Search::operator new(std::size_t bytes, std::align_val_t) {
  // A mapping of its own: page-aligned, zero-filled and untouched.
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void Classic_Search::operator delete(void *p, std::size_t bytes, std::align_val_t) {
  munmap(p, bytes);
}

// The history is cleared up to the deepest ply written since it was last
// cleared: a search seldom writes more than a few dozen of its plies, and the
// whole table is megabytes.
void Classic_Search::clear_history() {
  std::memset(history, 0, sizeof history[0] * static_cast<std::size_t>(history_plies));
  history_plies = 0;
}

uint64 Classic_Search::total_nodes() const { return nodes() + (helpers ? helpers->nodes() : 0); }

void Classic_Search::clear_statistics() {
  tt.clear_statistics();
  std::memset(&stats, 0, sizeof stats);
}

void Classic_Search::reset() {
  clear_statistics();
  controls = Search_Controls();
  interrupt_search = abort_search = false;
  new_game();
}

void Classic_Search::new_game() {
  clear_statistics();
  tt.clear();
  rep_table.clear();
  clear_history();
  std::memset(static_cast<void *>(killers), 0, sizeof killers);
  last_pv.clear();
  last_depth = 0;
}

namespace {

// Time kept back from a fixed time per move for what follows the deadline:
// unwinding the search, printing and the interface's reading of the move. An
// interface that allows exactly the fixed time forfeits a move that uses all of it.
int64 fixed_time_reserve(int64 fixed_time) { return std::min<int64>(fixed_time / 10, 100); }

// A clock without a moves count is shared out as if this many moves remained.
const int64 SUDDEN_DEATH_MOVES = 30;
// The most moves of a period planned for at once.
const int64 MAX_PLANNED_MOVES = 40;
// Share of the increment spent on the move it comes with, in percent.
const int64 INCREMENT_SHARE = 75;
// No move takes more than this many times its share of the clock...
const int64 MAX_OVER_TARGET = 3;
// ...nor more than this share of what is left, in percent (the last move
// of a period may take more).
const int64 MAX_CLOCK_SHARE = 40;
const int64 MAX_CLOCK_SHARE_LAST_MOVE = 75;

}  // namespace

void Classic_Search::allot_time(uint64 now) {
  controls.deadline = controls.soft_deadline = 0;
  if (controls.infinite) return;
  if (controls.fixed_time >= 0) {
    const int64 fixed = controls.fixed_time;
    controls.deadline = now + static_cast<uint64>(fixed - fixed_time_reserve(fixed));
    return;
  }
  if (controls.time_remaining >= 0) {
    const int64 usable =
        std::max<int64>(0, static_cast<int64>(controls.time_remaining) - controls.move_overhead);
    const int64 moves = controls.moves_remaining > 0
                            ? std::min<int64>(controls.moves_remaining, MAX_PLANNED_MOVES)
                            : SUDDEN_DEATH_MOVES;
    const int64 increment = std::max<int64>(0, controls.increment);
    int64 target = usable / moves + (moves > 1 ? increment * INCREMENT_SHARE / 100 : 0);
    const int64 share = moves == 1 ? MAX_CLOCK_SHARE_LAST_MOVE : MAX_CLOCK_SHARE;
    const int64 maximum = std::min(target * MAX_OVER_TARGET, usable * share / 100);
    target = std::min(target, maximum);
    controls.soft_deadline = now + static_cast<uint64>(target);
    controls.deadline = now + static_cast<uint64>(maximum);
    return;
  }
  // No clock: a fixed depth, node count or mate length alone searches to
  // it, anything else plays at the default time per move.
  if (controls.fixed_depth > 0 || controls.node_limit > 0 || controls.mate_limit > 0) return;
  const int64 fixed = DEFAULT_MOVE_TIME_MS;
  controls.deadline = now + static_cast<uint64>(fixed - fixed_time_reserve(fixed));
}

void Classic_Search::poll() {
  if (controls.deadline != 0 && now_ms() >= controls.deadline) interrupt_search = true;
  if (controls.node_limit != 0 && nodes() >= controls.node_limit) interrupt_search = true;
  if (reports && reports->poll) reports->poll();
  if (stops) {
    if (stops->abort.load(std::memory_order_relaxed)) abort_search = interrupt_search = true;
    if (stops->stop.load(std::memory_order_relaxed)) interrupt_search = true;
  }
  // A parallel search to a depth ends when any of its threads has reached it.
  if (helpers && target_depth > 0 && helpers->deepest_completed() >= target_depth)
    interrupt_search = true;
  if (stop_flag) {
    if (stop_flag->load(std::memory_order_relaxed)) interrupt_search = true;
    published_nodes.store(nodes(), std::memory_order_relaxed);
  }
}

// ---------------------------------------------------------------------------
// Transposition and repetition bookkeeping of the search

bool Classic_Search::tt_try(const Board &b, int depth, int ply, Move &m, Score &s, int &alpha,
                            int &beta) {
  Move hash_move;
  Score hash_score;
  int hash_depth;
  const SKind k = tt.lookup(b, hash_move, hash_score, hash_depth, counts_table);
  // Near the fifty-move limit, and on positions already on the line, a stored
  // score may be wrong for this path: search instead.
  if (k == NULL_SKIND || hash_depth < depth || b.half_move_clock > MAX_CLOCK_FOR_STORED_SCORE ||
      rep_count(b) != 0)
    return false;
  m = hash_move;
  // Stored mate distances count from the stored node; make them root-relative.
  if (is_mate(hash_score)) hash_score -= sign(hash_score) * ply;
  switch (k) {
    case LOWER_BOUND:
      alpha = std::max(alpha, hash_score);
      return false;
    case UPPER_BOUND:
      beta = std::min(beta, hash_score);
      return false;
    case EXACT_VALUE:
      s = hash_score;
      return true;
    default:
      return false;
  }
}

void Classic_Search::tt_update(const Board &b, int alpha, int beta, const Move_Vector &pv, Score s,
                               int depth, int ply) {
  assert(alpha <= beta);
  // A result without a move never displaces a stored position.
  if (pv.count == 0 && !tt.free_entry(b)) return;
  SKind k;
  if (s >= beta)
    k = LOWER_BOUND;
  else if (s > alpha)
    k = EXACT_VALUE;
  else
    k = UPPER_BOUND;
  if (is_mate(s)) s = sign(s) * (std::abs(s) + ply);
  tt.set(b, k, pv.count > 0 ? pv.move[0] : NULL_MOVE, s, depth, counts_table);
}

void Classic_Search::rt_push(const Board &b) { rep_table.add(b.hash); }

void Classic_Search::rt_pop(const Board &b) { rep_table.remove(b.hash); }

int Classic_Search::rep_count(const Board &b) const { return rep_table.count(b.hash); }

bool Classic_Search::is_triple_rep(const Board &b) const {
  const int count = rep_count(b);
  assert(count >= 0);
  return count >= 3;
}

// ---------------------------------------------------------------------------
// Alpha-beta search

Score Classic_Search::search_with_memory(const Board &b, int depth, int ply, Move_Vector &pv,
                                         Score alpha, Score beta, bool do_null_move) {
  assert(pv.count == 0);
  const Score original_alpha = alpha, original_beta = beta;
  Move m = NULL_MOVE;
  Score s = 0;

  if (tt_try(b, depth, ply, m, s, alpha, beta)) {
    if (m != NULL_MOVE) pv.push(m);
    return s;
  }

  rt_push(b);

  if (alpha >= beta) {
    if (ply > 0 || m != NULL_MOVE) {
      if (m != NULL_MOVE) pv.push(m);
      rt_pop(b);
      return alpha;
    }
    // A root whose stored bounds close the window but give no move: it still
    // has to produce a move, so search it with the window it was given.
    alpha = original_alpha;
    beta = original_beta;
  }

  s = search(b, depth, ply, pv, alpha, beta, do_null_move);

  // The root must come back with a move: when stored bounds narrowed its
  // window and the search fell outside it, search again with the window
  // the root was given. A window left as it was would only repeat itself.
  const bool narrowed = alpha != original_alpha || beta != original_beta;
  if (ply == 0 && narrowed && (s <= alpha || s >= beta)) {
    pv.clear();
    alpha = original_alpha;
    beta = original_beta;
    s = search(b, depth, 0, pv, alpha, beta, do_null_move);
  }

  rt_pop(b);

  // Results of an interrupted search are garbage: never store them.
  if (!interrupt_search) tt_update(b, alpha, beta, pv, s, depth, ply);

  if (s >= beta) pv.clear();
  return s;
}

Score Classic_Search::search(const Board &b, int depth, int ply, Move_Vector &pv, Score alpha,
                             Score beta, bool do_null_move) {
  assert(pv.count == 0);
  assert(alpha < beta);
  const Score original_alpha = alpha;
  const Color us = b.to_move();
  const bool in_check = b.in_check(us);
  int legal_moves = 0;

  // Step 1. Count the node; now and then look at the clock and the input.
  stats.calls_to_search++;
  if (ply > stats.seldepth) stats.seldepth = ply;
  const uint32 calls = static_cast<uint32>(stats.calls_to_search + stats.calls_to_qsearch);
  if ((calls & SEARCH_POLL_MASK) == 0) poll();
  if (interrupt_search) return INTERRUPTED;

  // Step 2. Draws. The fifty-move rule counts 100 plies, but a mate given on
  // the hundredth ply still wins; the root is exempt so that a search always
  // yields a move (its children are scored as draws anyway).
  if (b.half_move_clock >= 100 && ply > 0) return in_check && b.child_count() == 0 ? ply - MATE : 0;
  if (is_rep(b)) return 0;

  // Step 3. At the horizon, the quiescence search (a mate needs no more).
  if (depth <= 0) {
    if (in_check && b.child_count() == 0) return ply - MATE;
    return qsearch(b, -1, ply, alpha, beta);
  }

  // Step 4. Null move: let the opponent move twice; if that still fails high,
  // so will any real move.
  // In king and pawn endings zugzwang is common: a side with nothing but
  // pawns does not pass.
  const bool has_pieces = (b.knights | b.bishops | b.rooks | b.queens) & b.color_to_board(us);
  if (ply > 0 && do_null_move && pop_count(b.occupied) >= NULL_MOVE_MIN_PIECES && has_pieces &&
      !in_check) {
    const int R = depth >= NULL_MOVE_DEEP_DEPTH ? NULL_MOVE_DEEP_R : NULL_MOVE_R;
    Board child = b;
    child.make_null_move();
    tt.prefetch(child.hash);
    Move_Vector scratch;
    const Score s =
        -search_with_memory(child, depth - R - 1, ply + 1, scratch, -beta, -beta + 1, false);
    if (s >= beta) {
      stats.null_count++;
      return s;
    }
  }

  // Step 5. Score the moves for their order (score_moves runs internal
  // iterative deepening when no move is stored). The stored move is nearly
  // always searched first: its child's table slot starts loading now, while
  // the moves are generated and scored.
  const Move stored = tt_move(b);
  if (stored != NULL_MOVE) {
    Board first = b;
    if (first.apply(stored)) tt.prefetch(first.hash);
  }
  Move_Vector moves(b);
  Score scores[Move_Vector::SIZE];
  score_moves(b, depth, ply, moves, stored, alpha, beta, scores);

  const Score e = b.material_balance();
  const bool last_was_capture = b.last_move.capture != NULL_KIND;
  bool have_pv_move = false;

  // In a parallel search, a move into a position another thread is
  // searching waits until the others have been searched.
  const bool may_defer = busy != nullptr && depth >= DEFER_MIN_DEPTH;
  const bool marked = may_defer && busy->enter(b.hash);
  Move deferred[Move_Vector::SIZE];
  int deferred_count = 0;

  // Step 6 runs one move ahead of the rest: the next move of the order is
  // made before the current one is searched, so that the child's table slot
  // loads from memory meanwhile.
  Move_Order order(scores, moves.count);
  Board made[2];
  Move made_move[2];
  bool made_legal[2] = {false, false};
  int taken = 0;  // moves taken from the order
  const auto make_next = [&](int slot) {
    if (taken == moves.count) return;
    made_move[slot] = moves.move[order.next()];
    taken++;
    made[slot] = b;
    made_legal[slot] = made[slot].apply(made_move[slot]);
    if (!made_legal[slot]) return;
    tt.prefetch(made[slot].hash);
    // A child with depth left may try the null move first.
    if (depth >= NULL_MOVE_CHILD_MIN_DEPTH) tt.prefetch(made[slot].null_move_key());
  };
  make_next(0);
  int mi;
  for (mi = 0; mi < moves.count + deferred_count; mi++) {
    // Step 6. Make the move; illegal ones are skipped.
    const int slot = mi & 1;
    Move m;
    if (mi < moves.count) {
      m = made_move[slot];
      make_next(slot ^ 1);
      if (!made_legal[slot]) continue;
    } else {
      m = deferred[mi - moves.count];
      made[slot] = b;
      if (!made[slot].apply(m)) continue;
      tt.prefetch(made[slot].hash);
    }
    const Board &child = made[slot];
    if (may_defer && mi > 0 && mi < moves.count && busy->busy(child.hash)) {
      deferred[deferred_count++] = m;
      continue;
    }
    const bool child_in_check = child.in_check(child.to_move());
    legal_moves++;
    const bool capture = m.capture != NULL_KIND;

    // Step 7. Extensions.
    int ext = 0;
    if (in_check) ext += CHECK_EXTENSION;
    if (last_was_capture && m.to == b.last_move.to) ext += RECAPTURE_EXTENSION;
    // A pawn never moves to its own second rank: either rank is the mover's seventh.
    if (m.kind == PAWN && ((m.to >> 3) == 1 || (m.to >> 3) == 6)) ext += PAWN_TO_SEVENTH_EXTENSION;
    stats.ext_count += ext;

    const bool quiet_node = ext == 0 && !in_check && !child_in_check && !have_pv_move;

    // Step 8. Razoring and futility pruning near the horizon, in a quiet node
    // without a best move yet.
    if (ply > 0 && quiet_node) {
      // Razoring: far below alpha at its depth, go on as a node one ply shallower.
      if (depth == RAZOR_DEPTH && e + RAZOR_MARGIN <= alpha) {
        stats.razor_count++;
        depth = RAZOR_DEPTH - 1;
      }
      if (!capture) {
        if (depth == 1 && e + FUTILITY_MARGIN < alpha) {
          stats.futility_count++;
          continue;
        }
        if (depth == 2 && e + EXTENDED_FUTILITY_MARGIN < alpha) {
          stats.ext_futility_count++;
          continue;
        }
      }
    }

    Move_Vector child_pv;
    Score s;

    // Step 9. Late-move reduction: a reduced zero-window probe; drop the move
    // if it fails low.
    if (mi > LMR_MIN_MOVES && depth > LMR_MIN_DEPTH && quiet_node && !capture) {
      s = -search_with_memory(
          child, depth - 1 - LMR_REDUCTION, ply + 1, child_pv, -alpha - 1, -alpha, true);
      if (s <= alpha) {
        stats.lmr_count++;
        continue;
      }
      child_pv.clear();
    }

    // Step 10. Principal variation search: after the first move that raised
    // alpha, a zero-window search, and the full window again only when it
    // lands inside.
    if (have_pv_move) {
      s = -search_with_memory(child, depth - 1 + ext, ply + 1, child_pv, -alpha - 1, -alpha, true);
      if (s > alpha && s < beta) {
        child_pv.clear();
        s = -search_with_memory(child, depth - 1 + ext, ply + 1, child_pv, -beta, -alpha, true);
      }
    } else {
      s = -search_with_memory(child, depth - 1 + ext, ply + 1, child_pv, -beta, -alpha, true);
    }

    // Step 11. A new best move. A root move searched to the end that raises
    // alpha is the best so far of this iteration, should the iteration be cut
    // short.
    if (ply == 0 && depth == root_depth && s > alpha && !interrupt_search) {
      root_pv.set(m, child_pv);
      root_score = s;
    }

    if (s > alpha) {
      alpha = s;
      if (s >= beta) {
        collect_fail_high(ply, m);
        pv.clear();
        pv.push(m);
        break;
      }
      have_pv_move = true;
      pv.set(m, child_pv);
    }
  }

  if (marked) busy->leave(b.hash);

  // Step 12. Without a legal move, mate or stalemate; otherwise the node's
  // best move feeds the history and the killers.
  if (legal_moves == 0) return in_check ? ply - MATE : 0;

  if (pv.count > 0 && depth <= MAX_DEPTH) {
    if (alpha > original_alpha && alpha < beta) collect_pv_node(ply, pv.move[0]);
    stats.hist_pv[std::min(mi, 9)]++;
  }
  return alpha;
}

Score Classic_Search::qsearch(const Board &b, int depth, int ply, Score alpha, Score beta) {
  const uint32 calls = static_cast<uint32>(stats.calls_to_qsearch + stats.calls_to_search);
  if ((calls & QSEARCH_POLL_MASK) == 0) poll();
  if (interrupt_search) return INTERRUPTED;
  stats.calls_to_qsearch++;
  if (ply > stats.seldepth) stats.seldepth = ply;

  // Stand pat.
  alpha = std::max(alpha, Eval(b, *pawns).score());
  if (alpha >= beta) return alpha;

  Move_Vector captures;
  b.gen_captures(captures);
  if (captures.count == 0) return alpha;

  Score scores[Move_Vector::SIZE];
  for (int i = 0; i < captures.count; i++) scores[i] = see(b, captures.move[i]);
  captures.sort(scores);

  int i;
  for (i = 0; i < captures.count; i++) {
    if (scores[i] < 0) break;
    Board child = b;
    if (!child.apply(captures.move[i])) continue;
    alpha = std::max(alpha, -qsearch(child, depth - 1, ply + 1, -beta, -alpha));
    if (alpha >= beta) break;
  }
  stats.hist_qpv[std::min(i, 9)]++;
  return alpha;
}

// ---------------------------------------------------------------------------
// Move ordering, static exchange evaluation, killers and history

void Classic_Search::score_moves(const Board &b, int depth, int ply, const Move_Vector &moves,
                                 Move stored, Score alpha, Score beta, Score *scores) {
  Move best_guess = stored;
  if (best_guess == NULL_MOVE && depth > IID_MIN_DEPTH) {
    // Internal iterative deepening: a shallower search of this node as a
    // root for a first move. The node's own entry in the repetition table is
    // set aside meanwhile; otherwise the inner search would take the node for
    // a repetition, return at once and store that meaningless draw score.
    const bool counted = rep_count(b) > 0;
    if (counted) rt_pop(b);
    Move_Vector v;
    search_with_memory(b, depth - IID_REDUCTION, ply, v, alpha, beta, true);
    if (counted) rt_push(b);
    if (v.count > 0) best_guess = v.move[0];
  }

  const bool have_killers = ply >= 0 && ply < MAX_PLY;
  const Move k0 = have_killers ? killers[ply][0] : NULL_MOVE;
  const Move k1 = have_killers ? killers[ply][1] : NULL_MOVE;

  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    Score s = 0;
    if (m == best_guess) s = HASH_MOVE_ORDER;
    if (m.promote == QUEEN) s += QUEEN_PROMOTION_ORDER;
    if (m.capture != NULL_KIND) s += see(b, m) + CAPTURE_ORDER;
    if (m.kind != KING) s += Eval::psq_value(b, m);
    if (have_killers) {
      if (m == k0) s += FIRST_KILLER_ORDER;
      if (m == k1) s += SECOND_KILLER_ORDER;
    }
    scores[i] = s;
  }
}

// The value of the capture m for the side to move: what it takes, less what
// the opponent gains by recapturing with its least valuable attacker, where
// the opponent recaptures only when that gains something; and so on down the
// exchange. The capturing piece moves unpromoted, and the pawn taken en
// passant stays where it stands. The sequence of captured values is collected
// first and then resolved from its end.
Score Classic_Search::see(const Board &b, const Move &m) {
  Score gain[40];  // one entry per capture; every capture takes a piece off
  int n = 0;
  gain[n++] = Eval::eval_piece(m.get_capture());

  // What stands on sq never changes which pieces attack it: only the squares
  // the capturing pieces leave matter.
  const coord sq = m.to;
  Piece_Sets x(b);
  x.lift(m.from);

  Kind on_square = m.get_kind();
  Color side = invert(b.to_move());
  for (;;) {
    coord from;
    const Kind k = x.least_valuable_attacker(side, sq, from);
    if (k == NULL_KIND) break;
    assert(n < 40);
    gain[n++] = Eval::eval_piece(on_square);
    x.lift(from);
    on_square = k;
    side = invert(side);
  }

  Score v = gain[--n];
  while (n > 0) {
    const Score g = gain[--n];
    v = v > 0 ? g - v : g;
  }
  return v;
}

void Classic_Search::collect_fail_high(int ply, const Move &m) {
  if (ply < 0 || ply >= MAX_PLY) return;
  history[ply][m.color][m.from][m.to]++;
  history_plies = std::max(history_plies, ply + 1);
  if (m.capture == NULL_KIND) update_killers(ply, m);
}

void Classic_Search::collect_pv_node(int ply, const Move &m) { collect_fail_high(ply, m); }

void Classic_Search::update_killers(int ply, const Move &m) {
  if (ply < 0 || ply >= MAX_PLY || m.capture != NULL_KIND) return;
  const Move k0 = killers[ply][0];
  const uint64 *counts = &history[ply][m.color][0][0];
  if (counts[k0.from * 64 + k0.to] < counts[m.from * 64 + m.to]) {
    killers[ply][1] = k0;
    killers[ply][0] = m;
  }
}
