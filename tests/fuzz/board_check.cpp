/*
 * Rebuilds a board's derived data from its piece sets and compares the results with the stored
 * values, stopping at the first mismatch. The answer is a text naming that mismatch, or an empty
 * string when every test passes. The plain set tests come first because the later square-by-square
 * sums rely on colours, kinds and occupancy agreeing.
 */
#include "board_check.h"

#include <sstream>

#include "eval.h"

namespace {

std::string hex(bitboard v) {
  std::ostringstream os;
  os << "0x" << std::hex << v;
  return os.str();
}

}  // namespace

std::string board_problem(const Board &b, King_Rule kings) {
  const bitboard sets[6] = {b.pawns, b.rooks, b.knights, b.bishops, b.queens, b.kings};
  if (b.white & b.black) return "white and black overlap at " + hex(b.white & b.black);
  if ((b.white | b.black) != b.occupied) return "white | black differs from occupied";
  bitboard kinds = 0;
  for (int k = 0; k < 6; k++) {
    // kinds holds the union of the sets already seen, so one test per set finds a clash with any
    // earlier one. With bit 3 in both rooks and queens, the pass for k = 4 reports 0x8.
    if (kinds & sets[k]) return "kind sets overlap at " + hex(kinds & sets[k]);
    kinds |= sets[k];
  }
  if (kinds != b.occupied) return "the kind sets do not make up occupied";

  bitboard o45 = 0, o90 = 0, o135 = 0;
  for (int s = 0; s < 64; s++) {
    if (!test_bit(b.occupied, s)) continue;
    o45 |= Board::masks_45[s];
    o90 |= Board::masks_90[s];
    o135 |= Board::masks_135[s];
  }
  if (o45 != b.occupied_45) return "occupied_45 out of step";
  if (o90 != b.occupied_90) return "occupied_90 out of step";
  if (o135 != b.occupied_135) return "occupied_135 out of step";

  if (b.flags.to_move != WHITE && b.flags.to_move != BLACK) return "no side to move";
  if (b.flags.en_passant >= 64) return "en passant square off the board";
  if (b.hash != b.gen_hash()) return "hash differs from gen_hash";

  hash_t ph = 0;
  Score material[2] = {0, 0}, psquares[2] = {0, 0};
  for (int s = 0; s < 64; s++) {
    const Kind k = b.get_kind(static_cast<coord>(s));
    if (k == NULL_KIND) continue;
    const Color c = b.get_color(static_cast<coord>(s));
    // Only pawns enter ph, while the two sums below take in every piece, kept apart by colour.
    if (k == PAWN) ph ^= Board::get_zobrist_piece_key(c, k, static_cast<coord>(s));
    material[c] += Eval::eval_piece(k);
    psquares[c] += Eval::psq_value(k, c, static_cast<coord>(s));
  }
  if (ph != b.phash) return "phash differs from the pawn keys";
  for (int c = 0; c < 2; c++) {
    if (material[c] != b.material[c]) return "material differs from the piece values";
    if (psquares[c] != b.psquares[c]) return "psquares differs from the piece-square sums";
  }

  const int white_kings = pop_count(b.kings & b.white), black_kings = pop_count(b.kings & b.black);
  // A king rule other than these two accepts any number of kings.
  if (kings == ONE_KING_EACH && (white_kings != 1 || black_kings != 1))
    return "not exactly one king a side";
  if (kings == AT_MOST_ONE && (white_kings > 1 || black_kings > 1))
    return "more than one king a side";
  return "";
}
