// Piece placement, the state setters, move making, letters and printers.
#include "chess/board.h"

#include <cstring>
#include <iostream>

#include "chess/piece_tables.h"

// Keeps the piece sets and everything derived from them (both keys, material, piece-square sums
// and, when switched on, the network accumulators) in step by adjusting them at each change.
// Pieces go through set_piece and clear_piece, and side, en passant and castling rights through
// their own setters, because each of these XORs its share into or out of hash. apply builds a
// whole move from those calls and has no undo, so a caller that still needs the old position plays
// on a copy, as print_tree does. gen_hash and board_problem recompute the same values from
// scratch, which exposes a missed update. The Zobrist keys must have their final values before
// common_init runs, since hash starts from them.
const std::string Board::INITIAL_POSITIONS =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Leaves an empty board with White to move and all four standard rights on. A reader of positions
// has to switch off the rights it does not want through set_castling_right, so that hash follows.
void Board::common_init(Board &b) {
  b.white = b.black = 0;
  b.pawns = b.rooks = b.knights = b.bishops = b.queens = b.kings = 0;
  b.occupied = 0;
  std::memset(&b.flags, 0, sizeof b.flags);
  b.flags.to_move = WHITE;
  b.flags.en_passant = 0;
  b.flags.w_can_q_castle = b.flags.w_can_k_castle = 1;
  b.flags.b_can_q_castle = b.flags.b_can_k_castle = 1;
  for (int r = W_QUEEN_SIDE; r <= B_KING_SIDE; r++)
    b.castle_index[r] = standard_castling(static_cast<Castling_Right>(r));
  b.chess960 = false;
  b.half_move_clock = 0;
  b.full_move_clock = 0;
  b.last_move = NULL_MOVE;
  b.material[WHITE] = b.material[BLACK] = 0;
  b.psquares[WHITE] = b.psquares[BLACK] = 0;
  b.nnue.active = false;
  b.phash = 0;
  // Must equal gen_hash for the fields set above: the side key stands for White, each right that
  // is on adds its key, and en passant key 0 stands for no square. Standard castlings add nothing
  // through castling_keys. Changing a default above means changing this line too.
  b.hash = zobrist_key_white_to_move ^ zobrist_w_castle_q_key ^ zobrist_w_castle_k_key ^
           zobrist_b_castle_q_key ^ zobrist_b_castle_k_key ^ zobrist_enpassant_keys[0];
}

Board Board::startpos() { return from_fen(INITIAL_POSITIONS, false); }

// The square must be empty. Placing onto an occupied one would leave two pieces in the sets and
// count both in the sums, so apply clears the target first.
void Board::set_piece(Kind k, Color c, coord idx) {
  assert(~occupied & (1ULL << idx));
  assert(k != NULL_KIND);
  assert(c == BLACK || c == WHITE);
  assert(idx < 64);
  const bitboard m = 1ULL << idx;
  color_to_board(c) |= m;
  kind_to_board(k) |= m;
  hash_t key = get_zobrist_piece_key(c, k, idx);
  hash ^= key;
  if (k == PAWN) phash ^= key;
  material[c] += Piece_Tables::value(k);
  psquares[c] += Piece_Tables::square_value(k, c, idx);
  if (nnue.active) nnue.add(c, k, idx);
  occupied |= m;
}

// Undoes set_piece exactly: XOR with the same key removes it, and the sums are subtracted. An
// empty square is left alone, but on an occupied one c and k must be what really stands there, or
// the sets, keys and sums drift apart.
void Board::clear_piece(coord idx, Color c, Kind k) {
  if (!(occupied & (1ULL << idx))) return;
  assert(k != NULL_KIND);
  assert(c == BLACK || c == WHITE);
  assert(idx < 64);
  const bitboard m = ~(1ULL << idx);
  color_to_board(c) &= m;
  kind_to_board(k) &= m;
  hash_t key = get_zobrist_piece_key(c, k, idx);
  hash ^= key;
  if (k == PAWN) phash ^= key;
  material[c] -= Piece_Tables::value(k);
  psquares[c] -= Piece_Tables::square_value(k, c, idx);
  if (nnue.active) nnue.remove(c, k, idx);
  occupied &= m;
}

void Board::clear_piece(coord idx) {
  if (!(occupied & (1ULL << idx))) return;
  clear_piece(idx, get_color(idx), get_kind(idx));
}

void Board::set_network(bool on) {
  // The accumulators are not updated while inactive, so whatever they hold may be stale and is
  // rebuilt from the pieces before set_piece and clear_piece start adjusting it.
  if (on) fill_accumulator(nnue);
  nnue.active = on;
}

void Board::fill_accumulator(Nnue::Accumulator &acc) const {
  acc.reset();
  for (bitboard pieces = occupied; pieces; pieces = clear_lsb(pieces)) {
    const coord s = bit_idx(pieces);
    acc.add(get_color(s), get_kind(s), s);
  }
}

// The side key is in hash only while White is to move, so one XOR serves both directions. It must
// happen only on a real change, or hash would name the wrong side.
void Board::set_color(Color c) {
  assert(c != NULL_COLOR);
  if (flags.to_move != c) {
    hash ^= zobrist_key_white_to_move;
    flags.to_move = static_cast<int8>(c);
  }
}

// Leaves both clocks and last_move as they were. The resulting hash must stay equal to what
// null_move_key predicts.
void Board::make_null_move() {
  set_color(invert(to_move()));
  set_en_passant(0);
}

// Exactly one en passant key is in hash at any time, with index 0 meaning none; a1 can never be
// passed over by a double step. Setting the square already held cancels out and changes nothing.
void Board::set_en_passant(coord idx) {
  hash ^= zobrist_enpassant_keys[flags.en_passant];
  hash ^= zobrist_enpassant_keys[idx];
  flags.en_passant = static_cast<uint8>(idx);
}

// The comparison before each XOR makes repeated calls harmless: dropping a right twice would
// otherwise put its key back. castle_index and its share of the hash stay, even after the right is
// gone.
void Board::set_castling_right(Castling_Right cr, bool v) {
  unsigned bit = v ? 1 : 0;
  switch (cr) {
    case W_QUEEN_SIDE:
      if (flags.w_can_q_castle != bit) hash ^= zobrist_w_castle_q_key, flags.w_can_q_castle = bit;
      break;
    case W_KING_SIDE:
      if (flags.w_can_k_castle != bit) hash ^= zobrist_w_castle_k_key, flags.w_can_k_castle = bit;
      break;
    case B_QUEEN_SIDE:
      if (flags.b_can_q_castle != bit) hash ^= zobrist_b_castle_q_key, flags.b_can_q_castle = bit;
      break;
    case B_KING_SIDE:
      if (flags.b_can_k_castle != bit) hash ^= zobrist_b_castle_k_key, flags.b_can_k_castle = bit;
      break;
  }
}

hash_t Board::gen_hash() const {
  hash_t h = 0;
  if (to_move() == WHITE) h ^= zobrist_key_white_to_move;
  if (flags.w_can_q_castle) h ^= zobrist_w_castle_q_key;
  if (flags.w_can_k_castle) h ^= zobrist_w_castle_k_key;
  if (flags.b_can_q_castle) h ^= zobrist_b_castle_q_key;
  if (flags.b_can_k_castle) h ^= zobrist_b_castle_k_key;
  h ^= zobrist_enpassant_keys[flags.en_passant];
  // Added whether or not the rights still stand, matching set_castling_right, which leaves this
  // share alone.
  h ^= castling_keys();
  for (coord s = 0; s < 64; s++) {
    Kind k = get_kind(s);
    Color c = get_color(s);
    if (k != NULL_KIND && c != NULL_COLOR) h ^= get_zobrist_piece_key(c, k, s);
  }
  return h;
}

namespace {

// Records history only. These bits are not part of hash, but operator== compares them.
void set_castled(Board_Flags &f, Castling_Right cr) {
  switch (cr) {
    case W_QUEEN_SIDE:
      f.w_has_q_castled = 1;
      break;
    case W_KING_SIDE:
      f.w_has_k_castled = 1;
      break;
    case B_QUEEN_SIDE:
      f.b_has_q_castled = 1;
      break;
    case B_KING_SIDE:
      f.b_has_k_castled = 1;
      break;
  }
}

}  // namespace

// Plays m for the side to move and returns false when it leaves that side's king attacked. After
// false the board is not restored: a refused castling has already changed clocks, rights and
// last_move without moving a piece, while any other move has been carried out in full.
bool Board::apply(const Move &m) {
  const Color c = to_move();
  const Kind k = m.get_kind();

  if (m.capture == NULL_KIND)
    half_move_clock++;
  else
    half_move_clock = 0;
  if (c == BLACK) full_move_clock++;

  last_move = m;

  if (k == PAWN) {
    half_move_clock = 0;
    // Reads the old en passant square, so it must come before the set_en_passant calls below.
    // After d7-d5 the square is d6 (43); a white pawn capturing there removes the pawn on 43 - 8 =
    // 35, d5.
    if (m.en_passant) clear_piece(c == WHITE ? flags.en_passant - 8 : flags.en_passant + 8);
    // A double step shows by its ranks: e2-e4 goes from 12 (rank index 1) to 28 (rank index 3) and
    // records 12 + 8 = 20, e3. It is recorded whether or not an enemy pawn could capture there.
    if (c == WHITE && (m.from >> 3) == 1 && (m.to >> 3) == 3)
      set_en_passant(m.from + 8);
    else if (c == BLACK && (m.from >> 3) == 6 && (m.to >> 3) == 4)
      set_en_passant(m.from - 8);
    else
      set_en_passant(0);
  } else {
    set_en_passant(0);
    if (k == KING) {
      // Must be looked up before the rights are dropped, since a castling that is not standard is
      // recognised only while its right stands.
      const Castling *cs = castling(m);
      // Any king move gives up both rights of its colour.
      set_castling_right(static_cast<Castling_Right>(2 * c + QUEEN_SIDE), false);
      set_castling_right(static_cast<Castling_Right>(2 * c + KING_SIDE), false);
      if (cs) {
        // Tested with king and rook still at home. A slider whose line the king itself blocks is
        // still caught, because the king's start is among the squares that must be safe.
        if (attack_set(invert(c)) & cs->must_be_safe) return false;
        // Both pieces are lifted before either is placed, since in Chess960 one may land on the
        // other's start: with king f1 and rook g1, the two swap squares.
        clear_piece(cs->king_from);
        clear_piece(cs->rook_from);
        set_piece(KING, c, cs->king_to);
        set_piece(ROOK, c, cs->rook_to);
        set_color(invert(c));
        set_castled(flags, cs->right);
        // In standard chess the rook never shields the king's target; in
        // Chess960 it can (rook b1, king c1, enemy rook a1: O-O-O).
        return cs->standard || !in_check(c);
      }
    }
  }

  // A rook leaving its home square, or taken there, ends that side's right.
  if (k == ROOK || m.capture == ROOK)
    for (int r = W_QUEEN_SIDE; r <= B_KING_SIDE; r++) {
      // All four rights are tried because one move can end two: a rook going from a1 to capture on
      // a8 matches White's queen side by its start and Black's by its target.
      const Castling &cs = castling_entry(static_cast<Castling_Right>(r));
      if (m.from == cs.rook_from || m.to == cs.rook_from) set_castling_right(cs.right, false);
    }

  set_color(invert(c));
  // The move names the piece that moves; what stands on its target, if
  // anything, is looked up.
  clear_piece(m.from, c, k);
  // Has to precede set_piece, which needs an empty square. For a quiet move or an en passant
  // capture the target is already empty and this does nothing.
  clear_piece(m.to);
  set_piece(m.promote != NULL_KIND ? m.get_promote() : k, c, m.to);
  return !in_check(c);
}

// Checks run in an order that later ones rely on: the sets must agree before get_kind and
// get_color can be used, and the en passant square must be below 64 before gen_hash indexes its
// key table with it.
std::string board_problem(const Board &b, King_Rule kings) {
  if (!piece_sets_agree(b)) return "the colour and kind sets overlap or do not make up occupied";

  if (b.flags.to_move != WHITE && b.flags.to_move != BLACK) return "no side to move";
  if (b.flags.en_passant >= 64) return "en passant square off the board";
  if (b.hash != b.gen_hash()) return "hash differs from gen_hash";

  hash_t ph = 0;
  Score material[2] = {0, 0}, psquares[2] = {0, 0};
  for (int s = 0; s < 64; s++) {
    const Kind k = b.get_kind(static_cast<coord>(s));
    if (k == NULL_KIND) continue;
    const Color c = b.get_color(static_cast<coord>(s));
    if (k == PAWN) ph ^= Board::get_zobrist_piece_key(c, k, static_cast<coord>(s));
    material[c] += Piece_Tables::value(k);
    psquares[c] += Piece_Tables::square_value(k, c, static_cast<coord>(s));
  }
  if (ph != b.phash) return "phash differs from the pawn keys";
  // Compared only while active, because the values are not maintained otherwise.
  if (b.nnue.active) {
    Nnue::Accumulator fresh;
    b.fill_accumulator(fresh);
    if (std::memcmp(fresh.values, b.nnue.values, sizeof fresh.values) != 0)
      return "the network accumulators differ from a fresh computation";
  }
  for (int c = 0; c < 2; c++) {
    if (material[c] != b.material[c]) return "material differs from the piece values";
    if (psquares[c] != b.psquares[c]) return "psquares differs from the piece-square sums";
  }

  // Kings are counted last, so a broken set or sum is reported first. ANY_NUMBER passes both tests
  // below.
  const int white_kings = pop_count(b.kings & b.white), black_kings = pop_count(b.kings & b.black);
  if (kings == ONE_KING_EACH && (white_kings != 1 || black_kings != 1))
    return "not exactly one king a side";
  if (kings == AT_MOST_ONE && (white_kings > 1 || black_kings > 1))
    return "more than one king a side";
  return "";
}

// Same position, rights and the castlings they name, castling history and clocks.
bool operator==(const Board &a, const Board &b) {
  // Comparing hash first settles most unequal pairs cheaply; the sets still follow, since
  // different positions can share a key. last_move, the chess960 notation flag, the network state
  // and the other derived sums are left out, so boards differing only there count as equal.
  return a.hash == b.hash && a.white == b.white && a.black == b.black && a.pawns == b.pawns &&
         a.rooks == b.rooks && a.knights == b.knights && a.bishops == b.bishops &&
         a.queens == b.queens && a.kings == b.kings && a.to_move() == b.to_move() &&
         a.flags.en_passant == b.flags.en_passant &&
         a.flags.w_can_k_castle == b.flags.w_can_k_castle &&
         a.flags.w_can_q_castle == b.flags.w_can_q_castle &&
         a.flags.b_can_k_castle == b.flags.b_can_k_castle &&
         a.flags.b_can_q_castle == b.flags.b_can_q_castle &&
         a.flags.w_has_k_castled == b.flags.w_has_k_castled &&
         a.flags.w_has_q_castled == b.flags.w_has_q_castled &&
         a.flags.b_has_k_castled == b.flags.b_has_k_castled &&
         a.flags.b_has_q_castled == b.flags.b_has_q_castled &&
         a.half_move_clock == b.half_move_clock && a.full_move_clock == b.full_move_clock &&
         std::memcmp(a.castle_index, b.castle_index, sizeof a.castle_index) == 0;
}
bool operator!=(const Board &a, const Board &b) { return !(a == b); }

// NULL_KIND is -1, hence the shift by one: KNIGHT is 2 and gives letters[3], 'N'. The letter is
// upper case for both colours.
char to_char(Kind k) {
  static const char letters[] = "?PRNBQK";
  assert(k >= NULL_KIND && k <= KING);
  return letters[k + 1];
}

// Accepts either case, so the colour that a FEN letter's case carries has to be read separately.
// The cast is needed because toupper is undefined for negative char values.
Kind to_kind(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'B':
      return BISHOP;
    case 'K':
      return KING;
    case 'N':
      return KNIGHT;
    case 'P':
      return PAWN;
    case 'Q':
      return QUEEN;
    case 'R':
      return ROOK;
    default:
      return NULL_KIND;
  }
}

// The names must stay in the order of the enum, offset by one for NULL_KIND.
std::ostream &operator<<(std::ostream &os, Kind k) {
  static const char *names[] = {"NULL_KIND", "PAWN", "ROOK", "KNIGHT", "BISHOP", "QUEEN", "KING"};
  assert(k >= NULL_KIND && k <= KING);
  return os << names[k + 1];
}

// NULL_COLOR prints nothing.
std::ostream &operator<<(std::ostream &os, Color c) {
  if (c == WHITE) os << "WHITE";
  if (c == BLACK) os << "BLACK";
  return os;
}

std::ostream &operator<<(std::ostream &os, const Board &b) { return os << b.to_ascii(); }

void print_board(bitboard b) {
  // Rank 8 comes first and file a is on the left, so the top left mark is square 7 * 8 + 0 = 56,
  // a8.
  for (int r = 7; r >= 0; r--) {
    for (int f = 0; f < 8; f++) std::cerr << (test_bit(b, r * 8 + f) ? 'X' : '.') << ' ';
    std::cerr << '\n';
  }
  std::cerr << std::endl;
}

// Prints only the positions exactly depth plies ahead; a line that runs out of legal moves sooner
// prints nothing. Each move is tried on its own copy, and one that apply refuses is dropped
// together with that copy.
void Board::print_tree(int depth) const {
  if (depth <= 0) {
    std::cerr << *this << '\n';
    return;
  }
  Move_Vector moves(*this);
  for (int i = 0; i < moves.count; i++) {
    Board c = *this;
    if (c.apply(moves.move[i])) c.print_tree(depth - 1);
  }
}
