// Move text read against a position: coordinate moves (e2e4, e7e8q, and in
// Chess960 the king taking its rook) and castling words (O-O, 0-0-0).
#pragma once

#include <string>

#include "chess/board.h"
#include "chess/move.h"

// Coordinate move text: four characters of file, rank, file, rank and
// perhaps a promotion letter; from and to are its two squares.
bool read_coordinate_move(const std::string &t, coord &from, coord &to);
bool is_coordinate_move_text(const std::string &t);
// O-O or O-O-O, with zeros or letters.
bool is_castling_word(const std::string &t);
// The castling of the side to move named by O-O or O-O-O (0-0, 0-0-0 too)
// in a Chess960 position; false for other text or a castling not legal now.
bool parse_castling_word(const Board &b, const std::string &text, Move &m);
// Decodes coordinate text against b; false when the text is not a legal move.
bool parse_legal_move(const Board &b, const std::string &text, Move &m);
