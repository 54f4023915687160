// FEN, the board picture, square names, coordinate and SAN move notation.
#include <cctype>
#include <cstring>
#include <sstream>

#include "board.h"

namespace {

// Turns positions and moves into text and back: FEN and EPD fields, the board picture, square
// names, coordinate moves and SAN. from_fen reads leniently and reports nothing, while fen_problem
// judges the text first and then calls from_fen to test the resulting position. Both use the same
// castling and square readers, so they agree on what a field means. to_fen and to_ascii share one
// header routine. SAN is written and, castling apart, read against the move list generated for the
// board, so a text holds only for the position it belongs to.
uint16 read_clock(const std::string &t) {
  if (!all_digits(t)) return 0;
  unsigned long v = 0;
  for (char ch : t) {
    v = v * 10 + static_cast<unsigned long>(ch - '0');
    // Cutting back at each step leaves the number modulo 65536 and keeps v small however long the
    // field is: 70000 becomes 4464.
    if (v > 0xFFFF) v &= 0xFFFF;  // the clocks are 16 bits wide
  }
  return static_cast<uint16>(v);
}

// The most a FEN clock field may count: the board keeps 16 bits of each.
const unsigned long MAX_FEN_CLOCK = 0xFFFF;

// A clock field of digits beyond what the board keeps.
bool clock_too_large(const std::string &t) {
  // A field that is no number does not count as too large; read_clock turns it into 0.
  if (!all_digits(t)) return false;
  unsigned long v = 0;
  for (char ch : t) {
    v = v * 10 + static_cast<unsigned long>(ch - '0');
    // Stopping at the first excess keeps v from overflowing on a long run of digits. 65535 passes,
    // 65536 does not.
    if (v > MAX_FEN_CLOCK) return true;
  }
  return false;
}

// The castling field: "-", or each of K, Q, k, q at most once. Every reading
// of the field goes through here. Sets the rights and returns "", or returns
// what is wrong with the field.
std::string read_castling_field(const std::string &t, bool rights[4]) {
  // Cleared first because callers pass an array they have not set. Rights read before a bad letter
  // stay set, and from_fen, which drops the message, keeps them.
  for (int i = 0; i < 4; i++) rights[i] = false;
  if (t == "-") return "";
  if (t.empty()) return "an empty castling field";
  for (char ch : t) {
    const char *letters = "KQkq";
    const char *at = std::strchr(letters, ch);
    // strchr also finds the terminator of letters, so a zero character would give index 4, past
    // the end of rights.
    if (ch != '\0' && at) {
      const int i = static_cast<int>(at - letters);
      if (rights[i]) return std::string("a castling letter twice: ") + t;
      rights[i] = true;
      continue;
    }
    if ((ch >= 'A' && ch <= 'H') || (ch >= 'a' && ch <= 'h'))
      return "castling rights by rook file (Shredder-FEN or X-FEN, for Chess960) are not "
             "supported: " +
             t;
    return "a bad castling field: " + t;
  }
  return "";
}

// A field that is a square name and nothing else.
bool read_square_field(const std::string &t, coord &sq) {
  // The size test is needed because parse_square ignores whatever follows its two characters.
  return t.size() == 2 && parse_square(t, 0, sq);
}

}  // namespace

// Reads the fields in order and returns the board as it stands once they run out, so a short FEN
// is no error here. Callers that need a verdict ask fen_problem first, as set_board does.
Board Board::from_fen(const string_vector &toks, bool EPD) {
  Board b;
  common_init(b);
  if (toks.empty()) return b;

  int rank = 7, file = 0;
  for (char ch : toks[0]) {
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      Kind k = to_kind(ch);
      // Nothing is ever placed off the board or on an occupied square.
      if (k != NULL_KIND && in_bounds(rank, file) && b.get_kind(rank, file) == NULL_KIND)
        b.set_piece(k, std::isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK, rank, file);
      // An unknown letter still takes up a square, so the pieces after it keep their files.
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
  // All four rights are dropped first: without a castling field none is held, and with one only
  // those it names.
  b.set_castling_right(W_QUEEN_SIDE, false);
  b.set_castling_right(W_KING_SIDE, false);
  b.set_castling_right(B_QUEEN_SIDE, false);
  b.set_castling_right(B_KING_SIDE, false);
  if (toks.size() < 3) return b;

  bool rights[4];
  read_castling_field(toks[2], rights);
  // Same order as the letters KQkq, whose index read_castling_field uses to fill rights.
  const Castling_Right order[4] = {W_KING_SIDE, W_QUEEN_SIDE, B_KING_SIDE, B_QUEEN_SIDE};
  for (int i = 0; i < 4; i++)
    if (rights[i]) b.set_castling_right(order[i], true);

  // 0 stands for no en passant square. It is also the index of a1, which can never be a target.
  if (toks.size() < 4) {
    b.set_en_passant(0);
  } else if (coord ep; toks[3][0] != '-' && read_square_field(toks[3], ep)) {
    b.set_en_passant(ep);
  }
  // In EPD the fields after the fourth are operations, not clocks.
  if (EPD) return b;

  if (toks.size() >= 5) b.half_move_clock = read_clock(toks[4]);
  if (toks.size() >= 6) b.full_move_clock = read_clock(toks[5]);
  return b;
}

Board Board::from_fen(const std::string &s, bool EPD) { return from_fen(tokenize(s), EPD); }

// Returns the first problem found, or an empty string for a good position. The order matters: the
// text and the piece counts are settled before the board is built, so the check test below can
// count on one king a side.
std::string Board::fen_problem(const string_vector &toks, bool EPD) {
  if (toks.empty()) return "no placement field";

  int rank = 7, file = 0;
  int count[2][6] = {{0}};
  for (char ch : toks[0]) {
    if (ch == '/') {
      // A rank beyond eight was refused as it grew, so one that passes here has exactly eight
      // squares.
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
  const std::string castling = read_castling_field(toks[2], rights);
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
    // Pieces beyond the starting set must have come from pawns. Three queens and three rooks make
    // 2 + 1 = 3 promoted pieces, which needs at least three missing pawns, so six pawns are
    // refused and five pass.
    int promoted = (n[QUEEN] > 1 ? n[QUEEN] - 1 : 0) + (n[ROOK] > 2 ? n[ROOK] - 2 : 0) +
                   (n[KNIGHT] > 2 ? n[KNIGHT] - 2 : 0) + (n[BISHOP] > 2 ? n[BISHOP] - 2 : 0);
    if (promoted > 8 - n[PAWN]) return "more promoted pieces than missing pawns";
  }

  coord ep = 0;
  if (toks.size() >= 4 && toks[3][0] != '-' && !read_square_field(toks[3], ep))
    return "a bad en passant field";

  Board b = from_fen(toks, EPD);
  Color us = b.to_move(), them = invert(us);
  // The side to move could capture the king at once, which no legal last move allows.
  if (b.in_check(them)) return "the side not to move is in check";

  if (toks.size() >= 4 && toks[3][0] != '-') {
    // The last move must have been a double step over ep. With White to move and e6 (44), the
    // black pawn stands on e5 (36), and both e6 and its starting square e7 (52) are empty.
    int ep_rank = us == WHITE ? 5 : 2;
    coord pawn_sq = us == WHITE ? ep - 8 : ep + 8;
    coord behind = us == WHITE ? ep + 8 : ep - 8;
    // The rank is tested first: on the right rank ep - 8 and ep + 8 are on the board, so the
    // lookups after it stay within it.
    if (static_cast<int>(ep >> 3) != ep_rank || b.get_kind(pawn_sq) != PAWN ||
        b.get_color(pawn_sq) != them || b.get_kind(ep) != NULL_KIND ||
        b.get_kind(behind) != NULL_KIND)
      return "an impossible en passant square";
  }

  for (const auto &side : CASTLINGS) {
    for (const Castling &cs : side) {
      // Only rights that are held are tested; a king and rook at home without the right are fine.
      if (!b.can_castle(cs.right)) continue;
      if (b.get_kind(cs.king_from) != KING || b.get_color(cs.king_from) != cs.color ||
          b.get_kind(cs.rook_from) != ROOK || b.get_color(cs.rook_from) != cs.color)
        return "a castling right without king and rook at home";
    }
  }
  return "";
}

namespace {

char piece_letter(const Board &b, coord s) {
  char ch = to_char(b.get_kind(s));
  return b.get_color(s) == WHITE ? ch : static_cast<char>(std::tolower(ch));
}

std::string header(const Board &b) {
  std::ostringstream os;
  os << (b.to_move() == WHITE ? 'w' : 'b') << ' ';
  if (b.flags.w_can_k_castle || b.flags.w_can_q_castle || b.flags.b_can_k_castle ||
      b.flags.b_can_q_castle) {
    if (b.flags.w_can_k_castle) os << 'K';
    if (b.flags.w_can_q_castle) os << 'Q';
    if (b.flags.b_can_k_castle) os << 'k';
    if (b.flags.b_can_q_castle) os << 'q';
  } else {
    os << '-';
  }
  // A square kept from a change of the side to move is no target and not shown.
  os << ' ' << (b.en_passant_target() ? b.to_alg_coord(b.flags.en_passant) : std::string("-"));
  os << ' ' << b.half_move_clock << ' ' << b.full_move_clock;
  return os.str();
}

}  // namespace

std::string Board::to_fen() const {
  std::string s;
  for (int r = 7; r >= 0; r--) {
    int empty = 0;
    for (int f = 0; f < 8; f++) {
      coord sq = to_idx(r, f);
      if (get_kind(sq) == NULL_KIND) {
        empty++;
        continue;
      }
      // A run of empty squares is written when a piece or the end of the rank closes it, and a run
      // of zero is left out.
      if (empty > 0) s += static_cast<char>('0' + empty);
      empty = 0;
      s += piece_letter(*this, sq);
    }
    if (empty > 0) s += static_cast<char>('0' + empty);
    if (r > 0) s += '/';
  }
  return s + ' ' + header(*this);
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

// Squares count from a1 = 0 along the ranks: e4 is 4 + 8 * 3 = 28. On failure sq keeps its old
// value, which from_calg relies on.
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
  Kind promote = NULL_KIND;
  bool ep = false;
  if (kind == PAWN) {
    if (s.size() > 4) promote = to_kind(s[4]);
    // A pawn changing file onto an empty square is marked en passant without a look at the board's
    // en passant square; apply_unchecked_move makes that comparison itself.
    ep = capture == NULL_KIND && (from & 7) != (to & 7);
  }
  return Move(from, to, to_move(), kind, capture, promote, ep);
}

std::string Board::to_calg(const Move &m) const {
  std::string t;
  t += static_cast<char>('a' + (m.from & 7));
  t += static_cast<char>('1' + (m.from >> 3));
  t += static_cast<char>('a' + (m.to & 7));
  t += static_cast<char>('1' + (m.to >> 3));
  // Protocols write the promotion piece in lower case: e7e8q.
  if (m.promote != NULL_KIND)
    t += static_cast<char>(std::tolower(static_cast<unsigned char>(to_char(m.get_promote()))));
  return t;
}

std::string Board::to_san(const Move &m) const {
  if (m == NULL_MOVE) return "<null>";
  if (m.kind == NULL_KIND) return "<san?>";
  if (const Castling *cs = m.castling()) return cs->san;

  std::string s;
  if (m.kind != PAWN) s += to_char(m.get_kind());

  bool need_file = false, need_rank = false;
  Move_Vector moves(*this);
  for (int i = 0; i < moves.count; i++) {
    const Move &r = moves.move[i];
    // Moves from the same square are the move itself or its other promotions, and need no telling
    // apart.
    if (r.kind != m.kind || r.to != m.to || r.from == m.from) continue;
    if ((r.from >> 3) == (m.from >> 3)) need_file = true;
    if ((r.from & 7) == (m.from & 7)) need_rank = true;
    // A rival sharing neither rank nor file is told apart by file, unless the rank is already
    // given. Knights on b1 and f3 give Nbd2; rooks on a1 and a5 give R1a3.
    if (!need_file) need_file = !need_rank;
  }
  // A pawn capture names its file even without a rival, as in exd5.
  if (need_file || (m.kind == PAWN && m.capture != NULL_KIND))
    s += static_cast<char>('a' + (m.from & 7));
  if (need_rank) s += static_cast<char>('1' + (m.from >> 3));
  if (m.capture != NULL_KIND) s += 'x';
  s += to_alg_coord(m.to);
  if (m.promote != NULL_KIND) {
    s += '=';
    s += to_char(m.get_promote());
  }

  // Tried on a copy, since the suffix depends on the position after the move: check with replies
  // left is "+", without any "#".
  Board c = *this;
  if (!c.apply(m)) {
    s += " <illegal>";
  } else if (c.in_check(c.to_move())) {
    s += c.child_count() > 0 ? "+" : "#";
  }
  return s;
}

// Failure is thrown as a std::string, so a handler must catch that type. Text left over after the
// move, such as "+" or "#", is ignored.
Move Board::from_san(const std::string &s) const {
  const Color us = to_move();
  for (const Castling &cs : CASTLINGS[us])
    if (s == cs.san) return Move(cs.king_from, cs.king_to, us, KING, NULL_KIND, NULL_KIND, false);
  const std::string failure = "from_san: failed parsing " + s;
  if (s.empty()) throw failure;

  size_t i = 0;
  // Reading past the end gives a zero character, which matches no test below, so the steps need no
  // length checks of their own.
  auto at = [&](size_t j) { return j < s.size() ? s[j] : '\0'; };
  auto is_file = [](char ch) { return ch >= 'a' && ch <= 'h'; };
  auto is_rank = [](char ch) { return ch >= '1' && ch <= '8'; };

  // Only a capital names a piece, so a leading b is the file and B the bishop.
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

  // The first file and rank are the target unless another file follows; then they describe the
  // origin. "e4" has only a target, while "Nbd2" gives origin file b and target d2, and "R1a3"
  // origin rank 1 and target a3.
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
    // The promotion piece comes from the text, not from the generated move that matched.
    m.promote = static_cast<int8>(promote);
    // An "x" demands a capture, but a capture written without it is still accepted.
    if (capture && m.capture == NULL_KIND) throw failure;
    return m;
  }
  throw failure;
}
