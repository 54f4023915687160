// The training data record: packing a position, checking and reading one.
#include "tools/training_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The record's kind order (pawn, knight, bishop, rook, queen, king) against
// the engine's (pawn, rook, knight, bishop, queen, king).
const int RECORD_KIND[6] = {0, 3, 1, 2, 4, 5};
// Indexed by piece code: White's capitals at 0 to 5, Black's small letters at 6 to 11.
const char CODE_LETTERS[] = "PNBRQKpnbrqk";

// Shifting makes the byte order independent of the machine: 0x1234 in 2 bytes is stored as 34, 12.
void put_le(uint8 *p, uint64 v, int n) {
  for (int i = 0; i < n; i++) p[i] = static_cast<uint8>(v >> (8 * i));
}
uint64 get_le(const uint8 *p, int n) {
  uint64 v = 0;
  for (int i = 0; i < n; i++) v |= static_cast<uint64>(p[i]) << (8 * i);
  return v;
}

// Piece i sits in byte 8 + i / 2, even i in the low half: piece 5 is the high half of byte 10.
int nibble(const Training_Record &r, int i) {
  const uint8 b = r.bytes[8 + i / 2];
  return i % 2 ? b >> 4 : b & 15;
}

}  // namespace

int record_piece_code(Kind k, Color c) { return RECORD_KIND[k] + 6 * c; }

bool pack_record(const Board &b, int white_score, Record_Result result, Training_Record &out) {
  if (pop_count(b.occupied) > 32) return false;
  Training_Record r;
  // The codes are ORed in below, so the bytes must start at 0. Unused nibbles and byte 31 also
  // stay 0, which record_problem demands.
  std::memset(r.bytes, 0, sizeof r.bytes);
  put_le(r.bytes, b.occupied, 8);
  int i = 0;
  // Lowest square first. The readers walk the occupancy the same way, which is all that ties
  // nibble i to its square.
  for (bitboard o = b.occupied; o; o = clear_lsb(o), i++) {
    const coord s = bit_idx(o);
    const int code = record_piece_code(b.get_kind(s), b.get_color(s));
    r.bytes[8 + i / 2] |= static_cast<uint8>(i % 2 ? code << 4 : code);
  }
  // The range is symmetric, so -32768 is never written; 40000 becomes 32767.
  const int score = std::max(-32767, std::min(32767, white_score));
  put_le(r.bytes + 24, static_cast<uint16>(static_cast<int16>(score)), 2);
  r.bytes[26] = result;
  r.bytes[27] = b.to_move() == WHITE ? 0 : 1;
  r.bytes[28] = static_cast<uint8>(std::min<int>(b.half_move_clock, 255));
  put_le(r.bytes + 29, b.full_move_clock, 2);
  out = r;
  return true;
}

uint64 record_key(const Training_Record &r) {
  // FNV-1a over the occupancy, the piece codes and the side to move.
  uint64 h = 1469598103934665603ULL;
  // Scores, results and clocks lie outside these bytes. Positions that differ only in castling or
  // en passant rights share a key, as the record holds neither.
  for (unsigned i = 0; i < 24; i++) h = (h ^ r.bytes[i]) * 1099511628211ULL;
  return (h ^ r.bytes[27]) * 1099511628211ULL;
}

std::string record_problem(const Training_Record &r) {
  const bitboard occ = get_le(r.bytes, 8);
  const int n = pop_count(occ);
  // This must come before the loop: there is room for 32 nibbles, and a 33rd would be read from
  // the score.
  if (n > 32) return "more than 32 pieces";
  int kings[2] = {0, 0};
  int i = 0;
  for (bitboard o = occ; o; o = clear_lsb(o), i++) {
    const int code = nibble(r, i);
    if (code > 11) return "piece code " + std::to_string(code);
    // The king codes are 5 and 11: both leave 5 modulo 6, and dividing by 6 gives the colour.
    if (code % 6 == 5) kings[code / 6]++;
    const int rank = static_cast<int>(bit_idx(o)) / 8;
    if (code % 6 == 0 && (rank == 0 || rank == 7)) return "a pawn on the first or last rank";
  }
  // i goes on from the number of pieces, so exactly the unused nibbles are tested.
  for (; i < 32; i++)
    if (nibble(r, i) != 0) return "a piece code beyond the occupied squares";
  if (kings[0] != 1 || kings[1] != 1) return "not one king of each colour";
  if (r.bytes[26] > 2) return "result " + std::to_string(r.bytes[26]);
  if (r.bytes[27] > 1) return "side to move " + std::to_string(r.bytes[27]);
  if (r.bytes[31] != 0) return "last byte not 0";
  return "";
}

Record_Fields unpack_record(const Training_Record &r) {
  Record_Fields f;
  f.occupancy = get_le(r.bytes, 8);
  std::fill(f.code, f.code + 64, static_cast<int8>(-1));
  int i = 0;
  // The bound keeps nibble() inside the code bytes even for a record that was not checked; pieces
  // past the 32nd stay -1.
  for (bitboard o = f.occupancy; o && i < 32; o = clear_lsb(o), i++)
    f.code[bit_idx(o)] = static_cast<int8>(nibble(r, i));
  // The int16 cast restores the sign: a stored 65486 reads as -50.
  f.score = static_cast<int16>(get_le(r.bytes + 24, 2));
  f.result = r.bytes[26];
  f.to_move = r.bytes[27] ? BLACK : WHITE;
  f.half_move_clock = r.bytes[28];
  f.full_move_number = static_cast<int>(get_le(r.bytes + 29, 2));
  return f;
}

std::string record_fen(const Record_Fields &f) {
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int code = f.code[rank * 8 + file];
      // A code outside 0 to 11 counts as an empty square, which keeps the index into CODE_LETTERS
      // in range.
      if (code < 0 || code > 11) {
        empty++;
        continue;
      }
      // A run of empty squares is written just before the piece that ends it, or after the loop
      // when it reaches the h-file: a lone king on e1 gives 4K3.
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += CODE_LETTERS[code];
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  fen += f.to_move == WHITE ? " w - - " : " b - - ";
  fen += std::to_string(f.half_move_clock) + " " + std::to_string(f.full_move_number);
  return fen;
}

std::string record_text(const Record_Fields &f) {
  static const char *const RESULTS[3] = {"0.0", "0.5", "1.0"};
  // Clamped so that a result outside 0 to 2 still picks one of the three texts.
  return record_fen(f) + " | " + std::to_string(f.score) + " | " +
         RESULTS[std::min(std::max(f.result, 0), 2)];
}
