// The static evaluation: material, piece squares, mobility, pawn structure,
// rooks, bishops, queens and the king.
#include "eval/eval.h"

#include "eval/phash.h"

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
inline bitboard files_of(bitboard b) { return fill_forward(fill_forward(b, WHITE), BLACK); }

}  // namespace

// The union of the single-pawn spans: the squares each pawn attacks from its
// own square, and everything ahead of them on the same files.
bitboard pawn_all_attack_spans(bitboard pawns, Color c) {
  return fill_forward(pawn_attacks(pawns, c), c);
}

namespace {

// Pawn structure, by file (passed pawns by rank, as each side sees it).
const Score isolated_penalty[8] = {5, 5, 5, 5, 5, 5, 5, 5};
const Score doubled_penalty[8] = {5, 5, 5, 5, 5, 5, 5, 5};
const Score backwards_penalty[8] = {4, 4, 4, 4, 4, 4, 4, 4};
const Score passed_pawn_bonus[2][8] = {{0, 10, 10, 25, 75, 125, 175, 0},
                                       {0, 175, 125, 75, 25, 10, 10, 0}};

// The lowest bit of the cached key names the colour, so a score stored for one
// colour is never returned for the other, and both colours of a structure sit
// in neighbouring slots of one cache line: an evaluation, which asks for both,
// misses the cache at most once.
inline hash_t pawn_key(hash_t phash, Color c) { return (phash & ~1ULL) | static_cast<hash_t>(c); }

const bitboard SECOND_AND_THIRD_RANKS[2] = {0xFFFFULL << 8, 0xFFFFULL << 40};

// Mobility: per square a piece attacks (own pieces included).
const Score ROOK_MOBILITY = 4;
const Score KNIGHT_MOBILITY = 6;
const Score BISHOP_MOBILITY = 8;
const Score QUEEN_MOBILITY = 4;

// A rook on a file without pawns of its own side, and with just one.
const Score ROOK_FILE_WITHOUT_OWN_PAWN = 40;
const Score ROOK_FILE_WITH_ONE_OWN_PAWN = 20;
// A rook on its seventh rank (the opponent's pawn rank).
const Score ROOK_ON_SEVENTH = 50;
// A queen on a file without pawns of its own side, and with just one.
const Score QUEEN_FILE_WITHOUT_OWN_PAWN = 20;
const Score QUEEN_FILE_WITH_ONE_OWN_PAWN = 10;

// Two bishops or more.
const Score BISHOP_PAIR = 50;
// A bishop on a7 (a6) with an enemy pawn on b6 (b5), or likewise on the
// h-file, is shut in: the pawn blocks its way out.
const Score BISHOP_TRAPPED_ON_SEVENTH = 150;
const Score BISHOP_TRAPPED_ON_SIXTH = 75;

// The king castled short, castled long, or not castled but still allowed to.
const Score CASTLED_SHORT = 65;
const Score CASTLED_LONG = 25;
const Score MAY_STILL_CASTLE = 10;

// The side to move's bonus for having the move.
const Score TEMPO = 10;

// A side with more pieces than this (knights, bishops, rooks and queens)
// keeps the game in its opening phase.
const int ENDGAME_MAX_PIECES = 3;

// The castling term of colour C: a king castled short or long, or one that
// may still castle. The colour is fixed at compile time, so the rights are
// known and each test reads one flag.
template <Color C>
Score castling_bonus(const Board &b) {
  constexpr Castling_Right short_side = CASTLINGS[C][KING_SIDE].right;
  constexpr Castling_Right long_side = CASTLINGS[C][QUEEN_SIDE].right;
  if (b.has_castled(short_side)) return CASTLED_SHORT;
  if (b.has_castled(long_side)) return CASTLED_LONG;
  if (b.can_castle(long_side) || b.can_castle(short_side)) return MAY_STILL_CASTLE;
  return 0;
}

}  // namespace

// ---- Evaluation ----

Eval::Eval(const Board &board, PHash &pawn_table) : b(board), pawns(pawn_table) {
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
  if (major_counts[WHITE] + minor_counts[WHITE] > ENDGAME_MAX_PIECES ||
      major_counts[BLACK] + minor_counts[BLACK] > ENDGAME_MAX_PIECES)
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
  pawns.prefetch(pawn_key(b.phash, WHITE));
  const Score sign = b.to_move() == WHITE ? 1 : -1;
  Score s = TEMPO * sign;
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
  for (bitboard p = own & b.rooks; p; p = clear_lsb(p))
    s += ROOK_MOBILITY * pop_count(b.rook_attacks(bit_idx(p)));
  for (bitboard p = own & b.knights; p; p = clear_lsb(p))
    s += KNIGHT_MOBILITY * pop_count(b.knight_attacks(bit_idx(p)));
  for (bitboard p = own & b.bishops; p; p = clear_lsb(p))
    s += BISHOP_MOBILITY * pop_count(b.bishop_attacks(bit_idx(p)));
  for (bitboard p = own & b.queens; p; p = clear_lsb(p))
    s += QUEEN_MOBILITY * pop_count(b.queen_attacks(bit_idx(p)));
  return s;
}

Score Eval::eval_pawns(Color c) const {
  const Color other = invert(c);
  const hash_t key = pawn_key(b.phash, c);
  Score s = 0;
  if (pawns.lookup(key, s)) return s;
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

  pawns.set(key, s);
  return s;
}

Score Eval::eval_rooks(Color c) const {
  Score s = 0;
  const int seventh = c == WHITE ? 6 : 1;
  const bitboard pawn_set = b.get_pawns(c);
  for (bitboard p = b.get_rooks(c); p; p = clear_lsb(p)) {
    const coord sq = bit_idx(p);
    const int own_pawns = pop_count(pawn_set & Board::file_mask(sq & 7));
    if (own_pawns == 0)
      s += ROOK_FILE_WITHOUT_OWN_PAWN;
    else if (own_pawns == 1)
      s += ROOK_FILE_WITH_ONE_OWN_PAWN;
    if (static_cast<int>(sq >> 3) == seventh) s += ROOK_ON_SEVENTH;
  }
  return s;
}

Score Eval::eval_queens(Color c) const {
  Score s = 0;
  const bitboard pawn_set = b.get_pawns(c);
  for (bitboard p = b.get_queens(c); p; p = clear_lsb(p)) {
    const int own_pawns = pop_count(pawn_set & Board::file_mask(bit_idx(p) & 7));
    if (own_pawns == 0)
      s += QUEEN_FILE_WITHOUT_OWN_PAWN;
    else if (own_pawns == 1)
      s += QUEEN_FILE_WITH_ONE_OWN_PAWN;
  }
  return s;
}

Score Eval::eval_bishops(Color c) const {
  struct Trap {
    coord bishop, pawn;
    Score penalty;
  };
  const Score SEVENTH = BISHOP_TRAPPED_ON_SEVENTH, SIXTH = BISHOP_TRAPPED_ON_SIXTH;
  static const Trap traps[2][4] = {
      {{A7, B6, SEVENTH}, {H7, G6, SEVENTH}, {A6, B5, SIXTH}, {H6, G5, SIXTH}},
      {{A2, B3, SEVENTH}, {H2, G3, SEVENTH}, {A3, B4, SIXTH}, {H3, G4, SIXTH}}};
  const bitboard bishops = b.get_bishops(c);
  const bitboard enemy_pawns = b.get_pawns(invert(c));
  Score s = 0;
  for (const Trap &t : traps[c])
    if (test_bit(bishops, t.bishop) && test_bit(enemy_pawns, t.pawn)) s -= t.penalty;
  if (piece_counts[c][BISHOP] > 1) s += BISHOP_PAIR;
  return s;
}

Score Eval::eval_king(Color c) const {
  const bitboard k = b.get_kings(c);
  if (!k) return 0;
  const coord sq = bit_idx(k);
  const Score bonus = c == WHITE ? castling_bonus<WHITE>(b) : castling_bonus<BLACK>(b);
  return bonus + king_square_table[phase][Piece_Tables::xfrm[c][sq]];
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
