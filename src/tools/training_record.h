// The record of one position of the training data: 32 bytes, little-endian,
// a file of them with no header. The pieces are an occupancy set and a code
// for each piece in square order; castling rights and the en passant square
// are not kept.
//
//   bytes  0-7   occupancy (bit s for square s, a1 = 0 ... h8 = 63)
//   bytes  8-23  one nibble per occupied square in increasing square order,
//                low nibble first: kind + 6 * colour, kinds pawn, knight,
//                bishop, rook, queen, king = 0..5, white 0, black 1
//   bytes 24-25  int16 score of the search, centipawns, White's view
//   byte  26     result of the game: 0 Black won, 1 draw, 2 White won
//   byte  27     side to move: 0 White, 1 Black
//   byte  28     half-move clock (at most 255)
//   bytes 29-30  uint16 full-move number
//   byte  31     0
#pragma once

#include <string>

#include "base/common.h"
#include "chess/board.h"

const unsigned TRAINING_RECORD_SIZE = 32;

// A game's result as the record keeps it.
enum Record_Result : uint8 { RECORD_BLACK_WON = 0, RECORD_DRAW = 1, RECORD_WHITE_WON = 2 };

struct Training_Record {
  uint8 bytes[TRAINING_RECORD_SIZE];
};

// The fields of a record, read.
struct Record_Fields {
  bitboard occupancy = 0;
  // The piece on each square: its code kind + 6 * colour, -1 for none.
  int8 code[64];
  int score = 0;
  int result = RECORD_DRAW;
  Color to_move = WHITE;
  int half_move_clock = 0;
  int full_move_number = 1;
};

// The record's code of a piece of the engine's kind k and colour c.
int record_piece_code(Kind k, Color c);

// The record of b with its search's score (White's view, clamped to int16)
// and the game's result. False, and out untouched, for a board of more than
// 32 pieces, which the record cannot hold.
bool pack_record(const Board &b, int white_score, Record_Result result, Training_Record &out);

// A 64-bit key of the position a record holds (its pieces and side to move,
// not its score, result or clocks): records of equal keys repeat a position.
uint64 record_key(const Training_Record &r);

// An empty text when r is a record this format can hold and a position could
// have (codes 0..11, one king of each colour, no pawn on the first or last
// rank, known result and side to move, last byte 0), else what is wrong.
std::string record_problem(const Training_Record &r);

// The fields of a record (which record_problem accepts).
Record_Fields unpack_record(const Training_Record &r);

// The FEN of a record, "-" for castling and en passant.
std::string record_fen(const Record_Fields &f);

// The text form: "<fen> | <score> | <1.0, 0.5 or 0.0>", White's view.
std::string record_text(const Record_Fields &f);
