// Attack detection, pseudo-legal move generation, legal move counting and perft.
#include <cstddef>
#include <cstring>
#include <iostream>

#include "chess/board.h"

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
  // is_attacked's tests, the three of the fixed tables in one.
  const coord s = bit_idx(k);
  const bitboard theirs = color_to_board(invert(c));
  if (theirs & ((knight_attacks(s) & knights) | (king_attacks(s) & kings) |
                (pawn_attacks(1ULL << s, c) & pawns)))
    return true;
  return (theirs &
          ((rook_attacks(s) & (rooks | queens)) | (bishop_attacks(s) & (bishops | queens)))) != 0;
}

bitboard Board::attack_set(Color c) const {
  bitboard a = get_pawn_attacks(c);
  for (bitboard s = get_rooks(c); s; s = clear_lsb(s)) a |= rook_attacks(bit_idx(s));
  for (bitboard s = get_knights(c); s; s = clear_lsb(s)) a |= knight_attacks(bit_idx(s));
  for (bitboard s = get_bishops(c); s; s = clear_lsb(s)) a |= bishop_attacks(bit_idx(s));
  for (bitboard s = get_queens(c); s; s = clear_lsb(s)) a |= queen_attacks(bit_idx(s));
  for (bitboard s = get_kings(c); s; s = clear_lsb(s)) a |= king_attacks(bit_idx(s));
  return a & ~color_to_board(c);
}

Kind Piece_Sets::least_valuable_attacker(Color c, coord sq, coord &from) const {
  const bitboard target = 1ULL << sq;
  const bitboard ours = side[c] & occupied;
  const bitboard pawns = kind[PAWN] & ours;
  bitboard f;
  if (c == WHITE) {
    f = pawn_attacks_east(target, BLACK) & pawns;
    if (!f) f = pawn_attacks_west(target, BLACK) & pawns;
  } else {
    f = pawn_attacks_west(target, WHITE) & pawns;
    if (!f) f = pawn_attacks_east(target, WHITE) & pawns;
  }
  if (f) {
    from = bit_idx(f);
    return PAWN;
  }
  if ((f = Board::KNIGHT_ATTACKS_TBL[sq] & kind[KNIGHT] & ours)) {
    from = bit_idx(f);
    return KNIGHT;
  }
  // The sliders that reach sq are those a slider on sq would reach.
  const bitboard diagonal = bishop_attacks_in(occupied, sq) & ours;
  if ((f = diagonal & kind[BISHOP])) {
    from = bit_idx(f);
    return BISHOP;
  }
  const bitboard straight = rook_attacks_in(occupied, sq) & ours;
  if ((f = straight & kind[ROOK])) {
    from = bit_idx(f);
    return ROOK;
  }
  if ((f = (diagonal | straight) & kind[QUEEN])) {
    from = bit_idx(f);
    return QUEEN;
  }
  if ((f = Board::KING_ATTACKS_TBL[sq] & kind[KING] & ours)) {
    from = bit_idx(f);
    return KING;
  }
  return NULL_KIND;
}

namespace {

const bitboard RANK_1 = 0xFFULL, RANK_3 = 0xFFULL << 16, RANK_6 = 0xFFULL << 40,
               RANK_8 = 0xFFULL << 56;
// Where a pawn of each colour stands after a first single step, ready for a second.
const bitboard DOUBLE_STEP_RANK[2] = {RANK_3, RANK_6};

// Whether colour them (pieces `theirs`) attacks square t under occupancy o.
inline bool attacked_in(const Board &b, coord t, Color them, bitboard theirs, bitboard o) {
  if (b.knight_attacks(t) & b.knights & theirs) return true;
  if (b.king_attacks(t) & b.kings & theirs) return true;
  if (pawn_attacks(1ULL << t, invert(them)) & b.pawns & theirs) return true;
  if (rook_attacks_in(o, t) & theirs & (b.rooks | b.queens)) return true;
  return (bishop_attacks_in(o, t) & theirs & (b.bishops | b.queens)) != 0;
}

// The list being written: its moves are stored through a pointer of its own,
// each as one word where the byte order allows, and its count set once at
// the end (byte stores into the list would otherwise make the compiler read
// the count and the board's sets again after every move). The board's sets
// are copied for the same reason.
class Move_Writer {
 public:
  Move_Writer(const Board &b, Move_Vector &list)
      : moves(list),
        out(list.move + list.count),
        occupied(b.occupied),
        pawns(b.pawns),
        rooks(b.rooks),
        knights(b.knights),
        bishops(b.bishops),
        queens(b.queens),
        kings(b.kings) {}
  ~Move_Writer() { moves.count = static_cast<uint8>(out - moves.move); }
  Move_Writer(const Move_Writer &) = delete;
  Move_Writer &operator=(const Move_Writer &) = delete;

  // The kind on square `to`, as Board::get_kind gives it.
  Kind kind_on(coord to) const {
    const bitboard m = 1ULL << to;
    if (!(occupied & m)) return NULL_KIND;
    if (pawns & m) return PAWN;
    if (rooks & m) return ROOK;
    if (knights & m) return KNIGHT;
    if (bishops & m) return BISHOP;
    if (queens & m) return QUEEN;
    if (kings & m) return KING;
    return NULL_KIND;
  }

  void push(coord from, coord to, Color c, Kind k, Kind cap, Kind promo, bool ep) {
    assert(out - moves.move < static_cast<long>(Move_Vector::SIZE) - 1);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The fields in their order in Move, a byte each; the last is unused.
    const uint64 word = static_cast<uint64>(static_cast<uint8>(from)) |
                        static_cast<uint64>(static_cast<uint8>(to)) << 8 |
                        static_cast<uint64>(static_cast<uint8>(c)) << 16 |
                        static_cast<uint64>(static_cast<uint8>(k)) << 24 |
                        static_cast<uint64>(static_cast<uint8>(cap)) << 32 |
                        static_cast<uint64>(static_cast<uint8>(promo)) << 40 |
                        static_cast<uint64>(ep ? 1 : 0) << 48;
    std::memcpy(static_cast<void *>(out++), &word, sizeof word);
#else
    *out++ = Move(from, to, c, k, cap, promo, ep);
#endif
  }

 private:
  static_assert(sizeof(Move) == 8 && offsetof(Move, from) == 0 && offsetof(Move, to) == 1 &&
                    offsetof(Move, color) == 2 && offsetof(Move, kind) == 3 &&
                    offsetof(Move, capture) == 4 && offsetof(Move, promote) == 5 &&
                    offsetof(Move, en_passant) == 6 && offsetof(Move, unused) == 7,
                "a move is written as one word of its fields in order");
  Move_Vector &moves;
  Move *out;
  const bitboard occupied, pawns, rooks, knights, bishops, queens, kings;
};

// Appends the moves of the pawn on `from` to target `to`, a square taken from
// its pushes, captures or the en passant square.
inline void push_pawn_moves(Move_Writer &w, coord from, coord to, Color us, bitboard last_rank) {
  Kind cap = w.kind_on(to);
  if ((1ULL << to) & last_rank) {
    w.push(from, to, us, PAWN, cap, ROOK, false);
    w.push(from, to, us, PAWN, cap, KNIGHT, false);
    w.push(from, to, us, PAWN, cap, BISHOP, false);
    w.push(from, to, us, PAWN, cap, QUEEN, false);
  } else if (cap == NULL_KIND && (to & 7) == (from & 7)) {
    w.push(from, to, us, PAWN, NULL_KIND, NULL_KIND, false);
  } else if (cap == NULL_KIND) {
    w.push(from, to, us, PAWN, PAWN, NULL_KIND, true);
  } else {
    w.push(from, to, us, PAWN, cap, NULL_KIND, false);
  }
}
inline void push_pawn_moves(const Board &b, Move_Vector &moves, coord from, coord to, Color us,
                            bitboard last_rank) {
  Move_Writer w(b, moves);
  push_pawn_moves(w, from, to, us, last_rank);
}

// Appends the moves of the pieces in `set` of kind k to the squares of
// `attacks(square) & allowed`.
template <typename Attacks>
inline void push_piece_moves(Move_Writer &w, bitboard set, Kind k, Color us, bitboard allowed,
                             Attacks attacks) {
  for (; set; set = clear_lsb(set)) {
    coord from = bit_idx(set);
    for (bitboard t = attacks(from) & allowed; t; t = clear_lsb(t)) {
      coord to = bit_idx(t);
      w.push(from, to, us, k, w.kind_on(to), NULL_KIND, false);
    }
  }
}

// Appends the moves of every piece but the pawns, in generation order.
inline void push_pieces(const Board &b, Move_Writer &w, Color us, bitboard ours, bitboard allowed) {
  const bitboard occ = b.occupied;
  push_piece_moves(
      w, b.rooks & ours, ROOK, us, allowed, [occ](coord s) { return rook_attacks_in(occ, s); });
  push_piece_moves(w, b.knights & ours, KNIGHT, us, allowed, [](coord s) {
    return Board::KNIGHT_ATTACKS_TBL[s];
  });
  push_piece_moves(w, b.bishops & ours, BISHOP, us, allowed, [occ](coord s) {
    return bishop_attacks_in(occ, s);
  });
  push_piece_moves(
      w, b.queens & ours, QUEEN, us, allowed, [occ](coord s) { return queen_attacks_in(occ, s); });
  push_piece_moves(w, lsb(b.kings & ours), KING, us, allowed, [](coord s) {
    return Board::KING_ATTACKS_TBL[s];
  });
}

// The reference count: generate, make each move on a copy, keep what apply accepts.
int slow_child_count(const Board &b) {
  Move_Vector moves(b);
  int n = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) n++;
  }
  return n;
}

// Counts the pushes and captures of the pawns in p that land in `allowed`;
// a move to the last rank counts four times, once per promotion.
inline int count_pawn_moves(bitboard p, Color us, bitboard empty, bitboard victims,
                            bitboard allowed, bitboard last_rank) {
  // Two pawns can capture onto one square, one from each side: the two
  // directions are counted apart.
  bitboard push1 = pawn_forward_rank(p, us) & empty;
  bitboard push2 = pawn_forward_rank(push1 & DOUBLE_STEP_RANK[us], us) & empty;
  const bitboard west = pawn_attacks_west(p, us) & victims & allowed;
  const bitboard east = pawn_attacks_east(p, us) & victims & allowed;
  push1 &= allowed;
  push2 &= allowed;
  // push2 never reaches the last rank.
  return pop_count(push1 & ~last_rank) + 4 * pop_count(push1 & last_rank) + pop_count(push2) +
         pop_count(west & ~last_rank) + 4 * pop_count(west & last_rank) +
         pop_count(east & ~last_rank) + 4 * pop_count(east & last_rank);
}

// Number of the castling moves gen_moves lists that apply accepts.
int count_castles(const Board &b, Color us, Color them, coord ksq, bool in_check) {
  int n = 0;
  for (int side = QUEEN_SIDE; side <= KING_SIDE; side++) {
    const Castling &cs = b.castling_entry(us, static_cast<Castling_Side>(side));
    if (!b.can_castle(cs.right) || (b.occupied & cs.must_be_empty)) continue;
    if (!cs.standard) {
      // Chess960: the king may cross several squares, and the rook leaving
      // may uncover its target; made on a copy.
      Board c = b;
      if (c.apply(Move(cs.king_from, cs.move_to, us, KING, NULL_KIND, NULL_KIND, false))) n++;
    } else if (ksq == cs.king_from) {
      // Our king stands on its home square, so apply's attack test comes down
      // to check and the two squares the king crosses and reaches.
      if (!in_check && !b.is_attacked(cs.rook_to, them) && !b.is_attacked(cs.king_to, them)) n++;
    } else if (!(b.attack_set(them) & cs.must_be_safe)) {
      n++;
    }
  }
  return n;
}

// The number of generated moves that apply accepts, computed from the check
// and pin masks instead of making each move. En passant captures, and boards
// the masks do not describe (no king or several kings for the side to move,
// overlapping piece sets), are made on copies instead.
int legal_move_count(const Board &b) {
  const Color us = b.to_move(), them = invert(us);
  const bitboard ours = b.color_to_board(us), theirs = b.color_to_board(them);
  const bitboard king = b.kings & ours;
  if (!king || clear_lsb(king) || !piece_sets_agree(b)) return slow_child_count(b);

  const Line_Geometry &g = LINES;
  const coord ksq = bit_idx(king);
  const bitboard occ = b.occupied;

  bitboard checkers = (b.knight_attacks(ksq) & b.knights & theirs) |
                      (b.king_attacks(ksq) & b.kings & theirs) |
                      (pawn_attacks(king, us) & b.pawns & theirs);
  bitboard pinned = 0;
  for (bitboard s = (g.rook_rays[ksq] & theirs & (b.rooks | b.queens)) |
                    (g.bishop_rays[ksq] & theirs & (b.bishops | b.queens));
       s;
       s = clear_lsb(s)) {
    const bitboard blockers = g.between[ksq][bit_idx(s)] & occ;
    if (!blockers)
      checkers |= lsb(s);
    else if (!clear_lsb(blockers))
      pinned |= blockers & ours;
  }

  int n = 0;
  const bitboard without_king = occ ^ king;
  for (bitboard t = b.king_attacks(ksq) & ~ours; t; t = clear_lsb(t))
    if (!attacked_in(b, bit_idx(t), them, theirs, without_king)) n++;
  n += count_castles(b, us, them, ksq, checkers != 0);
  if (clear_lsb(checkers)) return n;  // double check: only the king can move

  // A move of another piece must capture or block a single checker, and a
  // pinned piece must stay on the line through its king.
  bitboard allowed = ~ours;
  if (checkers) allowed &= g.between[ksq][bit_idx(checkers)] | checkers;

  for (bitboard s = b.rooks & ours; s; s = clear_lsb(s)) {
    const coord from = bit_idx(s);
    bitboard t = b.rook_attacks(from) & allowed;
    if (lsb(s) & pinned) t &= g.line[ksq][from];
    n += pop_count(t);
  }
  for (bitboard s = b.knights & ours & ~pinned; s; s = clear_lsb(s))
    n += pop_count(b.knight_attacks(bit_idx(s)) & allowed);
  for (bitboard s = b.bishops & ours; s; s = clear_lsb(s)) {
    const coord from = bit_idx(s);
    bitboard t = b.bishop_attacks(from) & allowed;
    if (lsb(s) & pinned) t &= g.line[ksq][from];
    n += pop_count(t);
  }
  for (bitboard s = b.queens & ours; s; s = clear_lsb(s)) {
    const coord from = bit_idx(s);
    bitboard t = b.queen_attacks(from) & allowed;
    if (lsb(s) & pinned) t &= g.line[ksq][from];
    n += pop_count(t);
  }

  const bitboard last_rank = us == WHITE ? RANK_8 : RANK_1;
  const bitboard ep = b.en_passant_target();
  const bitboard our_pawns = b.pawns & ours;
  const bitboard victims = theirs & ~ep;  // captures onto the en passant square come below
  n += count_pawn_moves(our_pawns & ~pinned, us, ~occ, victims, allowed, last_rank);
  for (bitboard s = our_pawns & pinned; s; s = clear_lsb(s))
    n += count_pawn_moves(lsb(s), us, ~occ, victims, allowed & g.line[ksq][bit_idx(s)], last_rank);

  // Every pawn move onto the en passant square is made on a copy: an en
  // passant capture lifts a second piece, which the masks do not follow.
  for (bitboard s = our_pawns & pawn_attacks(ep, them); s; s = clear_lsb(s)) {
    Move_Vector moves;
    push_pawn_moves(b, moves, bit_idx(s), b.flags.en_passant, us, last_rank);
    for (int i = 0; i < moves.count; i++) {
      Board c = b;
      if (c.apply(moves.move[i])) n++;
    }
  }
  return n;
}

}  // namespace

Move_Vector::Move_Vector(const Board &b) : count(0) { b.gen_moves(*this); }

void Board::gen_moves(Move_Vector &moves) const {
  const Color us = to_move();
  const bitboard ours = color_to_board(us);
  const bitboard theirs = color_to_board(invert(us));
  const bitboard last_rank = us == WHITE ? RANK_8 : RANK_1;
  const bitboard ep = en_passant_target();

  Move_Writer w(*this, moves);
  for (bitboard s = pawns & ours; s; s = clear_lsb(s)) {
    const coord from = bit_idx(s);
    const bitboard p = lsb(s);
    const bitboard push1 = pawn_forward_rank(p, us) & ~occupied;
    const bitboard push2 = pawn_forward_rank(push1 & DOUBLE_STEP_RANK[us], us) & ~occupied;
    for (bitboard t = push1 | push2 | (pawn_attacks(p, us) & (theirs | ep)); t; t = clear_lsb(t))
      push_pawn_moves(w, from, bit_idx(t), us, last_rank);
  }
  push_pieces(*this, w, us, ours, ~ours);

  // Castling: only the permission bits and the empty squares between king and
  // rook are tested here; apply refuses castling out of, through or into check.
  for (int side = QUEEN_SIDE; side <= KING_SIDE; side++) {
    const Castling &cs = castling_entry(us, static_cast<Castling_Side>(side));
    if (can_castle(cs.right) && !(occupied & cs.must_be_empty))
      w.push(cs.king_from, cs.move_to, us, KING, NULL_KIND, NULL_KIND, false);
  }
}

void Board::gen_captures(Move_Vector &moves) const {
  const Color us = to_move();
  const bitboard ours = color_to_board(us);
  const bitboard theirs = color_to_board(invert(us));
  const bitboard last_rank = us == WHITE ? RANK_8 : RANK_1;
  const bitboard ep = en_passant_target();

  Move_Writer w(*this, moves);
  for (bitboard s = pawns & ours; s; s = clear_lsb(s))
    for (bitboard t = pawn_attacks(lsb(s), us) & (theirs | ep); t; t = clear_lsb(t))
      push_pawn_moves(w, bit_idx(s), bit_idx(t), us, last_rank);
  push_pieces(*this, w, us, ours, theirs);
}

int Board::child_count() const { return legal_move_count(*this); }

uint64 Board::perft(int d, const std::atomic<bool> *stop) const {
  if (d <= 0) return 1;
  if (d == 1) return static_cast<uint64>(legal_move_count(*this));
  // Every node but the last ply's looks at the stop flag, so that the whole
  // tree above unwinds at once.
  if (stop && stop->load(std::memory_order_relaxed)) return 0;
  Move_Vector moves(*this);
  uint64 sum = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = *this;
    if (c.apply(moves.move[i])) sum += c.perft(d - 1, stop);
  }
  return sum;
}

void Board::divide(int d, const std::atomic<bool> *stop) const {
  Move_Vector moves(*this);
  for (int i = 0; i < moves.count; i++) {
    Board c = *this;
    if (!c.apply(moves.move[i])) continue;
    // The count of a move is the perft of the position it leads to.
    const uint64 count = d <= 1 ? 1 : c.perft(d - 1, stop);
    if (stop && stop->load(std::memory_order_relaxed)) return;
    std::cerr << to_calg(moves.move[i]) << ' ' << count << std::endl;
  }
}
