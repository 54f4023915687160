// FEN, the board picture, square names, coordinate and SAN move notation.
#include <cctype>
#include <cstring>
#include <sstream>

#include "chess/board.h"

namespace {

uint16 read_clock(const std::string &t) {
  if (!all_digits(t)) return 0;
  unsigned long v = 0;
  for (char ch : t) {
    v = v * 10 + static_cast<unsigned long>(ch - '0');
    if (v > 0xFFFF) v &= 0xFFFF;  // the clocks are 16 bits wide
  }
  return static_cast<uint16>(v);
}

// The most a FEN clock field may count: the board keeps 16 bits of each.
const unsigned long MAX_FEN_CLOCK = 0xFFFF;

// A clock field of digits beyond what the board keeps.
bool clock_too_large(const std::string &t) {
  if (!all_digits(t)) return false;
  unsigned long v = 0;
  for (char ch : t) {
    v = v * 10 + static_cast<unsigned long>(ch - '0');
    if (v > MAX_FEN_CLOCK) return true;
  }
  return false;
}

// A field that is a square name and nothing else.
bool read_square_field(const std::string &t, coord &sq) {
  return t.size() == 2 && parse_square(t, 0, sq);
}

// The file of colour c's king when it stands on its back rank, else -1.
int back_rank_king_file(const Board &b, Color c) {
  const bitboard king = b.get_kings(c) & Board::rank_mask(c == WHITE ? 0 : 7);
  return king && !clear_lsb(king) ? Board::idx_to_file(bit_idx(king)) : -1;
}

// The file of colour c's back-rank rook farthest from its king (on king_file)
// on the given side, else -1.
int outermost_rook(const Board &b, Color c, int king_file, Castling_Side side) {
  const int rank = c == WHITE ? 0 : 7, step = side == KING_SIDE ? -1 : 1;
  for (int f = side == KING_SIDE ? 7 : 0; f != king_file; f += step)
    if (b.get_kind(rank, f) == ROOK && b.get_color(rank, f) == c) return f;
  return -1;
}

// One letter of the castling field: the right it grants and the castling it
// names, false for a letter that is none. K, Q, k and q name the rooks on h
// and a with the king on e, as in standard chess; in Chess960 (X-FEN) they
// name the outermost rook of that side, when there is one. A file letter
// (Shredder-FEN, or X-FEN where the outermost rook is not meant) names the
// rook on that file: upper case White's, lower case Black's.
bool read_castling_letter(const Board &b, char ch, Castling_Right &right, uint8 &index) {
  const Color c = std::isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK;
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  int king_file = back_rank_king_file(b, c), rook_file;
  Castling_Side side;
  if (u == 'K' || u == 'Q') {
    side = u == 'K' ? KING_SIDE : QUEEN_SIDE;
    rook_file = b.chess960 && king_file >= 0 ? outermost_rook(b, c, king_file, side) : -1;
    if (rook_file < 0) {
      king_file = E;
      rook_file = side == KING_SIDE ? H : A;
    }
  } else if (u >= 'A' && u <= 'H') {
    rook_file = u - 'A';
    if (king_file < 0) king_file = E;
    side = rook_file < king_file ? QUEEN_SIDE : KING_SIDE;
  } else {
    return false;
  }
  right = static_cast<Castling_Right>(2 * c + side);
  index = Castling_Table::index(c, king_file, rook_file);
  return true;
}

// The castling field: "-", or letters that each grant one right, at most
// once (read_castling_letter). Every reading of the field goes through here.
// Sets the rights and the castlings they name (the standard ones for the
// others) and returns "", or returns what is wrong with the field.
std::string read_castling_field(const Board &b, const std::string &t, bool rights[4],
                                uint8 index[4]) {
  for (int r = W_QUEEN_SIDE; r <= B_KING_SIDE; r++) {
    rights[r] = false;
    index[r] = standard_castling(static_cast<Castling_Right>(r));
  }
  if (t == "-") return "";
  if (t.empty()) return "an empty castling field";
  for (char ch : t) {
    Castling_Right right;
    uint8 named;
    if (ch == '\0' || !read_castling_letter(b, ch, right, named))
      return "a bad castling field: " + t;
    if (rights[right])
      return (named == index[right] ? "a castling letter twice: "
                                    : "two castling rights on one side: ") +
             t;
    rights[right] = true;
    index[right] = named;
  }
  return "";
}

}  // namespace

Board Board::from_fen(const string_vector &toks, bool EPD, bool chess960) {
  Board b;
  common_init(b);
  b.chess960 = chess960;
  if (toks.empty()) return b;

  int rank = 7, file = 0;
  for (char ch : toks[0]) {
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      Kind k = to_kind(ch);
      // Nothing is ever placed off the board or on an occupied square.
      if (k != NULL_KIND && in_bounds(rank, file) && b.get_kind(rank, file) == NULL_KIND)
        b.set_piece(k, std::isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK, rank, file);
      file++;
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      file += ch - '0';
    } else if (ch == '/') {
      rank--;
      file = 0;
    }
  }
  if (toks.size() < 2) return b;

  b.set_color(std::tolower(static_cast<unsigned char>(toks[1][0])) == 'w' ? WHITE : BLACK);
  b.set_castling_right(W_QUEEN_SIDE, false);
  b.set_castling_right(W_KING_SIDE, false);
  b.set_castling_right(B_QUEEN_SIDE, false);
  b.set_castling_right(B_KING_SIDE, false);
  if (toks.size() < 3) return b;

  bool rights[4];
  uint8 index[4];
  read_castling_field(b, toks[2], rights, index);
  for (int r = W_QUEEN_SIDE; r <= B_KING_SIDE; r++) {
    if (!rights[r]) continue;
    b.castle_index[r] = index[r];
    b.set_castling_right(static_cast<Castling_Right>(r), true);
  }
  b.hash ^= b.castling_keys();

  if (toks.size() < 4) {
    b.set_en_passant(0);
  } else if (coord ep; toks[3][0] != '-' && read_square_field(toks[3], ep)) {
    b.set_en_passant(ep);
  }
  if (EPD) return b;

  if (toks.size() >= 5) b.half_move_clock = read_clock(toks[4]);
  if (toks.size() >= 6) b.full_move_clock = read_clock(toks[5]);
  return b;
}

Board Board::from_fen(const std::string &s, bool EPD, bool chess960) {
  return from_fen(tokenize(s), EPD, chess960);
}

std::string Board::fen_problem(const string_vector &toks, bool EPD, bool chess960) {
  if (toks.empty()) return "no placement field";

  int rank = 7, file = 0;
  int count[2][6] = {{0}};
  for (char ch : toks[0]) {
    if (ch == '/') {
      if (file < 8) return "a rank of fewer than eight squares";
      if (--rank < 0) return "more than eight ranks";
      file = 0;
    } else if (ch >= '1' && ch <= '8') {
      file += ch - '0';
      if (file > 8) return "a rank of more than eight squares";
    } else {
      Kind k = to_kind(ch);
      if (k == NULL_KIND || !std::isalpha(static_cast<unsigned char>(ch)))
        return std::string("unknown placement character '") + ch + "'";
      if (file >= 8) return "a rank of more than eight squares";
      if (k == PAWN && (rank == 0 || rank == 7)) return "a pawn on the first or last rank";
      count[std::isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK][k]++;
      file++;
    }
  }
  if (rank > 0) return "fewer than eight ranks";
  if (file < 8) return "a rank of fewer than eight squares";
  // The fields after the placement: the side to move, castling and en
  // passant are needed; the clocks may be left out.
  if (toks.size() < 2) return "no side to move field";
  if (toks[1] != "w" && toks[1] != "b" && toks[1] != "W" && toks[1] != "B")
    return "a side to move other than w or b: " + toks[1];
  if (toks.size() < 3) return "no castling field";
  bool rights[4];
  uint8 index[4];
  const std::string castling =
      read_castling_field(from_fen(string_vector{toks[0]}, EPD, chess960), toks[2], rights, index);
  if (!castling.empty()) return castling;
  if (toks.size() < 4) return "no en passant field";
  if (!EPD)
    for (size_t i = 4; i < toks.size() && i < 6; i++)
      if (clock_too_large(toks[i])) return "a move clock too large: " + toks[i];

  for (int c = 0; c < 2; c++) {
    const int *n = count[c];
    if (n[KING] != 1) return "not exactly one king a side";
    int pieces = n[PAWN] + n[ROOK] + n[KNIGHT] + n[BISHOP] + n[QUEEN] + n[KING];
    if (pieces > 16) return "more than sixteen pieces a side";
    if (n[PAWN] > 8) return "more than eight pawns a side";
    int promoted = (n[QUEEN] > 1 ? n[QUEEN] - 1 : 0) + (n[ROOK] > 2 ? n[ROOK] - 2 : 0) +
                   (n[KNIGHT] > 2 ? n[KNIGHT] - 2 : 0) + (n[BISHOP] > 2 ? n[BISHOP] - 2 : 0);
    if (promoted > 8 - n[PAWN]) return "more promoted pieces than missing pawns";
  }

  coord ep = 0;
  if (toks.size() >= 4 && toks[3][0] != '-' && !read_square_field(toks[3], ep))
    return "a bad en passant field";

  Board b = from_fen(toks, EPD, chess960);
  Color us = b.to_move(), them = invert(us);
  if (b.in_check(them)) return "the side not to move is in check";

  if (toks.size() >= 4 && toks[3][0] != '-') {
    int ep_rank = us == WHITE ? 5 : 2;
    coord pawn_sq = us == WHITE ? ep - 8 : ep + 8;
    coord behind = us == WHITE ? ep + 8 : ep - 8;
    if (static_cast<int>(ep >> 3) != ep_rank || b.get_kind(pawn_sq) != PAWN ||
        b.get_color(pawn_sq) != them || b.get_kind(ep) != NULL_KIND ||
        b.get_kind(behind) != NULL_KIND)
      return "an impossible en passant square";
  }

  for (int r = W_QUEEN_SIDE; r <= B_KING_SIDE; r++) {
    const Castling &cs = b.castling_entry(static_cast<Castling_Right>(r));
    if (!b.can_castle(cs.right)) continue;
    if (b.get_kind(cs.king_from) != KING || b.get_color(cs.king_from) != cs.color ||
        b.get_kind(cs.rook_from) != ROOK || b.get_color(cs.rook_from) != cs.color)
      return "a castling right without king and rook at home";
  }
  return "";
}

namespace {

char piece_letter(const Board &b, coord s) {
  char ch = to_char(b.get_kind(s));
  return b.get_color(s) == WHITE ? ch : static_cast<char>(std::tolower(ch));
}

// The castling field as the board's own mode reads it back: K, Q, k and q
// for the standard castlings, in Chess960 (X-FEN) for the outermost rooks; a
// rook's file letter otherwise, and always in Shredder-FEN.
std::string castling_field(const Board &b, Fen_Castling style) {
  std::string field;
  for (Color c : {WHITE, BLACK}) {
    for (Castling_Side side : {KING_SIDE, QUEEN_SIDE}) {
      const Castling &cs = b.castling_entry(c, side);
      if (!b.can_castle(cs.right)) continue;
      const int king_file = Board::idx_to_file(cs.king_from);
      const int rook_file = Board::idx_to_file(cs.rook_from);
      char letter;
      if (style == X_FEN &&
          (b.chess960 ? outermost_rook(b, c, king_file, side) == rook_file : cs.standard))
        letter = side == KING_SIDE ? 'K' : 'Q';
      else
        letter = static_cast<char>('A' + rook_file);
      field += c == WHITE ? letter : static_cast<char>(std::tolower(letter));
    }
  }
  return field.empty() ? "-" : field;
}

std::string header(const Board &b, Fen_Castling style = X_FEN) {
  std::ostringstream os;
  os << (b.to_move() == WHITE ? 'w' : 'b') << ' ' << castling_field(b, style);
  // A square kept from a change of the side to move is no target and not shown.
  os << ' ' << (b.en_passant_target() ? b.to_alg_coord(b.flags.en_passant) : std::string("-"));
  os << ' ' << b.half_move_clock << ' ' << b.full_move_clock;
  return os.str();
}

}  // namespace

std::string Board::to_fen() const { return to_fen(X_FEN); }

std::string Board::to_fen(Fen_Castling style) const {
  std::string s;
  for (int r = 7; r >= 0; r--) {
    int empty = 0;
    for (int f = 0; f < 8; f++) {
      coord sq = to_idx(r, f);
      if (get_kind(sq) == NULL_KIND) {
        empty++;
        continue;
      }
      if (empty > 0) s += static_cast<char>('0' + empty);
      empty = 0;
      s += piece_letter(*this, sq);
    }
    if (empty > 0) s += static_cast<char>('0' + empty);
    if (r > 0) s += '/';
  }
  return s + ' ' + header(*this, style);
}

std::string Board::to_ascii() const {
  std::string s = header(*this);
  for (int r = 7; r >= 0; r--) {
    s += '\n';
    for (int f = 0; f < 8; f++) {
      coord sq = to_idx(r, f);
      s += get_kind(sq) == NULL_KIND ? '.' : piece_letter(*this, sq);
      if (f < 7) s += ' ';
    }
  }
  return s;
}

std::string Board::to_alg_coord(coord s) const {
  std::string t;
  t += static_cast<char>('a' + (s & 7));
  t += static_cast<char>('1' + (s >> 3));
  return t;
}

bool parse_square(const std::string &t, size_t at, coord &sq) {
  if (at + 1 >= t.size() || t[at] < 'a' || t[at] > 'h' || t[at + 1] < '1' || t[at + 1] > '8')
    return false;
  sq = static_cast<coord>((t[at] - 'a') + 8 * (t[at + 1] - '1'));
  return true;
}

Move Board::from_calg(const std::string &s) const {
  // Text that names no square gives a move of no piece.
  coord from = 0xFF, to = 0xFF;
  parse_square(s, 0, from);
  parse_square(s, 2, to);
  Kind kind = from < 64 ? get_kind(from) : NULL_KIND;
  Kind capture = to < 64 ? get_kind(to) : NULL_KIND;
  // The king taking its own rook is castling with that rook: always where
  // the castling is not the standard one, and in Chess960 notation also for
  // a standard one (e1h1 for e1g1).
  if (kind == KING && capture == ROOK && get_color(to) == to_move()) {
    for (Castling_Side side : {QUEEN_SIDE, KING_SIDE}) {
      const Castling &cs = castling_entry(to_move(), side);
      if (cs.king_from == from && cs.rook_from == to && can_castle(cs.right) &&
          (chess960 || !cs.standard))
        return Move(from, cs.move_to, to_move(), KING, NULL_KIND, NULL_KIND, false);
    }
  }
  Kind promote = NULL_KIND;
  bool ep = false;
  if (kind == PAWN) {
    if (s.size() > 4) promote = to_kind(s[4]);
    ep = capture == NULL_KIND && (from & 7) != (to & 7);
  }
  return Move(from, to, to_move(), kind, capture, promote, ep);
}

std::string Board::to_calg(const Move &m) const {
  // Chess960 writes castling as the king taking its own rook.
  coord to = m.to;
  if (const Castling *cs = castling(m))
    if (chess960 || !cs->standard) to = cs->rook_from;
  std::string t;
  t += static_cast<char>('a' + (m.from & 7));
  t += static_cast<char>('1' + (m.from >> 3));
  t += static_cast<char>('a' + (to & 7));
  t += static_cast<char>('1' + (to >> 3));
  // Protocols write the promotion piece in lower case: e7e8q.
  if (m.promote != NULL_KIND)
    t += static_cast<char>(std::tolower(static_cast<unsigned char>(to_char(m.get_promote()))));
  return t;
}

std::string Board::to_san(const Move &m) const {
  if (m == NULL_MOVE) return "<null>";
  if (m.kind == NULL_KIND) return "<san?>";
  if (const Castling *cs = castling(m)) return cs->san;

  std::string s;
  if (m.kind != PAWN) s += to_char(m.get_kind());

  bool need_file = false, need_rank = false;
  Move_Vector moves(*this);
  for (int i = 0; i < moves.count; i++) {
    const Move &r = moves.move[i];
    if (r.kind != m.kind || r.to != m.to || r.from == m.from) continue;
    if ((r.from >> 3) == (m.from >> 3)) need_file = true;
    if ((r.from & 7) == (m.from & 7)) need_rank = true;
    if (!need_file) need_file = !need_rank;
  }
  if (need_file || (m.kind == PAWN && m.capture != NULL_KIND))
    s += static_cast<char>('a' + (m.from & 7));
  if (need_rank) s += static_cast<char>('1' + (m.from >> 3));
  if (m.capture != NULL_KIND) s += 'x';
  s += to_alg_coord(m.to);
  if (m.promote != NULL_KIND) {
    s += '=';
    s += to_char(m.get_promote());
  }

  Board c = *this;
  if (!c.apply(m)) {
    s += " <illegal>";
  } else if (c.in_check(c.to_move())) {
    s += c.child_count() > 0 ? "+" : "#";
  }
  return s;
}

Move Board::from_san(const std::string &s) const {
  const Color us = to_move();
  for (Castling_Side side : {QUEEN_SIDE, KING_SIDE}) {
    const Castling &cs = castling_entry(us, side);
    if (s == cs.san) return Move(cs.king_from, cs.move_to, us, KING, NULL_KIND, NULL_KIND, false);
  }
  const std::string failure = "from_san: failed parsing " + s;
  if (s.empty()) throw failure;

  size_t i = 0;
  auto at = [&](size_t j) { return j < s.size() ? s[j] : '\0'; };
  auto is_file = [](char ch) { return ch >= 'a' && ch <= 'h'; };
  auto is_rank = [](char ch) { return ch >= '1' && ch <= '8'; };

  Kind kind = PAWN;
  if (std::isupper(static_cast<unsigned char>(s[0]))) {
    kind = to_kind(s[0]);
    if (kind == NULL_KIND) throw failure;
    i = 1;
    if (i >= s.size()) throw failure;
  }

  bool capture = false;
  int file = -1, rank = -1;
  if (at(i) == 'x') capture = true, i++;
  if (is_file(at(i))) file = at(i++) - 'a';
  if (is_rank(at(i))) rank = at(i++) - '1';
  if (at(i) == 'x') capture = true, i++;

  int from_file = -1, from_rank = -1, to_file = file, to_rank = rank;
  if (is_file(at(i))) {
    from_file = file;
    from_rank = rank;
    to_file = at(i++) - 'a';
    if (is_rank(at(i))) to_rank = at(i++) - '1';
  }

  Kind promote = NULL_KIND;
  if (at(i) == '=') {
    i++;
    if (i >= s.size()) throw failure;
    promote = to_kind(s[i]);
    if (promote == NULL_KIND) throw failure;
    i++;
  }

  if (to_file < 0 || to_rank < 0) throw failure;
  coord target = static_cast<coord>(to_rank * 8 + to_file);

  Move_Vector moves(*this);
  for (int j = 0; j < moves.count; j++) {
    Move m = moves.move[j];
    if (m.kind != kind || m.to != target) continue;
    if (from_file >= 0 && static_cast<int>(m.from & 7) != from_file) continue;
    if (from_rank >= 0 && static_cast<int>(m.from >> 3) != from_rank) continue;
    m.promote = static_cast<int8>(promote);
    if (capture && m.capture == NULL_KIND) throw failure;
    return m;
  }
  throw failure;
}
