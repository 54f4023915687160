// The position record, its precomputed tables, attack lookups and move making.
#pragma once

#include <atomic>

#include <cassert>
#include <ostream>
#include <string>

#include "base/bits64.h"
#include "base/common.h"
#include "base/util.h"
#include "chess/castling.h"
#include "chess/move.h"
#include "eval/nnue_accumulator.h"

// Slider lookups by bit extraction where it is fast (see Slider_Magic).
#if defined(__BMI2__) && !defined(__znver1__) && !defined(__znver2__)
#include <immintrin.h>
#define BRELMOR_PEXT_SLIDERS 1
#else
#define BRELMOR_PEXT_SLIDERS 0
#endif

typedef uint64 bitboard;

// How a FEN writes the castling rights of a Chess960 position.
enum Fen_Castling { X_FEN, SHREDDER_FEN };

struct Board_Flags {
  int8 to_move;
  uint8 en_passant;  // square passed over by the last double step, 0 for none
  unsigned w_has_k_castled : 1;
  unsigned w_has_q_castled : 1;
  unsigned w_can_q_castle : 1;
  unsigned w_can_k_castle : 1;
  unsigned b_has_k_castled : 1;
  unsigned b_has_q_castled : 1;
  unsigned b_can_q_castle : 1;
  unsigned b_can_k_castle : 1;
};

const bitboard FILE_A_MASK = 0x0101010101010101ULL;
const bitboard FILE_H_MASK = 0x8080808080808080ULL;

// ---- Pawn sets of one colour ----
// One rank forward (a push) and one rank back, as colour c moves.
inline bitboard pawn_forward_rank(bitboard pawns, Color c) {
  return c == WHITE ? pawns << 8 : pawns >> 8;
}
inline bitboard pawn_backward_rank(bitboard pawns, Color c) {
  return c == WHITE ? pawns >> 8 : pawns << 8;
}
// The squares pawns of colour c attack toward the a-file, toward the h-file,
// and both. Read backwards, the pawns of c that attack a square t stand on
// pawn_attacks(t, invert(c)).
inline bitboard pawn_attacks_west(bitboard pawns, Color c) {
  return c == WHITE ? (pawns & ~FILE_A_MASK) << 7 : (pawns & ~FILE_A_MASK) >> 9;
}
inline bitboard pawn_attacks_east(bitboard pawns, Color c) {
  return c == WHITE ? (pawns & ~FILE_H_MASK) << 9 : (pawns & ~FILE_H_MASK) >> 7;
}
inline bitboard pawn_attacks(bitboard pawns, Color c) {
  return pawn_attacks_west(pawns, c) | pawn_attacks_east(pawns, c);
}

// ---- Slider attacks ----
// Magic bitboards: the squares that can block a slider on s (its rays on an
// empty board, less the last square of each) are taken from the occupancy and
// multiplied by a number found for s such that the top bits of the product
// tell apart every pattern of blockers that gives a different attack set.
// They index the run of a shared table that holds the attack sets of s.
// Where the processor extracts bits in one fast instruction (BMI2, but not
// the first two Zen generations, which take dozens of cycles for it), the
// blockers themselves, packed, index the run instead of the product.
struct Slider_Magic {
  bitboard mask;   // the squares that can block
  bitboard magic;  // the multiplier
  const bitboard *attacks;
  unsigned shift;  // 64 less the number of squares in mask

  // The entry of the run for a pattern of blockers.
  unsigned index(bitboard occupancy) const {
#if BRELMOR_PEXT_SLIDERS
    return static_cast<unsigned>(_pext_u64(occupancy, mask));
#else
    return static_cast<unsigned>(((occupancy & mask) * magic) >> shift);
#endif
  }
  bitboard lookup(bitboard occupancy) const { return attacks[index(occupancy)]; }
};
extern Slider_Magic ROOK_MAGICS[64], BISHOP_MAGICS[64];

// Finds a magic number for every square of a ROOK or a BISHOP by trying the
// numbers of one fixed sequence in turn until one sends every blocker pattern
// either to an entry of its own or to one shared only with patterns of the
// same attack set. It takes a fraction of a second, too long for every
// start-up: the program's numbers are a table of its results.
void search_slider_magics(Kind slider, uint64 magics[64]);

// What a rook, bishop or queen on s attacks when the squares of occupancy are
// occupied: along each ray up to and including the first occupied square.
// Every slider attack of the program comes from these.
inline bitboard rook_attacks_in(bitboard occupancy, coord s) {
  return ROOK_MAGICS[s].lookup(occupancy);
}
inline bitboard bishop_attacks_in(bitboard occupancy, coord s) {
  return BISHOP_MAGICS[s].lookup(occupancy);
}
inline bitboard queen_attacks_in(bitboard occupancy, coord s) {
  return rook_attacks_in(occupancy, s) | bishop_attacks_in(occupancy, s);
}

class Board {
 public:
  bitboard white, black;
  bitboard pawns, rooks, knights, bishops, queens, kings;
  bitboard occupied;
  Board_Flags flags;
  // The castling of each right, an index into CASTLING_TABLE: the standard
  // ones unless a Chess960 position put the king or a rook elsewhere.
  uint8 castle_index[4];
  // Chess960 notation: castling written as the king taking its own rook, and
  // KQkq in a FEN meaning the outermost rooks.
  bool chess960;
  uint16 half_move_clock;
  uint16 full_move_clock;
  Move last_move;
  hash_t hash;
  hash_t phash;
  Score material[2];
  Score psquares[2];
  // The network's hidden layers, kept by set_piece and clear_piece while
  // switched on (the default search's boards when it evaluates with the
  // network); off on every other board, which pays nearly nothing for it.
  Nnue::Accumulator nnue;

  // ---- Precomputed tables (built once by precompute_tables) ----
  static bool have_precomputed_tables;
  static bitboard *KNIGHT_ATTACKS_TBL, *KING_ATTACKS_TBL;
  static bitboard *pawn_attack_spans[2];
  static bitboard *in_front_of[2];
  static bitboard *adjacent_files;

  static hash_t zobrist_key_white_to_move;
  static hash_t zobrist_piece_keys[768];
  static hash_t zobrist_enpassant_keys[64];
  static hash_t zobrist_w_castle_q_key, zobrist_w_castle_k_key;
  static hash_t zobrist_b_castle_q_key, zobrist_b_castle_k_key;

  static const std::string INITIAL_POSITIONS;

  static void precompute_tables();

  // ---- Creating positions ----
  Board() {}
  static void common_init(Board &b);
  static Board startpos();

  // ---- Placing and removing pieces (keep every derived field in step) ----
  void set_piece(Kind k, Color c, coord idx);
  void set_piece(Kind k, Color c, int row, int file) { set_piece(k, c, to_idx(row, file)); }
  void clear_piece(coord idx, Color c, Kind k);
  void clear_piece(coord idx);

  // Switches the network's accumulators on, computed afresh, or off.
  void set_network(bool on);
  // Sets acc to the network's hidden layers of the pieces, from scratch.
  void fill_accumulator(Nnue::Accumulator &acc) const;

  void set_color(Color c);
  // Passes the move to the other side: no en passant capture survives it.
  void make_null_move();
  // The key make_null_move would give, without making it.
  hash_t null_move_key() const {
    return hash ^ zobrist_key_white_to_move ^ zobrist_enpassant_keys[flags.en_passant] ^
           zobrist_enpassant_keys[0];
  }
  void set_en_passant(coord idx);
  void set_castling_right(Castling_Right cr, bool v);
  bool can_castle(Castling_Right cr) const {
    switch (cr) {
      case W_QUEEN_SIDE:
        return flags.w_can_q_castle;
      case W_KING_SIDE:
        return flags.w_can_k_castle;
      case B_QUEEN_SIDE:
        return flags.b_can_q_castle;
      default:
        return flags.b_can_k_castle;
    }
  }

  const Castling &castling_entry(Castling_Right cr) const {
    return CASTLING_TABLE.entry[castle_index[cr]];
  }
  const Castling &castling_entry(Color c, Castling_Side side) const {
    return castling_entry(static_cast<Castling_Right>(2 * c + side));
  }
  // The castling move m makes, nullptr for any other move. A standard
  // castling is known by its shape alone; any other needs its right, since
  // without it the king could take an enemy piece on its rook's old square.
  const Castling *castling(const Move &m) const {
    if (m.kind != KING || (m.color != WHITE && m.color != BLACK)) return nullptr;
    for (int side = QUEEN_SIDE; side <= KING_SIDE; side++) {
      const Castling &cs = castling_entry(m.get_color(), static_cast<Castling_Side>(side));
      if (m.from == cs.king_from && m.to == cs.move_to && (cs.standard || can_castle(cs.right)))
        return &cs;
    }
    return nullptr;
  }

  // Whether the side of cr has castled that way in this game.
  bool has_castled(Castling_Right cr) const {
    switch (cr) {
      case W_QUEEN_SIDE:
        return flags.w_has_q_castled;
      case W_KING_SIDE:
        return flags.w_has_k_castled;
      case B_QUEEN_SIDE:
        return flags.b_has_q_castled;
      default:
        return flags.b_has_k_castled;
    }
  }

  static hash_t get_zobrist_piece_key(Color c, Kind k, coord idx) {
    assert(c != NULL_COLOR && k != NULL_KIND && idx < 64);
    int i = (c == WHITE) ? 1 : 0;
    assert((i * (64 * 6) + k * (64) + idx) < 2 * 6 * 64);
    return zobrist_piece_keys[i * 384 + k * 64 + idx];
  }
  hash_t gen_hash() const;
  // The key of a castling other than the standard one, which the position
  // key takes in for each right that names one: two boards of the same
  // pieces and rights can differ in the rook a right belongs to. A mix of
  // the index, so that the other keys' random sequence stays as it is.
  static constexpr hash_t castling_key(uint8 index) {
    uint64 z = 0x9E3779B97F4A7C15ULL * (index + 1ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  hash_t castling_keys() const {
    hash_t h = 0;
    for (int r = W_QUEEN_SIDE; r <= B_KING_SIDE; r++)
      if (castle_index[r] != standard_castling(static_cast<Castling_Right>(r)))
        h ^= castling_key(castle_index[r]);
    return h;
  }

  // ---- Queries ----
  Color to_move() const { return static_cast<Color>(flags.to_move); }
  // The side to move's material balance, from the running sums.
  Score material_balance() const {
    const Color us = to_move();
    return material[us] - material[invert(us)];
  }
  Color get_color(coord idx) const {
    bitboard m = 1ULL << idx;
    if (white & m) return WHITE;
    if (black & m) return BLACK;
    return NULL_COLOR;
  }
  Kind get_kind(coord idx) const {
    bitboard m = 1ULL << idx;
    if (!(occupied & m)) return NULL_KIND;
    if (pawns & m) return PAWN;
    if (rooks & m) return ROOK;
    if (knights & m) return KNIGHT;
    if (bishops & m) return BISHOP;
    if (queens & m) return QUEEN;
    if (kings & m) return KING;
    assert(0);
    return NULL_KIND;
  }
  Color get_color(int row, int file) const { return get_color(to_idx(row, file)); }
  Kind get_kind(int row, int file) const { return get_kind(to_idx(row, file)); }
  static bool in_bounds(int row, int file) {
    return row >= 0 && row <= 7 && file >= 0 && file <= 7;
  }

  bitboard color_to_board(Color c) const {
    assert(c == WHITE || c == BLACK);
    return c == WHITE ? white : black;
  }
  bitboard &color_to_board(Color c) {
    assert(c == WHITE || c == BLACK);
    return c == WHITE ? white : black;
  }
  bitboard kind_to_board(Kind k) const { return const_cast<Board *>(this)->kind_to_board(k); }
  bitboard &kind_to_board(Kind k) {
    switch (k) {
      case PAWN:
        return pawns;
      case ROOK:
        return rooks;
      case KNIGHT:
        return knights;
      case BISHOP:
        return bishops;
      case QUEEN:
        return queens;
      case KING:
        return kings;
      default:
        assert(0);
        return pawns;
    }
  }
  bitboard get_pawns(Color c) const { return pawns & color_to_board(c); }
  bitboard get_rooks(Color c) const { return rooks & color_to_board(c); }
  bitboard get_knights(Color c) const { return knights & color_to_board(c); }
  bitboard get_bishops(Color c) const { return bishops & color_to_board(c); }
  bitboard get_queens(Color c) const { return queens & color_to_board(c); }
  bitboard get_kings(Color c) const { return kings & color_to_board(c); }
  bitboard our_pieces() const { return color_to_board(to_move()); }
  bitboard other_pieces() const { return color_to_board(invert(to_move())); }
  // The en passant square as a target of the side to move: a square passed
  // over by the other side's double step (the third rank for a black capture,
  // the sixth for a white one). A square left over from a change of the side
  // to move belongs to the other side and is no target.
  bitboard en_passant_target() const {
    if (!flags.en_passant) return 0;
    const int rank = flags.en_passant >> 3;
    return rank == (to_move() == WHITE ? 5 : 2) ? 1ULL << flags.en_passant : 0;
  }

  static bitboard rank_mask(int r) { return 0xFFULL << (8 * r); }
  static bitboard file_mask(int f) { return FILE_A_MASK << f; }
  static int idx_to_file(coord idx) { return idx & 7; }
  static coord to_idx(int row, int file) { return static_cast<coord>(row * 8 + file); }

  // ---- Attack lookups ----
  bitboard rook_attacks(coord idx) const { return rook_attacks_in(occupied, idx); }
  bitboard bishop_attacks(coord idx) const { return bishop_attacks_in(occupied, idx); }
  bitboard queen_attacks(coord idx) const { return queen_attacks_in(occupied, idx); }
  bitboard knight_attacks(coord idx) const { return KNIGHT_ATTACKS_TBL[idx]; }
  bitboard king_attacks(coord idx) const { return KING_ATTACKS_TBL[idx]; }

  bitboard get_pawn_attacks(Color c) const { return pawn_attacks(get_pawns(c), c); }
  bool is_attacked(coord idx, Color c) const;
  bool in_check(Color c) const;
  bitboard attack_set(Color c) const;

  // ---- Making moves ----
  bool apply(const Move &m);

  // ---- Move generation ----
  void gen_moves(Move_Vector &moves) const;
  void gen_captures(Move_Vector &moves) const;
  int child_count() const;
  // The leaves of the legal move tree d plies deep, and their count below
  // each move (on standard error). Both end early, with a count that means
  // nothing, once stop is set.
  uint64 perft(int d, const std::atomic<bool> *stop = nullptr) const;
  void divide(int d, const std::atomic<bool> *stop = nullptr) const;
  void print_tree(int depth) const;

  // ---- Notation ----
  // chess960 reads KQkq as X-FEN and sets the board's Chess960 notation;
  // file letters (Shredder-FEN) are read either way.
  static Board from_fen(const string_vector &toks, bool EPD, bool chess960 = false);
  static Board from_fen(const std::string &s, bool EPD, bool chess960 = false);
  // Checks a FEN before it is read: returns an empty text when the position is
  // acceptable, else a short description of what is wrong.
  static std::string fen_problem(const string_vector &toks, bool EPD, bool chess960 = false);
  // X-FEN by default: the same as standard FEN for a standard position.
  std::string to_fen() const;
  std::string to_fen(Fen_Castling style) const;
  std::string to_ascii() const;
  std::string to_alg_coord(coord s) const;
  Move from_calg(const std::string &s) const;
  std::string to_calg(const Move &m) const;
  std::string to_san(const Move &m) const;
  Move from_san(const std::string &s) const;
};

// The lines of an empty board: a slider attacks a square on one of its lines
// exactly when nothing stands between them.
struct Line_Geometry {
  bitboard between[64][64];  // squares strictly between a and b on a common line, else 0
  bitboard line[64][64];     // the whole rank, file or diagonal through a and b, else 0
  bitboard rook_rays[64];    // what a rook on s reaches on an empty board
  bitboard bishop_rays[64];  // what a bishop on s reaches on an empty board
  Line_Geometry();
};
extern const Line_Geometry LINES;

// The pieces of a position as plain sets, for play-outs such as an exchange
// on one square that lift and place pieces without the rest of the board.
struct Piece_Sets {
  bitboard side[2];
  bitboard kind[6];
  bitboard occupied;

  explicit Piece_Sets(const Board &b)
      : side{b.white, b.black},
        kind{b.pawns, b.rooks, b.knights, b.bishops, b.queens, b.kings},
        occupied(b.occupied) {}

  void remove(coord sq, Color c, Kind k) {
    const bitboard m = ~(1ULL << sq);
    side[c] &= m;
    kind[k] &= m;
    occupied &= m;
  }
  // Takes whatever stands on sq off: a piece counts only while its square is
  // in occupied.
  void lift(coord sq) { occupied &= ~(1ULL << sq); }
  void place(coord sq, Color c, Kind k) {
    const bitboard m = 1ULL << sq;
    side[c] |= m;
    kind[k] |= m;
    occupied |= m;
  }

  // The least valuable piece of colour c attacking sq, its square in from:
  // pawns (for White the one on the file toward h first, for Black the one
  // toward a), knights, bishops, rooks, queens, king; within a kind the
  // lowest square. NULL_KIND when there is none.
  Kind least_valuable_attacker(Color c, coord sq, coord &from) const;
};

// True when every square holds at most one piece of one colour and the
// occupancy is the union of the piece sets.
inline bool piece_sets_agree(const Board &b) {
  const bitboard kinds = b.pawns | b.rooks | b.knights | b.bishops | b.queens | b.kings;
  const int total = pop_count(b.pawns) + pop_count(b.rooks) + pop_count(b.knights) +
                    pop_count(b.bishops) + pop_count(b.queens) + pop_count(b.kings);
  return !(b.white & b.black) && (b.white | b.black) == b.occupied && kinds == b.occupied &&
         total == pop_count(b.occupied);
}

// How many kings a side may have on a consistent board.
enum King_Rule {
  ONE_KING_EACH,  // a position from FEN, a legal move or the engine
  AT_MOST_ONE,    // after the unchecked debugging move, which may capture a king
  ANY_NUMBER,     // a board being set up piece by piece, or a move read from SAN
};

// Recomputes every derived field of b (keys, material and piece-square sums)
// from its piece sets and compares: an empty text when b is consistent, else
// the first fault found.
std::string board_problem(const Board &b, King_Rule kings = ONE_KING_EACH);

// Reads the square name at t[at] ("e4"): false, and sq untouched, when the
// two characters there name no square.
bool parse_square(const std::string &t, size_t at, coord &sq);

bool operator==(const Board &a, const Board &b);
bool operator!=(const Board &a, const Board &b);

char to_char(Kind k);
Kind to_kind(char c);

std::ostream &operator<<(std::ostream &os, Kind k);
std::ostream &operator<<(std::ostream &os, Color c);
std::ostream &operator<<(std::ostream &os, const Board &b);

// Prints a square set as an 8x8 picture on standard error.
void print_board(bitboard b);
