// Move text read against a position: coordinates, and castling words.
#include "chess/move_text.h"

#include <cstring>

namespace {

bool is_promotion_char(char ch) { return std::strchr("qrbnQRBN", ch) != nullptr && ch != '\0'; }

}  // namespace

bool read_coordinate_move(const std::string &t, coord &from, coord &to) {
  return (t.size() == 4 || (t.size() == 5 && is_promotion_char(t[4]))) &&
         parse_square(t, 0, from) && parse_square(t, 2, to);
}

bool is_coordinate_move_text(const std::string &t) {
  coord from, to;
  return read_coordinate_move(t, from, to);
}

// O-O or O-O-O, with zeros or letters.
bool is_castling_word(const std::string &t) {
  std::string w = t;
  for (char &ch : w)
    if (ch == '0') ch = 'O';
  return w == "O-O" || w == "O-O-O";
}

bool parse_castling_word(const Board &b, const std::string &text, Move &m) {
  if (!b.chess960) return false;
  std::string word = text;
  for (char &ch : word)
    if (ch == '0') ch = 'O';
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Castling *cs = b.castling(moves.move[i]);
    if (!cs || word != cs->san) continue;
    Board child = b;
    if (!child.apply(moves.move[i])) return false;
    m = moves.move[i];
    return true;
  }
  return false;
}

bool parse_legal_move(const Board &b, const std::string &text, Move &m) {
  if (parse_castling_word(b, text, m)) return true;
  coord from, to;
  if (!read_coordinate_move(text, from, to)) return false;
  // Castling written as the king taking its rook names the king's target.
  to = b.from_calg(text).to;
  const Kind promote = text.size() > 4 ? to_kind(text[4]) : NULL_KIND;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    const Move &g = moves.move[i];
    if (g.from != from || g.to != to) continue;
    // A promotion needs its piece, and only a promotion takes one.
    if (g.promote != promote) continue;
    Board child = b;
    if (!child.apply(g)) return false;
    m = g;
    return true;
  }
  return false;
}
