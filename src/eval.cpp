// The static evaluation and the pawn-structure term with its hash table.
#include "eval.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "phash.h"

// ---- Pawn hash ----

thread_local PHash ph(0x100000);

PHash::PHash(unsigned size)
    : sz(size), table(nullptr), hits(0), misses(0), writes(0), collisions(0) {}

void PHash::allocate_or_exit() {
  // Every evaluation probes a random slot: on huge pages that costs no TLB
  // miss. aligned_alloc wants a multiple of the alignment for its size.
  const std::size_t HUGE_PAGE = std::size_t(2) << 20;
  const std::size_t bytes = static_cast<std::size_t>(sz) * sizeof(Entry);
  const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  table = static_cast<Entry *>(std::aligned_alloc(HUGE_PAGE, rounded));
  if (table) {
#ifdef MADV_HUGEPAGE
    madvise(table, rounded, MADV_HUGEPAGE);
#endif
    std::memset(static_cast<void *>(table), 0, bytes);
  }
  if (!table) {
    fprintf(stderr, "Cannot allocate the hash tables.\n");
    std::exit(1);
  }
}

PHash::~PHash() { std::free(table); }

void PHash::clear() {
  if (table) std::memset(static_cast<void *>(table), 0, sizeof(Entry) * sz);
  hits = misses = writes = collisions = 0;
}

namespace {

// key mod sz; the table in use has a power-of-two size, where the remainder is
// a mask and needs no division.
inline uint64 slot_of(hash_t key, uint32 sz) {
  return (sz & (sz - 1)) == 0 ? key & (sz - 1) : key % sz;
}

}  // namespace

bool PHash::lookup(const hash_t &key, Score &s) {
  allocate();
  const Entry &e = table[slot_of(key, sz)];
  if (e.key == key) {
    hits++;
    s = e.score;
    return true;
  }
  misses++;
  return false;
}

void PHash::set(const hash_t &key, Score s) {
  allocate();
  Entry &e = table[slot_of(key, sz)];
  writes++;
  if (e.key != 0 && e.key != key) collisions++;
  e.key = key;
  e.score = s;
}

namespace {

// Every square on the files of the set's squares, on their ranks and all ranks
// ahead for colour c.
inline bitboard fill_forward(bitboard b, Color c) {
  if (c == WHITE) {
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
  } else {
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
  }
  return b;
}

// Every file holding a square of the set, all eight ranks.
inline bitboard files_of(bitboard b) {
  return fill_forward(fill_forward(b, WHITE), BLACK);
}

}  // namespace

// The union of the single-pawn spans: the squares each pawn attacks from its
// own square, and everything ahead of them on the same files.
bitboard pawn_all_attack_spans(bitboard pawns, Color c) {
  return fill_forward(pawn_attacks(pawns, c), c);
}

namespace {

const Score isolated_penalty[8] = {5, 5, 5, 5, 5, 5, 5, 5};
const Score doubled_penalty[8] = {5, 5, 5, 5, 5, 5, 5, 5};
const Score backwards_penalty[8] = {4, 4, 4, 4, 4, 4, 4, 4};
const Score passed_pawn_bonus[2][8] = {{0, 10, 10, 25, 75, 125, 175, 0},
                                       {0, 175, 125, 75, 25, 10, 10, 0}};

// The lowest bit of the cached key names the colour, so a score stored for one
// colour is never returned for the other, and both colours of a structure sit
// in neighbouring slots of one cache line: an evaluation, which asks for both,
// misses the cache at most once.
inline hash_t pawn_key(hash_t phash, Color c) {
  return (phash & ~1ULL) | static_cast<hash_t>(c);
}

const bitboard SECOND_AND_THIRD_RANKS[2] = {0xFFFFULL << 8, 0xFFFFULL << 40};

}  // namespace

// ---- Evaluation ----

Eval::Eval(const Board &board) : b(board) {
  count_material();
  phase = get_phase();
}

void Eval::count_material() {
  for (int c = 0; c < 2; c++) {
    const bitboard own = b.color_to_board(static_cast<Color>(c));
    piece_counts[c][PAWN] = pop_count(own & b.pawns);
    piece_counts[c][ROOK] = pop_count(own & b.rooks);
    piece_counts[c][KNIGHT] = pop_count(own & b.knights);
    piece_counts[c][BISHOP] = pop_count(own & b.bishops);
    piece_counts[c][QUEEN] = pop_count(own & b.queens);
    major_counts[c] = piece_counts[c][ROOK] + piece_counts[c][QUEEN];
    minor_counts[c] = piece_counts[c][KNIGHT] + piece_counts[c][BISHOP];
  }
}

Phase Eval::get_phase() const {
  if (major_counts[WHITE] + minor_counts[WHITE] > 3 ||
      major_counts[BLACK] + minor_counts[BLACK] > 3)
    return OPENING;
  return ENDGAME;
}

bool Eval::is_draw() const {
  return piece_counts[WHITE][PAWN] == 0 && piece_counts[BLACK][PAWN] == 0 &&
         major_counts[WHITE] == 0 && major_counts[BLACK] == 0 && minor_counts[WHITE] <= 1 &&
         minor_counts[BLACK] <= 1;
}

Score Eval::score() {
  if (is_draw()) return 0;
  // Start loading the pawn entries now; the other terms hide the latency.
  if (ph.table) __builtin_prefetch(&ph.table[slot_of(pawn_key(b.phash, WHITE), ph.sz)]);
  const Score sign = b.to_move() == WHITE ? 1 : -1;
  Score s = 10 * sign;
  s += b.material[WHITE] - b.material[BLACK];
  s += b.psquares[WHITE] - b.psquares[BLACK];
  s += eval_mobility(WHITE) - eval_mobility(BLACK);
  s += eval_pawns(WHITE) - eval_pawns(BLACK);
  s += eval_rooks(WHITE) - eval_rooks(BLACK);
  s += eval_bishops(WHITE) - eval_bishops(BLACK);
  s += eval_queens(WHITE) - eval_queens(BLACK);
  s += eval_king(WHITE) - eval_king(BLACK);
  return sign * s;
}

Score Eval::eval_mobility(Color c) const {
  const bitboard own = b.color_to_board(c);
  Score s = 0;
  for (bitboard p = own & b.rooks; p; p = clear_lsb(p)) s += 4 * pop_count(b.rook_attacks(bit_idx(p)));
  for (bitboard p = own & b.knights; p; p = clear_lsb(p))
    s += 6 * pop_count(b.knight_attacks(bit_idx(p)));
  for (bitboard p = own & b.bishops; p; p = clear_lsb(p))
    s += 8 * pop_count(b.bishop_attacks(bit_idx(p)));
  for (bitboard p = own & b.queens; p; p = clear_lsb(p))
    s += 4 * pop_count(b.queen_attacks(bit_idx(p)));
  return s;
}

Score Eval::eval_pawns(Color c) const {
  const Color other = invert(c);
  const hash_t key = pawn_key(b.phash, c);
  Score s = 0;
  if (ph.lookup(key, s)) return s;
  s = 0;

  const bitboard ours = b.get_pawns(c);
  const bitboard theirs = b.get_pawns(other);

  const bitboard half_free = ours & ~files_of(theirs);

  bitboard stops = pawn_forward_rank(half_free & SECOND_AND_THIRD_RANKS[c], c);
  stops &= ~pawn_attacks(ours, c);
  stops &= pawn_all_attack_spans(theirs, other);
  const bitboard backward = pawn_backward_rank(stops, c);

  for (bitboard p = ours; p; p = clear_lsb(p)) {
    const coord sq = bit_idx(p);
    const int f = sq & 7, r = sq >> 3;
    if (!(ours & Board::adjacent_files[sq])) s -= isolated_penalty[f];
    if (test_bit(backward, sq)) s -= backwards_penalty[f];
    if (clear_lsb(ours & Board::file_mask(f))) s -= doubled_penalty[f];
    if (!(theirs & (Board::file_mask(f) | Board::adjacent_files[sq]) & Board::in_front_of[c][sq]))
      s += passed_pawn_bonus[c][r];
  }

  ph.set(key, s);
  return s;
}

Score Eval::eval_rooks(Color c) const {
  Score s = 0;
  const int seventh = c == WHITE ? 6 : 1;
  const bitboard pawns = b.get_pawns(c);
  for (bitboard p = b.get_rooks(c); p; p = clear_lsb(p)) {
    const coord sq = bit_idx(p);
    const int own_pawns = pop_count(pawns & Board::file_mask(sq & 7));
    if (own_pawns == 0) s += 40;
    else if (own_pawns == 1) s += 20;
    if (static_cast<int>(sq >> 3) == seventh) s += 50;
  }
  return s;
}

Score Eval::eval_queens(Color c) const {
  Score s = 0;
  const bitboard pawns = b.get_pawns(c);
  for (bitboard p = b.get_queens(c); p; p = clear_lsb(p)) {
    const int own_pawns = pop_count(pawns & Board::file_mask(bit_idx(p) & 7));
    if (own_pawns == 0) s += 20;
    else if (own_pawns == 1) s += 10;
  }
  return s;
}

Score Eval::eval_bishops(Color c) const {
  struct Trap {
    coord bishop, pawn;
    Score penalty;
  };
  static const Trap traps[2][4] = {
      {{A7, B6, 150}, {H7, G6, 150}, {A6, B5, 75}, {H6, G5, 75}},
      {{A2, B3, 150}, {H2, G3, 150}, {A3, B4, 75}, {H3, G4, 75}}};
  const bitboard bishops = b.get_bishops(c);
  const bitboard enemy_pawns = b.get_pawns(invert(c));
  Score s = 0;
  for (const Trap &t : traps[c])
    if (test_bit(bishops, t.bishop) && test_bit(enemy_pawns, t.pawn)) s -= t.penalty;
  if (piece_counts[c][BISHOP] > 1) s += 50;
  return s;
}

Score Eval::eval_king(Color c) const {
  const bitboard k = b.get_kings(c);
  if (!k) return 0;
  const coord sq = bit_idx(k);
  Score bonus = 0;
  if (c == WHITE) {
    if (b.flags.w_has_k_castled) bonus = 65;
    else if (b.flags.w_has_q_castled) bonus = 25;
    else if (b.flags.w_can_q_castle || b.flags.w_can_k_castle) bonus = 10;
  } else {
    if (b.flags.b_has_k_castled) bonus = 65;
    else if (b.flags.b_has_q_castled) bonus = 25;
    else if (b.flags.b_can_q_castle || b.flags.b_can_k_castle) bonus = 10;
  }
  return bonus + king_square_table[phase][xfrm[c][sq]];
}

Score Eval::psq_value(const Board &b, const Move &m) {
  if (m.kind == KING) return 0;
  const Color c = b.to_move();
  return psq_value(m.get_kind(), c, m.to) - psq_value(m.get_kind(), c, m.from);
}

Score Eval::sum_piece_squares(const Board &b) {
  Score s = 0;
  for (int c = 0; c < 2; c++) {
    const Color col = static_cast<Color>(c);
    Score side = 0;
    for (int k = PAWN; k <= QUEEN; k++)
      for (bitboard p = b.kind_to_board(static_cast<Kind>(k)) & b.color_to_board(col); p;
           p = clear_lsb(p))
        side += psq_value(static_cast<Kind>(k), col, bit_idx(p));
    s += c == WHITE ? side : -side;
  }
  return s;
}
