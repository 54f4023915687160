// The search: repetition bookkeeping, alpha-beta with quiescence,
// move ordering with static exchange evaluation, iterative deepening under the
// time controls, and the thinking output.
#include "classic/classic_search.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>

#include "eval/eval.h"
#include "eval/phash.h"

Busy_Positions busy_positions;

namespace {

// What a node returns once the search is interrupted; every caller discards it.
const Score INTERRUPTED = 12345;
// Half the width of the window an iteration first searches around the last score.
const Score ASPIRATION_WINDOW = 15;

// Nodes between two polls of the clock and input, less one: a power of two less one.
const uint32 SEARCH_POLL_MASK = 15;
const uint32 QSEARCH_POLL_MASK = 16383;

// Beyond this half-move clock a stored score may have missed a fifty-move draw.
const int MAX_CLOCK_FOR_STORED_SCORE = 94;

// A search for a mate in N moves goes this many plies beyond the 2N - 1 it needs.
const int MATE_LIMIT_MARGIN = 4;

// Parallel search: the least depth at which a move into a position another
// thread is searching is put off to the end.
const int DEFER_MIN_DEPTH = 3;

// Null move: only with at least this many pieces on the board (kings and pawns included).
const int NULL_MOVE_MIN_PIECES = 12;
// Null move reduction: R plies less than the one a move takes, more from this depth on.
const int NULL_MOVE_R = 2;
const int NULL_MOVE_DEEP_R = 3;
const int NULL_MOVE_DEEP_DEPTH = 6;
// A node this deep has children that may try the null move.
const int NULL_MOVE_CHILD_MIN_DEPTH = 2;

// One ply more for a node in check, a recapture on the square just taken on,
// and a pawn reaching the seventh rank.
const int CHECK_EXTENSION = 1;
const int RECAPTURE_EXTENSION = 1;
const int PAWN_TO_SEVENTH_EXTENSION = 1;

// Razoring: at this depth, material this far below alpha searches one ply less.
const int RAZOR_DEPTH = 3;
const Score RAZOR_MARGIN = 800;
// Futility: a quiet move at depth 1 (2) whose material is this far below alpha is skipped.
const Score FUTILITY_MARGIN = 300;
const Score EXTENDED_FUTILITY_MARGIN = 500;

// Late-move reduction: after this many moves, above this depth, a quiet move
// is first probed this many plies shallower.
const int LMR_MIN_MOVES = 3;
const int LMR_MIN_DEPTH = 2;
const int LMR_REDUCTION = 1;

// Internal iterative deepening: without a stored move, above this depth, a
// search this many plies shallower finds the first move.
const int IID_MIN_DEPTH = 2;
const int IID_REDUCTION = 2;

// Ordering scores: the stored move first, then queen promotions, captures by
// their exchange value, killers, and the piece-square gain of the move.
const Score HASH_MOVE_ORDER = 1000000;
const Score QUEEN_PROMOTION_ORDER = 875;
const Score CAPTURE_ORDER = 100;
const Score FIRST_KILLER_ORDER = 100;
const Score SECOND_KILLER_ORDER = 75;

inline Score sign(Score s) { return s > 0 ? 1 : (s < 0 ? -1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Engine set-up and time controls

Classic_Search::Classic_Search() : own_tt(TT_SIZE), tt(own_tt) { reset(); }

Classic_Search::Classic_Search(TTable &table, const Search_Controls &limits)
    : own_tt(0), tt(table) {
  clear_statistics();
  controls = limits;
  post = false;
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
  post = true;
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
  if (input_hook) input_hook();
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
  const SKind k = tt.lookup(b, hash_move, hash_score, hash_depth);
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
  tt.set(b, k, pv.count > 0 ? pv.move[0] : NULL_MOVE, s, depth);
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
  const bool parallel = helpers != nullptr || stop_flag != nullptr;
  const bool may_defer = parallel && depth >= DEFER_MIN_DEPTH;
  const bool marked = may_defer && busy_positions.enter(b.hash);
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
    if (may_defer && mi > 0 && mi < moves.count && busy_positions.busy(child.hash)) {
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

  if (marked) busy_positions.leave(b.hash);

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
  alpha = std::max(alpha, Eval(b).score());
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

// ---------------------------------------------------------------------------
// Iterative deepening

Move Classic_Search::choose_move(Board &b, long depth) {
  depth = std::max(1L, std::min(depth, static_cast<long>(MAX_DEPTH)));
  if (b.child_count() == 0) {
    const char *prefix = protocol == XBOARD ? "# " : protocol == UCI ? "info string " : "";
    std::cout << prefix
              << (b.in_check(b.to_move()) ? "No legal move: checkmate" : "No legal move: stalemate")
              << std::endl;
    return NULL_MOVE;
  }
  Move_Vector pv;
  new_search(b, static_cast<int>(depth), pv);
  if (pv.count > 0) return pv.move[0];
  // Not reached: the first iteration always completes with a variation.
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board child = b;
    if (child.apply(moves.move[i])) return moves.move[i];
  }
  return NULL_MOVE;
}

Score Classic_Search::new_search(const Board &b, int depth, Move_Vector &pv) {
  // The clock starts before the tables are cleared: that time is the move's too.
  const uint64 now = now_ms();
  search_start = now;
  std::memset(static_cast<void *>(killers), 0, sizeof killers);
  clear_history();
  clear_statistics();
  tt.clear();
  interrupt_search = false;
  abort_search = false;
  allot_time(now);

  if (controls.infinite)
    depth = MAX_DEPTH;
  else if (controls.fixed_depth > 0)
    depth = std::min(depth, static_cast<int>(controls.fixed_depth));
  // A mate in N moves lies within 2N - 1 plies: a few plies beyond that, a
  // search that has not found it can go no deeper to find it.
  if (controls.mate_limit > 0 && !controls.infinite)
    depth = std::min(depth, 2 * static_cast<int>(controls.mate_limit) + MATE_LIMIT_MARGIN);
  // On the clock, a position with one legal move is answered at once.
  if (on_the_clock() && b.child_count() == 1) depth = 1;

  // The root is pushed by its own node; a count it already has from the game
  // would make the root itself look like a repetition and leave it without a
  // move. Lines that come back to it still count as repetitions.
  // Helpers start with the game's repetition record as it stands, and find
  // the table mapped.
  target_depth = depth < MAX_DEPTH ? depth : 0;
  if (helpers) {
    tt.allocate();
    helpers->start(b);
  }
  const int32 root_count = rep_table.take(b.hash);
  const Score s = iterative_deepening(b, depth, pv);
  if (root_count > 0) rep_table.add(b.hash, root_count);
  if (helpers) helpers->stop();
  last_pv = pv;
  return s;
}

void Classic_Search::helper_search(const Board &b) {
  search_start = now_ms();
  std::memset(static_cast<void *>(killers), 0, sizeof killers);
  clear_history();
  std::memset(&stats, 0, sizeof stats);
  published_nodes.store(0, std::memory_order_relaxed);
  interrupt_search = abort_search = false;
  controls.infinite = true;
  controls.deadline = controls.soft_deadline = 0;
  controls.node_limit = 0;
  controls.mate_limit = 0;
  post = false;
  const int32 root_count = rep_table.take(b.hash);
  Move_Vector pv;
  iterative_deepening(b, MAX_DEPTH, pv);
  if (root_count > 0) rep_table.add(b.hash, root_count);
}

namespace {

// The time of the next iteration is foreseen as the last one's times the
// ratio of the last two, kept within these bounds (a ratio is not known
// before the third iteration, nor from iterations too short to time).
const double DEFAULT_ITERATION_RATIO = 3.0;
const double MIN_ITERATION_RATIO = 1.5;
const double MAX_ITERATION_RATIO = 8.0;
const uint64 MIN_TIMED_ITERATION_MS = 5;
// The share of an iteration's time its first root move is expected to take.
const double FIXED_TIME_FIRST_MOVE_SHARE = 0.5;

}  // namespace

bool Classic_Search::on_the_clock() const {
  return controls.deadline != 0 && !controls.infinite && controls.fixed_depth <= 0 &&
         controls.node_limit == 0 && controls.mate_limit == 0;
}

bool Classic_Search::mate_is_proven(Score s, int depth) {
  return s > MATE_BOUND && MATE - s <= depth;
}

bool Classic_Search::next_iteration_fits(uint64 last_ms, uint64 before_last_ms) const {
  if (controls.deadline == 0) return true;
  const uint64 now = now_ms();
  if (controls.soft_deadline != 0 && now >= controls.soft_deadline) return false;
  double ratio = DEFAULT_ITERATION_RATIO;
  if (before_last_ms >= MIN_TIMED_ITERATION_MS)
    ratio = std::min(MAX_ITERATION_RATIO,
                     std::max(MIN_ITERATION_RATIO,
                              static_cast<double>(last_ms) / static_cast<double>(before_last_ms)));
  double expected = static_cast<double>(last_ms) * ratio;
  // A fixed time per move cannot be saved for later: there an iteration is
  // begun when its first root move, which takes the larger part of it, is
  // expected to end in time, for that move alone may better the last result.
  if (controls.fixed_time >= 0) expected *= FIXED_TIME_FIRST_MOVE_SHARE;
  return static_cast<double>(now) + expected <= static_cast<double>(controls.deadline);
}

Score Classic_Search::iterative_deepening(const Board &b, int depth, Move_Vector &pv) {
  Score s = 0;
  bool found_mate = false;
  Score best_mate = 0;
  uint64 last_ms = 0, before_last_ms = 0;
  int completed = 0;  // the deepest iteration completed
  if (post) post_before(b);

  for (int i = 1; i <= depth; i++) {
    // Step 1. An iteration that is not expected to end before the deadline
    // is not begun: its result would be thrown away.
    if (i > 1 && !next_iteration_fits(last_ms, before_last_ms)) break;
    // A helper of a parallel search skips some depths, each helper others,
    // so that the threads do not walk the same tree at the same time.
    if (skip_size > 0 && i > 1 && i < depth && ((i + skip_phase) / skip_size) % 2 != 0) continue;

    // Step 2. Search the root to depth i.
    Move_Vector pv_tmp;
    stats.nodes_before_iteration += stats.calls_to_qsearch + stats.calls_to_search;
    stats.calls_to_qsearch = stats.calls_to_search = 0;
    start_time = now_ms();
    root_depth = std::min(i + depth_offset, MAX_DEPTH);
    root_pv.clear();
    const Score s_tmp = aspiration_search(b, root_depth, pv_tmp, s, ASPIRATION_WINDOW);
    const uint64 iteration_ms = now_ms() - start_time;
    before_last_ms = last_ms;
    last_ms = iteration_ms;

    if (i <= MAX_DEPTH) {
      stats.calls_for_depth[i] = stats.calls_to_qsearch + stats.calls_to_search;
      stats.time_for_depth[i] = iteration_ms;
    }

    // Step 3. An interrupted iteration counts only through a root move it
    // searched to the end and found better than the moves before it; the
    // first iteration, cut short before any, still leaves a legal move.
    if (interrupt_search) {
      if (abort_search) break;
      if (root_pv.count > 0 && !(found_mate && std::abs(root_score) <= best_mate)) {
        pv = root_pv;
        s = root_score;
        if (post) post_each(b, i, s, pv);
      } else if (pv.count == 0) {
        Move_Vector moves(b);
        for (int k = 0; k < moves.count; k++) {
          Board child = b;
          if (child.apply(moves.move[k])) {
            pv.push(moves.move[k]);
            break;
          }
        }
      }
      break;
    }

    // Step 4. Once a mate is found, only a faster one replaces it; the
    // iteration is still told.
    if (found_mate && std::abs(s_tmp) <= best_mate) {
      if (post) post_each(b, i, s, pv);
      if (on_the_clock() && mate_is_proven(s, i)) break;
      continue;
    }
    if (is_mate(s_tmp)) {
      found_mate = true;
      best_mate = std::max(best_mate, std::abs(s_tmp));
    }
    // Only a position without legal moves ends an iteration without a move.
    if (pv_tmp.count == 0) break;
    pv = pv_tmp;
    s = s_tmp;
    last_depth = completed = i;
    if (stop_flag) {
      completed_pv = pv;
      completed_score = s;
      completed_depth.store(root_depth, std::memory_order_relaxed);
    }
    if (post) post_each(b, i, s, pv);
    if (controls.mate_limit > 0 && s > 0 && is_mate(s) && (MATE - s + 1) / 2 <= controls.mate_limit)
      break;
    // On the clock a mate found is played: no shorter one is left to find.
    if (on_the_clock() && mate_is_proven(s, i)) break;
  }

  // Step 5. A helper that completed a deeper iteration gives the move.
  if (helpers && !abort_search) adopt_deeper_result(b, completed, s, pv);
  if (post) post_after();
  return s;
}

void Classic_Search::adopt_deeper_result(const Board &b, int completed, Score &s, Move_Vector &pv) {
  helpers->stop();
  const Classic_Search *deepest = helpers->deepest_helper();
  if (!deepest) return;
  const int depth = deepest->completed_depth.load(std::memory_order_relaxed);
  // A mate found stands unless the deeper line betters it.
  if (depth <= completed || (is_mate(s) && deepest->completed_score <= s)) return;
  pv = deepest->completed_pv;
  s = deepest->completed_score;
  last_depth = depth;
  if (post) post_each(b, depth, s, pv);
}

Score Classic_Search::aspiration_search(const Board &b, int depth, Move_Vector &pv,
                                        Score best_guess, Score hw) {
  assert(depth > 0);
  const Score lower = best_guess - hw, upper = best_guess + hw;
  Score s = search_with_memory(b, depth, 0, pv, lower, upper, false);
  if (s <= lower || s >= upper) {
    pv.clear();
    s = search_with_memory(b, depth, 0, pv, -INFINITE_SCORE, INFINITE_SCORE, false);
  } else {
    stats.asp_hits++;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Thinking output

namespace {

inline double ratio(double num, double den) { return den == 0 ? 0.0 : 100.0 * num / den; }

void print_histogram(const char *title, const uint64 *h) {
  uint64 sum = 0;
  for (int i = 0; i < 10; i++) sum += h[i];
  std::cout << title;
  for (int i = 0; i < 10; i++)
    std::cout << ratio(static_cast<double>(h[i]), static_cast<double>(sum)) << "% ";
  std::cout << std::endl;
}

}  // namespace

void Classic_Search::post_before(const Board &b) {
  // Under a protocol only the lines it defines are sent.
  if (protocol != NATIVE) return;
  std::cout << (b.to_move() == WHITE ? "w" : "b") << ":" << b.full_move_clock << ":"
            << b.half_move_clock << std::endl;
  std::cout << "Ply    Eval    Time    Nodes   QNodes   Principal Variation" << std::endl;
}

namespace {

// Full moves to the mate a mate score stands for: positive when the side to
// move mates, negative when it is mated.
int mate_in_moves(Score s) {
  const int plies = MATE - std::abs(s);
  const int moves = (plies + 1) / 2;
  return s > 0 ? moves : -moves;
}

}  // namespace

// Mates under xboard: 100000 + N for a mate in N moves, -100000 - N when mated.
int xboard_score(Score s) {
  if (!is_mate(s)) return s;
  const int n = mate_in_moves(s);
  return n > 0 ? 100000 + n : -100000 + n;
}

void Classic_Search::post_each(const Board &b, int depth, Score s, const Move_Vector &pv) {
  const uint64 elapsed = now_ms() - search_start;
  if (protocol == XBOARD) {
    std::ostringstream line;
    line << depth << ' ' << xboard_score(s) << ' ' << elapsed / 10 << ' ' << total_nodes();
    Board pv_board = b;
    for (int i = 0; i < pv.count; i++) {
      line << ' ' << pv_board.to_san(pv.move[i]);
      pv_board.apply(pv.move[i]);
    }
    std::cout << line.str() << std::endl;
    return;
  }
  if (protocol == UCI) {
    std::ostringstream line;
    line << "info depth " << depth << " seldepth " << std::max(depth, stats.seldepth);
    if (is_mate(s))
      line << " score mate " << mate_in_moves(s);
    else
      line << " score cp " << s;
    const uint64 n = total_nodes();
    line << " nodes " << n << " nps " << (elapsed > 0 ? n * 1000 / elapsed : 0) << " time "
         << elapsed << " pv";
    Board pv_board = b;
    for (int i = 0; i < pv.count; i++) {
      line << ' ' << pv_board.to_calg(pv.move[i]);
      pv_board.apply(pv.move[i]);
    }
    std::cout << line.str() << std::endl;
    return;
  }

  std::cout << std::setw(3) << depth;
  if (is_mate(s))
    std::cout << std::setw(2) << (s > 0 ? "+" : "-") << std::setw(4) << "Mate" << std::setw(2)
              << MATE - std::abs(s);
  else
    std::cout << std::setw(8) << s;
  std::cout << std::fixed << std::setprecision(2) << std::setw(8)
            << static_cast<double>(now_ms() - start_time) / 1000.0;
  std::cout << std::setw(9) << stats.calls_to_search << std::setw(9) << stats.calls_to_qsearch;
  std::cout << "   ";
  Board pv_board = b;
  for (int i = 0; i < pv.count; i++) {
    std::cout << pv_board.to_san(pv.move[i]) << " ";
    pv_board.apply(pv.move[i]);
  }
  std::cout << std::endl;
}

void Classic_Search::post_after() {
  if (protocol != NATIVE) return;
  std::cout << std::endl;
  print_histogram("pv hist: ", stats.hist_pv);
  print_histogram("qpv hist: ", stats.hist_qpv);

  std::cout << "tt hit rate "
            << ratio(static_cast<double>(tt.hits), static_cast<double>(tt.hits + tt.misses))
            << "%, "
            << "coll rate "
            << ratio(static_cast<double>(tt.collisions), static_cast<double>(tt.writes)) << "%, "
            << "ph hit "
            << ratio(static_cast<double>(pawn_table.hits),
                     static_cast<double>(pawn_table.hits + pawn_table.misses))
            << "%, "
            << "ph coll "
            << ratio(static_cast<double>(pawn_table.collisions),
                     static_cast<double>(pawn_table.writes))
            << "%, "
            << "asp: " << stats.asp_hits << std::endl;

  std::cout << "null: " << stats.null_count << ", ext: " << stats.ext_count
            << " rzr: " << stats.razor_count << ", fut: " << stats.futility_count
            << ", xft: " << stats.ext_futility_count << ", lmr: " << stats.lmr_count;

  uint64 total_nodes = 0, total_time = 0;
  for (int i = 0; i <= MAX_DEPTH; i++) {
    total_nodes += stats.calls_for_depth[i];
    total_time += stats.time_for_depth[i];
  }
  if (total_time > 0) {
    const float knps = static_cast<float>(total_nodes) / static_cast<float>(total_time);
    std::cout << std::endl << std::setprecision(2) << knps << " knps." << std::endl;
  } else {
    std::cout << "? knps." << std::endl;
  }
}
