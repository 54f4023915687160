// The default search.
#include "search/default_search.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/util.h"
#include "chess/piece_tables.h"
#include "chess/syzygy.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "eval/phash.h"
#include "search/history.h"
#include "search/move_picker.h"
#include "search/score.h"
#include "search/search_stack.h"
#include "search/see.h"
#include "search/time_manager.h"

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

bool is_quiet(const Move &m) { return m.capture == NULL_KIND && m.promote == NULL_KIND; }

// The quiescence search tries at most this many captures at a node but
// recaptures, and beyond this many plies only recaptures.
const int QSEARCH_MOVES = 3;
const int QSEARCH_RECAPTURE_DEPTH = 8;

// Nodes between two looks at the clock and the input.
const uint64 POLL_INTERVAL = 1024;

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

// ---- Ordering scores ----
const int ORDER_TABLE_MOVE = 1 << 30;
const int ORDER_GOOD_CAPTURE = 1 << 28;
const int ORDER_KILLER = 1 << 26;
const int ORDER_BAD_CAPTURE = -(1 << 26);

int mvv_lva(const Move &m) {
  const int victim = m.capture == NULL_KIND ? 0 : Piece_Tables::value(m.get_capture());
  const int promo = m.promote == NULL_KIND ? 0 : Piece_Tables::value(m.get_promote());
  return (victim + promo) * 8 - Piece_Tables::value(m.get_kind()) / 16;
}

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

struct Root_Move {
  Move move;
  int score = -INFINITE_VALUE;
  int previous_score = -INFINITE_VALUE;
  int seldepth = 0;
  // The main thread's nodes under the move in the current iteration.
  uint64 nodes = 0;
  std::vector<Move> pv;
};

}  // namespace

// ---------------------------------------------------------------------------
// One thread's search.

class Search_Worker {
 public:
  Search_Worker(Default_Search &searcher, int thread) : owner(searcher), index(thread) {
    history.clear();
  }

  void clear() { history.clear(); }

  // Sets the worker up for a search of root.
  void prepare(const Board &root, const std::vector<hash_t> &game_keys,
               const std::vector<Root_Move> &moves, const Search_Limits &search_limits);
  // Iterative deepening until stopped or the limits end it (the main
  // thread decides; helpers go on until the main thread stops them).
  void iterate();

  Default_Search &owner;
  const int index;
  History history;
  std::vector<Root_Move> root_moves;
  int completed_depth = 0;
  // The best lines of the deepest completed iteration, scores as searched.
  std::vector<Search_Result::Line> completed_lines;
  std::atomic<uint64> nodes{0};
  std::atomic<uint64> tb_hits{0};
  uint64 qnodes = 0;
  int seldepth = 0;

  // Main thread only.
  Time_Manager time;
  const std::atomic<bool> *external_stop = nullptr;
  const Default_Search::Report_Callback *report = nullptr;
  const Default_Search::Poll_Callback *poll = nullptr;
  std::atomic<bool> *stop_all = nullptr;
  bool stopped_by_request = false;
  bool ponder_hit = false;  // the search began as pondering, and the move came
  // The iteration under way and the root moves whose search in it has
  // returned (the best lines' included).
  int root_depth = 0;
  int root_moves_done = 0;

 private:
  int search(const Board &b, int alpha, int beta, int depth, Stack_Entry *ss, bool cut_node,
             bool pv_node);
  int qsearch(const Board &b, int alpha, int beta, Stack_Entry *ss, bool pv_node, int qdepth = 0);
  // The network's score of b, the board at ply, when the search evaluates
  // with it, else the hand evaluation.
  int evaluate(const Board &b, int ply) {
    int v;
    if (network) {
      const Nnue::Accumulator &acc = accumulator(b, ply);
      const Color us = b.to_move();
      v = Nnue::output_score(
          Nnue::output_sum(acc.values[us], acc.values[invert(us)], Nnue::network), Nnue::network);
    } else {
      v = Eval(b).score();
    }
    return std::max(-MAX_EVAL, std::min(MAX_EVAL, v));
  }
  // The network's accumulators are kept a ply each, not by the boards, and
  // computed only for a position evaluated: from the nearest ply before it
  // that has them, each ply on the way from the one before. A board made
  // at ply (and searched there) is recorded by reached(); its accumulator
  // is then not yet computed.
  struct Ply_Accumulator {
    const Board *board = nullptr;
    bool computed = false;
    Nnue::Accumulator acc;
  };
  void reached(const Board &b, int ply) {
    Ply_Accumulator &p = accumulators[ply];
    p.board = &b;
    p.computed = false;
  }
  const Nnue::Accumulator &accumulator(const Board &b, int ply) {
    assert(accumulators[ply].board == &b);
    (void)b;
    int from = ply;
    while (!accumulators[from].computed) from--;
    for (int p = from + 1; p <= ply; p++) {
      Ply_Accumulator &before = accumulators[p - 1], &after = accumulators[p];
      Nnue::update(after.acc, before.acc, *before.board, *after.board);
      after.computed = true;
    }
    return accumulators[ply].acc;
  }
  bool is_repetition(const Board &b, const Stack_Entry *ss) const;
  void count_node();
  bool stopping() const { return stop_all->load(std::memory_order_relaxed); }
  void check_limits();
  void score_moves(const Board &b, const Move_Vector &moves, uint16 table_move,
                   const Stack_Entry *ss, int *scores) const;
  int quiet_history(const Move &m, const Stack_Entry *ss) const;
  void update_quiet_stats(const Move &best, int bonus, Stack_Entry *ss, const Move *quiets,
                          int quiet_count);
  void update_continuation(Stack_Entry *ss, const Move &m, int bonus);
  void update_pv(int ply, const Move &m);
  void report_line(int depth, int pv_index, int alpha, int beta, int score);

  Board root_board;
  Search_Limits limits;
  std::vector<hash_t> keys;  // the game's keys, then the line's
  std::size_t game_length = 0;
  int pv_index = 0;
  int null_move_min_ply = 0;
  Move reported_best = NULL_MOVE;  // the first move of the last line reported
  Stack_Entry stack[MAX_SEARCH_PLY + 10];
  Move pv[MAX_SEARCH_PLY + 2][MAX_SEARCH_PLY + 2];
  bool network = false;
  Ply_Accumulator accumulators[MAX_SEARCH_PLY + 2];
  int pv_length[MAX_SEARCH_PLY + 2];
  uint64 next_poll = POLL_INTERVAL;
};

void Search_Worker::prepare(const Board &root, const std::vector<hash_t> &game_keys,
                            const std::vector<Root_Move> &moves,
                            const Search_Limits &search_limits) {
  root_board = root;
  // The boards of the search keep no accumulators of their own: copying and
  // making moves pay nothing for the network.
  root_board.set_network(false);
  network = owner.use_network;
  reached(root_board, 0);
  if (network) {
    root_board.fill_accumulator(accumulators[0].acc);
    accumulators[0].computed = true;
  }
  limits = search_limits;
  keys = game_keys;
  game_length = keys.size();
  keys.resize(game_length + MAX_SEARCH_PLY + 4);
  root_moves = moves;
  completed_depth = 0;
  root_depth = 0;
  root_moves_done = 0;
  completed_lines.clear();
  nodes.store(0, std::memory_order_relaxed);
  tb_hits.store(0, std::memory_order_relaxed);
  qnodes = 0;
  seldepth = 0;
  // The first node looks at the input: what came before the search began
  // (an ISREADY, a ?) is answered at once, however short the search.
  next_poll = 1;
  stopped_by_request = false;
  ponder_hit = false;
  reported_best = NULL_MOVE;
}

void Search_Worker::count_node() {
  const uint64 n = nodes.load(std::memory_order_relaxed) + 1;
  nodes.store(n, std::memory_order_relaxed);
  if (index == 0 && n >= next_poll) {
    next_poll = n + POLL_INTERVAL;
    check_limits();
  }
  if (index == 0 && limits.nodes > 0 && n >= limits.nodes) stop_all->store(true);
}

void Search_Worker::check_limits() {
  // The move pondered on was played: from now on the search is the engine's
  // own, under the clock it was given, with all it has found so far.
  if (limits.ponder && limits.ponderhit && limits.ponderhit->load(std::memory_order_relaxed)) {
    limits.ponder = false;
    time.start(limits, now_ms());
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
        scores[i] = (see_ge(b, m, 0) ? ORDER_GOOD_CAPTURE : ORDER_BAD_CAPTURE) + mvv_lva(m);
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
  const bool found = owner.table.probe(b.hash, hit);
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
      owner.table.store(b.hash, 0, SCORE_NONE, static_eval, Search_Table::DEPTH_NONE, NULL_SKIND);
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
      scores[i] = ORDER_GOOD_CAPTURE + mvv_lva(m);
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
    owner.table.prefetch(child.hash);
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
  owner.table.store(b.hash,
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

  count_node();
  if (stopping()) return 0;
  pv_length[ply] = ply;
  if (ply > seldepth) seldepth = ply;
  keys[game_length + static_cast<std::size_t>(ply)] = b.hash;

  const Color us = b.to_move();
  const bool in_check = b.in_check(us);
  ss->in_check = in_check;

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
  const bool found = excluded == NULL_MOVE && owner.table.probe(b.hash, hit);
  const int table_score = found ? from_table(hit.score, ply) : SCORE_NONE;
  const uint16 table_move = root    ? encode(root_moves[static_cast<std::size_t>(pv_index)].move)
                            : found ? hit.move
                                    : 0;

  // A stored result deep enough ends a node off the principal variation.
  if (!pv_node && found && table_score != SCORE_NONE && hit.depth >= depth &&
      b.half_move_clock < 90 &&
      ((hit.bound == LOWER_BOUND && table_score >= beta) ||
       (hit.bound == UPPER_BOUND && table_score <= alpha) || hit.bound == EXACT_VALUE))
    return table_score;

  // The tablebases, after a capture or a pawn move into them: a result that
  // ends the node is stored as deep as a search of some plies more; on the
  // principal variation one that does not bounds the node's score.
  int tb_floor = -INFINITE_VALUE, tb_ceiling = INFINITE_VALUE;
  if (!root && excluded == NULL_MOVE && owner.tb_cardinality > 0 && b.half_move_clock == 0) {
    const int pieces = pop_count(b.occupied);
    int wdl;
    if (pieces <= owner.tb_cardinality &&
        (pieces < owner.tb_cardinality || depth >= owner.tb_probe_depth) &&
        TABLEBASES.probe_wdl(b, wdl)) {
      tb_hits.fetch_add(1, std::memory_order_relaxed);
      const int draw = owner.tb_fifty_move_rule ? 1 : 0;
      const int v = wdl < -draw ? -TB_WIN + ply : wdl > draw ? TB_WIN - ply : 2 * wdl * draw;
      const SKind bound = wdl < -draw ? UPPER_BOUND : wdl > draw ? LOWER_BOUND : EXACT_VALUE;
      if (bound == EXACT_VALUE || (bound == LOWER_BOUND ? v >= beta : v <= alpha)) {
        owner.table.store(b.hash,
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

  // The static evaluation, and whether it improves on the one two plies back.
  int eval;
  if (in_check) {
    ss->static_eval = eval = SCORE_NONE;
  } else if (excluded != NULL_MOVE) {
    eval = ss->static_eval;
  } else {
    ss->static_eval = eval = found && hit.eval != SCORE_NONE ? hit.eval : evaluate(b, ply);
    if (!found)
      owner.table.store(b.hash, 0, SCORE_NONE, eval, Search_Table::DEPTH_NONE, NULL_SKIND);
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
    // Razoring: far below alpha near the horizon, only captures can help.
    if (depth <= 3 && eval + 200 + 250 * depth <= alpha) {
      const int v = qsearch(b, alpha, alpha + 1, ss, false);
      if (v <= alpha) return v;
    }
    // Reverse futility: far above beta near the horizon, no move will fall
    // below it.
    if (depth <= 8 && eval - 80 * (depth - improving) >= beta && eval < MATE_IN_MAX) return eval;
    // Null move: even passing keeps the score above beta. Not in positions
    // with pawns alone, where passing may be the only thing that does not lose.
    if (depth >= 3 && eval >= beta && ss->static_eval >= beta - 20 * depth + 160 &&
        (ss - 1)->move != NULL_MOVE && ply >= null_move_min_ply && has_non_pawn_material(b, us) &&
        beta > -MATE_IN_MAX) {
      const int r = 3 + depth / 3 + std::min((eval - beta) / 200, 3);
      Board child = b;
      child.make_null_move();
      owner.table.prefetch(child.hash);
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

  // Internal iterative reduction: a node that should have been in the table
  // and is not is searched a ply shallower.
  if ((pv_node || cut_node) && depth >= 4 && table_move == 0) depth--;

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

    // Pruning at shallow depth, once a line that is not a loss stands.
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

    // Extensions: a move singularly better than the others, and checks.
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
    owner.table.prefetch(child.hash);
    // After the singular search, which makes moves of its own at the next ply.
    reached(child, ply + 1);
    const int new_depth = depth - 1 + extension;
    int v = 0;

    // Late move reductions, searched again at full depth when they beat alpha.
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
    if (pv_node && (move_count == 1 || (v > alpha && (root || v < beta))))
      v = -search(child, -beta, -alpha, new_depth, ss + 1, false, true);

    if (stopping()) return 0;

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
  }

  if (move_count == 0) return excluded != NULL_MOVE ? alpha : in_check ? mated_in(ply) : 0;

  if (best >= beta && is_quiet(best_move))
    update_quiet_stats(best_move, History::bonus(depth), ss, quiets, quiet_count);
  best = std::min(best, tb_ceiling);

  if (excluded == NULL_MOVE && !(root && pv_index > 0)) {
    const SKind bound = best >= beta                                                 ? LOWER_BOUND
                        : pv_node && best_move != NULL_MOVE && best > original_alpha ? EXACT_VALUE
                                                                                     : UPPER_BOUND;
    owner.table.store(b.hash,
                      best_move != NULL_MOVE ? encode(best_move) : 0,
                      to_table(best, ply),
                      ss->static_eval,
                      depth,
                      bound);
  }
  return best;
}

void Search_Worker::report_line(int depth, int line, int alpha, int beta, int score) {
  if (index != 0 || !*report) return;
  const Root_Move &rm = root_moves[static_cast<std::size_t>(line)];
  Search_Report r;
  r.depth = depth;
  r.seldepth = std::max(depth, rm.seldepth);
  r.multipv = line + 1;
  r.score = reported_score(owner.reported(score));
  r.bound = score <= alpha  ? Bound_Report::UPPER
            : score >= beta ? Bound_Report::LOWER
                            : Bound_Report::EXACT;
  r.nodes = owner.nodes();
  r.qnodes = qnodes;
  r.time_ms = time.elapsed(now_ms());
  // No time measured is no rate: 0, not the nodes.
  r.nps = r.time_ms > 0 ? r.nodes * 1000 / r.time_ms : 0;
  r.hashfull = owner.table.hashfull();
  r.tbhits = owner.tb_hits();
  r.pv = rm.pv;
  if (line == 0 && r.bound == Bound_Report::EXACT) reported_best = rm.move;
  (*report)(r);
}

void Search_Worker::iterate() {
  Stack_Entry *ss = stack + 4;
  for (int i = 0; i < MAX_SEARCH_PLY + 10; i++) {
    stack[i] = Stack_Entry();
    stack[i].ply = i - 4;
  }
  ss->plies_from_null = MAX_SEARCH_PLY + 1000;
  const int lines = std::max(1, std::min<int>(limits.multipv, static_cast<int>(root_moves.size())));
  const int max_depth = limits.depth > 0 ? std::min(limits.depth, MAX_ITERATION) : MAX_ITERATION;
  Move last_best = NULL_MOVE;
  int stable = 0;
  int last_score = 0;
  // Helpers begin a ply deeper in turn, so that the threads spread out.
  const int first_depth = 1 + (index > 0 ? index % 2 : 0);

  for (root_depth = first_depth; root_depth <= max_depth; root_depth++) {
    for (Root_Move &rm : root_moves) {
      rm.previous_score = rm.score;
      rm.nodes = 0;
    }
    for (pv_index = 0; pv_index < lines; pv_index++) {
      seldepth = 0;
      const int previous = root_moves[static_cast<std::size_t>(pv_index)].previous_score;
      int delta = 12 + std::abs(previous) / 50;
      int alpha = -INFINITE_VALUE, beta = INFINITE_VALUE;
      if (root_depth >= 4 && !is_decisive(previous) && previous > -INFINITE_VALUE) {
        alpha = std::max(previous - delta, -INFINITE_VALUE);
        beta = std::min(previous + delta, INFINITE_VALUE);
      }
      for (;;) {
        const int v = search(root_board, alpha, beta, root_depth, ss, false, true);
        std::stable_sort(root_moves.begin() + pv_index,
                         root_moves.end(),
                         [](const Root_Move &a, const Root_Move &b) {
                           return a.score != b.score ? a.score > b.score
                                                     : a.previous_score > b.previous_score;
                         });
        if (stopping()) break;
        const bool late = time.elapsed(now_ms()) > 3000;
        if (v <= alpha) {
          if (late) report_line(root_depth, pv_index, alpha, beta, v);
          beta = (alpha + beta) / 2;
          alpha = std::max(v - delta, -INFINITE_VALUE);
        } else if (v >= beta) {
          if (late) report_line(root_depth, pv_index, alpha, beta, v);
          beta = std::min(v + delta, INFINITE_VALUE);
        } else {
          break;
        }
        delta += delta / 2;
        if (delta > 1500) alpha = -INFINITE_VALUE, beta = INFINITE_VALUE;
      }
      std::stable_sort(root_moves.begin(),
                       root_moves.begin() + pv_index + 1,
                       [](const Root_Move &a, const Root_Move &b) { return a.score > b.score; });
      if (stopping()) break;
    }
    if (stopping()) break;
    for (int line = 0; line < lines; line++)
      report_line(root_depth,
                  line,
                  -INFINITE_VALUE,
                  INFINITE_VALUE,
                  root_moves[static_cast<std::size_t>(line)].score);
    completed_depth = root_depth;
    completed_lines.clear();
    for (int line = 0; line < lines; line++) {
      const Root_Move &rm = root_moves[static_cast<std::size_t>(line)];
      completed_lines.push_back({rm.move, rm.score});
    }
    if (index != 0) continue;

    // The main thread decides whether to go on.
    const Root_Move &best = root_moves[0];
    stable = best.move == last_best ? stable + 1 : 0;
    last_best = best.move;
    const int drop = root_depth > 1 ? last_score - best.score : 0;
    last_score = best.score;
    if (limits.mate > 0 && best.score >= MATE_IN_MAX &&
        (MATE_VALUE - best.score + 1) / 2 <= limits.mate)
      break;
    if (time.timed()) {
      if (root_moves.size() == 1) break;
      if (is_decisive(best.score) && root_depth >= 2 * (MATE_VALUE - std::abs(best.score)) + 2)
        break;
      uint64 iteration_nodes = 0;
      for (const Root_Move &rm : root_moves) iteration_nodes += rm.nodes;
      const double best_share =
          iteration_nodes > 0 ? static_cast<double>(best.nodes) / iteration_nodes : -1.0;
      if (!limits.spend_nodes && !time.another_iteration(now_ms(), stable, drop, best_share)) break;
    }
  }
  // An iteration cut short may have found a better move than the last one
  // reported: its line is the last word, so that the move played heads it.
  const Root_Move &best = root_moves[0];
  if (stopping() && best.move != reported_best && best.score > -INFINITE_VALUE && !best.pv.empty())
    report_line(std::min(root_depth, max_depth), 0, -INFINITE_VALUE, INFINITE_VALUE, best.score);
}

// ---------------------------------------------------------------------------
// The searcher

Default_Search::Default_Search(unsigned hash_mb) : table(hash_mb) { set_threads(1); }

Default_Search::~Default_Search() { end_helpers(); }

void Default_Search::end_helpers() {
  {
    std::lock_guard<std::mutex> guard(lock);
    quitting = true;
  }
  changed.notify_all();
  for (std::thread &t : helper_threads) t.join();
  helper_threads.clear();
  quitting = false;
}

void Default_Search::helper_loop(std::size_t index, PHash::Entry *pawns, uint64 seen) {
  // The pawn table the count was set with: the helper allocates nothing.
  pawn_table.adopt(pawns, HELPER_PAWN_ENTRIES);
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return quitting || round != seen; });
      if (quitting) return;
      seen = round;
    }
    workers[index]->iterate();
    {
      std::lock_guard<std::mutex> guard(lock);
      searching--;
    }
    changed.notify_all();
  }
}

bool Default_Search::set_threads(int n) {
  if (n < 1 || n > 256) return false;
  if (n == static_cast<int>(workers.size())) return true;
  end_helpers();
  while (static_cast<int>(workers.size()) > n) workers.pop_back();
  try {
    while (static_cast<int>(workers.size()) < n)
      workers.push_back(std::make_unique<Search_Worker>(*this, static_cast<int>(workers.size())));
    // Each helper's pawn table is had here, when the count is set: a count
    // whose memory cannot be had is refused now, and no helper allocates
    // (nor could fail to) in the middle of a search.
    for (std::size_t i = 1; i < workers.size(); i++) {
      PHash::Entry *pawns = PHash::new_entries(HELPER_PAWN_ENTRIES);
      if (!pawns) throw std::bad_alloc();
      try {
        helper_threads.emplace_back(&Default_Search::helper_loop, this, i, pawns, round);
      } catch (...) {
        std::free(pawns);
        throw;
      }
    }
  } catch (const std::exception &) {
    end_helpers();
    workers.resize(1);
    return false;
  }
  return true;
}

void Default_Search::clear() {
  table.clear();
  for (auto &w : workers) w->clear();
}

int Default_Search::reported(int score) const {
  return root_in_tables && !is_decisive(score) ? root_tb_score : score;
}

uint64 Default_Search::tb_hits() const {
  uint64 n = 0;
  for (const auto &w : workers) n += w->tb_hits.load(std::memory_order_relaxed);
  return n;
}

Default_Search::Progress Default_Search::progress() const {
  const Search_Worker &main = *workers[0];
  Progress p;
  p.depth = main.root_depth;
  p.moves = static_cast<int>(main.root_moves.size());
  p.moves_left = std::max(0, p.moves - main.root_moves_done);
  return p;
}

uint64 Default_Search::nodes() const {
  uint64 n = 0;
  for (const auto &w : workers) n += w->nodes.load(std::memory_order_relaxed);
  return n;
}

Search_Result Default_Search::search(const Board &root, const std::vector<hash_t> &game_keys,
                                     const Search_Limits &limits, const std::atomic<bool> &stop,
                                     const Report_Callback &report, const Poll_Callback &poll) {
  const uint64 start = now_ms();
  Search_Result result;
  std::vector<Root_Move> moves;
  const Move_Vector all(root);
  for (int i = 0; i < all.count; i++) {
    Board child = root;
    if (!child.apply(all.move[i])) continue;
    if (!limits.searchmoves.empty() &&
        std::find(limits.searchmoves.begin(), limits.searchmoves.end(), all.move[i]) ==
            limits.searchmoves.end())
      continue;
    Root_Move rm;
    rm.move = all.move[i];
    moves.push_back(rm);
  }
  if (moves.empty()) return result;

  // The tablebases: with the root in them, only the moves that keep its
  // result (by DTZ, else by WDL) are searched, and the search probes no
  // more once DTZ has ranked them.
  tb_cardinality = std::min(TABLEBASES.max_pieces(), TB_SETTINGS.probe_limit);
  tb_probe_depth = TB_SETTINGS.probe_depth;
  tb_fifty_move_rule = TB_SETTINGS.fifty_move_rule;
  uint64 root_tb_hits = 0;
  std::vector<Move> keep;
  int root_wdl;
  root_in_tables = false;
  if (tb_cardinality > 0 && pop_count(root.occupied) <= tb_cardinality &&
      TABLEBASES.root_moves(root, tb_fifty_move_rule, keep, root_wdl)) {
    root_tb_hits = moves.size();
    const int draw = tb_fifty_move_rule ? 1 : 0;
    root_in_tables = true;
    root_tb_score = root_wdl > draw ? TB_WIN : root_wdl < -draw ? -TB_WIN : 0;
    std::vector<Root_Move> kept;
    for (const Root_Move &rm : moves)
      if (std::find(keep.begin(), keep.end(), rm.move) != keep.end()) kept.push_back(rm);
    if (!kept.empty()) moves = kept;
    tb_cardinality = 0;
  }

  if (!table.ensure()) throw std::bad_alloc();
  table.new_search();
  std::atomic<bool> stop_all{false};
  for (auto &w : workers) {
    w->prepare(root, game_keys, moves, limits);
    w->stop_all = &stop_all;
  }
  Search_Worker &main = *workers[0];
  main.tb_hits.store(root_tb_hits, std::memory_order_relaxed);
  main.time.start(limits, start);
  main.external_stop = &stop;
  main.report = &report;
  main.poll = &poll;

  {
    std::lock_guard<std::mutex> guard(lock);
    searching = static_cast<int>(workers.size()) - 1;
    round++;
  }
  changed.notify_all();
  main.iterate();
  stop_all.store(true);
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return searching == 0; });
  }

  // A helper that completed a deeper iteration with a better score gives the move.
  const Search_Worker *chosen = &main;
  for (const auto &w : workers)
    if (w->completed_depth > chosen->completed_depth &&
        w->root_moves[0].score > chosen->root_moves[0].score)
      chosen = w.get();
  const Root_Move &best = chosen->root_moves[0];
  result.best = best.move;
  result.ponder = best.pv.size() > 1 ? best.pv[1] : NULL_MOVE;
  result.score = reported_score(reported(best.score == -INFINITE_VALUE ? 0 : best.score));
  result.depth = chosen->completed_depth;
  result.pv = best.pv.empty() ? std::vector<Move>(1, best.move) : best.pv;
  // A helper's line may end at its first move; another thread's line for
  // the same move gives the reply to ponder on.
  if (result.ponder == NULL_MOVE)
    for (const auto &w : workers) {
      const Root_Move &other = w->root_moves[0];
      if (other.move == best.move && other.pv.size() > 1) {
        result.ponder = other.pv[1];
        result.pv = other.pv;
        break;
      }
    }
  result.nodes = nodes();
  for (const Search_Result::Line &l : chosen->completed_lines)
    result.lines.push_back({l.move, reported_score(l.score)});
  result.stopped = main.stopped_by_request;
  return result;
}
