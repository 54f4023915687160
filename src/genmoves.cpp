// Attack detection, pseudo-legal move generation, legal move counting and perft.
#include <iostream>

#include "board.h"

// Answers which squares are attacked and lists the moves of the side to move. Attack tests work
// backwards: a piece of each kind is imagined on the target square, and an enemy of that kind
// within its reach is an attacker. The generators push pseudo-legal moves, which may leave the
// mover's king in check. child_count, perft and divide therefore play each move on a copy of the
// board and count it when apply accepts it.
bool Board::is_attacked(coord idx, Color c) const {
  bitboard theirs = color_to_board(c);
  if (rook_attacks(idx) & theirs & (rooks | queens)) return true;
  if (bishop_attacks(idx) & theirs & (bishops | queens)) return true;
  if (knight_attacks(idx) & theirs & knights) return true;
  if (king_attacks(idx) & theirs & kings) return true;
  return test_bit(get_pawn_attacks(c), idx);
}

bool Board::in_check(Color c) const {
  bitboard k = get_kings(c);
  if (!k) return false;  // only a debugging set-up can lack a king
  return is_attacked(bit_idx(k), invert(c));
}

// Squares holding pieces of c are masked out at the end, so a piece defended by its own side does
// not show up here.
bitboard Board::attack_set(Color c) const {
  bitboard a = get_pawn_attacks(c);
  for (bitboard s = get_rooks(c); s; s = clear_lsb(s)) a |= rook_attacks(bit_idx(s));
  for (bitboard s = get_knights(c); s; s = clear_lsb(s)) a |= knight_attacks(bit_idx(s));
  for (bitboard s = get_bishops(c); s; s = clear_lsb(s)) a |= bishop_attacks(bit_idx(s));
  for (bitboard s = get_queens(c); s; s = clear_lsb(s)) a |= queen_attacks(bit_idx(s));
  for (bitboard s = get_kings(c); s; s = clear_lsb(s)) a |= king_attacks(bit_idx(s));
  return a & ~color_to_board(c);
}

// Tries the kinds from pawn to king and stops at the first with an attacker on sqr. The move is
// pseudo-legal: pins are not looked at, and a pawn reaching the last rank gets no promotion kind.
// NULL_MOVE means that nothing attacks the square.
Move Board::least_valuable_attacker(coord sqr) const {
  const Color c = to_move();
  const bitboard b = 1ULL << sqr;
  const bitboard ours = color_to_board(c);
  const bitboard our_pawns = pawns & ours;
  bitboard from;
  Kind k;
  if (c == WHITE) {
    // Steps back from the target to the pawn: for d5 (35) these are e4 (28) and c4 (26). The file
    // masks stop the wrap round the board's edge, as h5 (39) less 7 would give a5 (32).
    from = ((b & ~FILE_H_MASK) >> 7) & our_pawns;
    if (!from) from = ((b & ~FILE_A_MASK) >> 9) & our_pawns;
  } else {
    from = ((b & ~FILE_A_MASK) << 7) & our_pawns;
    if (!from) from = ((b & ~FILE_H_MASK) << 9) & our_pawns;
  }
  if (from) {
    k = PAWN;
  } else if ((from = knight_attacks(sqr) & knights & ours)) {
    k = KNIGHT;
  } else if ((from = bishop_attacks(sqr) & bishops & ours)) {
    k = BISHOP;
  } else if ((from = rook_attacks(sqr) & rooks & ours)) {
    k = ROOK;
  } else if ((from = queen_attacks(sqr) & queens & ours)) {
    k = QUEEN;
  } else if ((from = king_attacks(sqr) & kings & ours)) {
    k = KING;
  } else {
    return NULL_MOVE;
  }
  return Move(bit_idx(from), sqr, c, k, get_kind(sqr), NULL_KIND, false);
}

namespace {

const bitboard RANK_1 = 0xFFULL, RANK_3 = 0xFFULL << 16, RANK_6 = 0xFFULL << 40,
               RANK_8 = 0xFFULL << 56;

}  // namespace

Move_Vector::Move_Vector(const Board &b) : count(0) { b.gen_moves(*this); }

// Appends the moves of the pieces in set `pieces` of kind k to the squares of
// `targets_of(square) & allowed`.
#define GEN_PIECE_MOVES(SET, KIND, ATTACKS, ALLOWED)                       \
  for (bitboard s = (SET); s; s = clear_lsb(s)) {                          \
    coord from = bit_idx(s);                                               \
    for (bitboard t = ATTACKS(from) & (ALLOWED); t; t = clear_lsb(t)) {    \
      coord to = bit_idx(t);                                               \
      moves.push(from, to, us, KIND, get_kind(to), NULL_KIND, false);      \
    }                                                                      \
  }

// Pushes captures and quiet moves together, pawns first and castling last. Whether the mover's
// king ends up attacked is left to apply.
void Board::gen_moves(Move_Vector &moves) const {
  const Color us = to_move();
  const bitboard ours = color_to_board(us);
  const bitboard theirs = color_to_board(invert(us));
  const bitboard last_rank = us == WHITE ? RANK_8 : RANK_1;
  // Square 0 stands for no en passant; a1 can never be such a target, so the value is free.
  const bitboard ep = flags.en_passant ? 1ULL << flags.en_passant : 0;

  for (bitboard s = pawns & ours; s; s = clear_lsb(s)) {
    coord from = bit_idx(s);
    bitboard p = lsb(s), push1, push2, left, right;
    if (us == WHITE) {
      push1 = (p << 8) & ~occupied;
      // A double step needs the single step's square empty too, hence the start from push1. A
      // white pawn on e2 (12) passes e3 (20), on RANK_3, to e4 (28); one starting further up
      // misses that mask.
      push2 = ((push1 & RANK_3) << 8) & ~occupied;
      // Without the mask a pawn on a2 (8) would capture on 15, which is h2.
      left = (p & ~FILE_A_MASK) << 7;
      right = (p & ~FILE_H_MASK) << 9;
    } else {
      push1 = (p >> 8) & ~occupied;
      push2 = ((push1 & RANK_6) >> 8) & ~occupied;
      left = (p & ~FILE_H_MASK) >> 7;
      right = (p & ~FILE_A_MASK) >> 9;
    }
    bitboard targets = push1 | push2 | ((left | right) & theirs) | ((left | right) & ep);
    for (; targets; targets = clear_lsb(targets)) {
      coord to = bit_idx(targets);
      bitboard t = lsb(targets);
      Kind cap = get_kind(to);
      if (t & last_rank) {
        moves.push(from, to, us, PAWN, cap, ROOK, false);
        moves.push(from, to, us, PAWN, cap, KNIGHT, false);
        moves.push(from, to, us, PAWN, cap, BISHOP, false);
        moves.push(from, to, us, PAWN, cap, QUEEN, false);
      } else if (cap == NULL_KIND && (to & 7) == (from & 7)) {
        // An empty target on the pawn's own file is a push, of one square or two.
        moves.push(from, to, us, PAWN, NULL_KIND, NULL_KIND, false);
      } else if (cap == NULL_KIND) {
        // An empty target on another file can only be the en passant square. The victim is not on
        // it, so get_kind found nothing and PAWN is given as the captured kind.
        moves.push(from, to, us, PAWN, PAWN, NULL_KIND, true);
      } else {
        moves.push(from, to, us, PAWN, cap, NULL_KIND, false);
      }
    }
  }
  // Allowing everything but our own pieces yields quiet moves and captures alike; get_kind(to)
  // tells them apart. The king line below takes just the lowest king bit.
  GEN_PIECE_MOVES(rooks & ours, ROOK, rook_attacks, ~ours)
  GEN_PIECE_MOVES(knights & ours, KNIGHT, knight_attacks, ~ours)
  GEN_PIECE_MOVES(bishops & ours, BISHOP, bishop_attacks, ~ours)
  GEN_PIECE_MOVES(queens & ours, QUEEN, queen_attacks, ~ours)
  GEN_PIECE_MOVES(lsb(kings & ours), KING, king_attacks, ~ours)

  if (us == WHITE) {
    // 0x0E covers b1, c1 and d1, and 0x60 covers f1 and g1. The queen's side needs b1 empty for
    // the rook, though the king does not cross it. Attacks on the king's path are not tested here.
    if (flags.w_can_q_castle && !(occ_0(A1) & 0x0E)) moves.push(E1, C1, us, KING, NULL_KIND, NULL_KIND, false);
    if (flags.w_can_k_castle && !(occ_0(A1) & 0x60)) moves.push(E1, G1, us, KING, NULL_KIND, NULL_KIND, false);
  } else {
    if (flags.b_can_q_castle && !(occ_0(A8) & 0x0E)) moves.push(E8, C8, us, KING, NULL_KIND, NULL_KIND, false);
    if (flags.b_can_k_castle && !(occ_0(A8) & 0x60)) moves.push(E8, G8, us, KING, NULL_KIND, NULL_KIND, false);
  }
}

// The capturing half of gen_moves, in the same order of kinds. Promotions appear when they
// capture; a promotion by a plain push is left out.
void Board::gen_captures(Move_Vector &moves) const {
  const Color us = to_move();
  const bitboard ours = color_to_board(us);
  const bitboard theirs = color_to_board(invert(us));
  const bitboard last_rank = us == WHITE ? RANK_8 : RANK_1;
  const bitboard ep = flags.en_passant ? 1ULL << flags.en_passant : 0;

  for (bitboard s = pawns & ours; s; s = clear_lsb(s)) {
    coord from = bit_idx(s);
    bitboard p = lsb(s), left, right;
    if (us == WHITE) {
      left = (p & ~FILE_A_MASK) << 7;
      right = (p & ~FILE_H_MASK) << 9;
    } else {
      left = (p & ~FILE_H_MASK) >> 7;
      right = (p & ~FILE_A_MASK) >> 9;
    }
    // Adding ep to the targets is enough, since left and right are diagonal steps and no push can
    // reach it.
    for (bitboard targets = (left | right) & (theirs | ep); targets; targets = clear_lsb(targets)) {
      coord to = bit_idx(targets);
      bitboard t = lsb(targets);
      Kind cap = get_kind(to);
      if (t & last_rank) {
        moves.push(from, to, us, PAWN, cap, ROOK, false);
        moves.push(from, to, us, PAWN, cap, KNIGHT, false);
        moves.push(from, to, us, PAWN, cap, BISHOP, false);
        moves.push(from, to, us, PAWN, cap, QUEEN, false);
      } else if (cap == NULL_KIND) {
        moves.push(from, to, us, PAWN, PAWN, NULL_KIND, true);
      } else {
        moves.push(from, to, us, PAWN, cap, NULL_KIND, false);
      }
    }
  }
  GEN_PIECE_MOVES(rooks & ours, ROOK, rook_attacks, theirs)
  GEN_PIECE_MOVES(knights & ours, KNIGHT, knight_attacks, theirs)
  GEN_PIECE_MOVES(bishops & ours, BISHOP, bishop_attacks, theirs)
  GEN_PIECE_MOVES(queens & ours, QUEEN, queen_attacks, theirs)
  GEN_PIECE_MOVES(lsb(kings & ours), KING, king_attacks, theirs)
}

#undef GEN_PIECE_MOVES

int Board::child_count() const {
  Move_Vector moves(*this);
  int n = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = *this;
    // apply works on the copy, so a rejected move needs no undoing.
    if (c.apply(moves.move[i])) n++;
  }
  return n;
}

// Counts the positions d plies deep. A side without a legal move adds nothing when d is above 0,
// so games that end early are not counted as leaves.
uint64 Board::perft(int d) const {
  if (d == 0) return 1;
  Move_Vector moves(*this);
  if (moves.count == 0) return 0;
  uint64 sum = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = *this;
    if (c.apply(moves.move[i])) sum += c.perft(d - 1);
  }
  return sum;
}

// Prints the perft count under each legal root move to standard error; d must be at least 1.
void Board::divide(int d) const {
  Move_Vector moves(*this);
  for (int i = 0; i < moves.count; i++) {
    Board c = *this;
    if (!c.apply(moves.move[i])) continue;
    uint64 count = 0;
    // The other branch plays a reply itself and goes on with d - 2, so depth 1 needs its own case.
    // At depth 2 each legal reply adds perft(0), which is 1.
    if (d == 1) {
      count = 1;
    } else {
      Move_Vector replies(c);
      for (int j = 0; j < replies.count; j++) {
        Board cc = c;
        if (cc.apply(replies.move[j])) count += cc.perft(d - 2);
      }
    }
    std::cerr << to_calg(moves.move[i]) << ' ' << count << std::endl;
  }
}
