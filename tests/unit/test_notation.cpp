// FEN in and out with its checks, coordinate notation and SAN both ways.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "chess/board.h"

namespace {

// Checks Board's text conversions in both directions: FEN, coordinate moves and SAN. Most tests
// walk a table of rows, build a fresh Board for each row from its FEN through fen(), and compare
// the text or move that comes back with the expected column. The SAN output tests go from
// coordinate text through generated() to to_san, while the SAN input tests go from from_san back
// to coordinate text. The FEN tests compare a parsed board with its own output, and ask
// fen_problem for the reason a text is refused, where an empty string means accepted. The position
// strings are the only data shared between tests, so the order of the tests does not matter.
Board fen(const std::string &text) { return Board::from_fen(text, false); }

// from_san reports failure by throwing a std::string, so only that type is caught here; another
// exception type would escape and fail the test. "no error" cannot match the message the callers
// expect, so a text that parses by mistake shows up as a mismatch.
std::string from_san_error(const Board &b, const std::string &san) {
  try {
    b.from_san(san);
  } catch (const std::string &e) {
    return e;
  }
  return "no error";
}

const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char *CASTLES = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
// The rooks on a1, a5 and h3 can all reach a3, two of them along the same file.
const char *THREE_ROOKS = "4k3/8/8/R7/8/7R/8/R3K3 w - - 0 1";
const char *PROMOTION = "8/4P3/8/8/8/k7/8/4K3 w - - 0 1";
// The d7 pawn can promote straight ahead on d8 or by taking the bishop on e8.
const char *CAPTURE_PROMOTION = "4b3/3P4/8/8/8/k7/8/4K3 w - - 0 1";

// The move as the generator lists it when it is one, else as read.
Move generated(const Board &b, const std::string &calg) {
  // from_calg also yields a Move for text that is no playable move, such as e4e5 in the start
  // position, where e4 is empty. No listed move equals it, so it falls through the loop and still
  // reaches to_san.
  Move m = b.from_calg(calg);
  Move_Vector mv(b);
  for (int i = 0; i < mv.count; i++)
    if (mv[static_cast<uint8>(i)] == m) return mv[static_cast<uint8>(i)];
  return m;
}

}  // namespace

// ------------------------------------------------------------------- SAN out

TEST(ToSan, StartPositionInGenerationOrder) {
  Board b = Board::startpos();
  Move_Vector mv(b);
  std::string all;
  // The exact comparison pins the generator's order as well as the SAN: pawns from file a to h
  // with the single step first, then the knights. Reordering generation breaks this test even when
  // each SAN is right. The space after each move explains the one that ends the expected text.
  for (int i = 0; i < mv.count; i++) all += b.to_san(mv[static_cast<uint8>(i)]) + " ";
  EXPECT_EQ("a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4 Na3 Nc3 Nf3 Nh3 ", all);
}

TEST(ToSan, Table) {
  struct Case {
    const char *fen;
    const char *move;
    const char *san;
  };
  // For a1a3 with three rooks, the file tells a1 from h3, but a5 stands on that same file and adds
  // the rank, hence Ra1a3. For a5 the rank alone separates it from both others, hence R5a3. In the
  // pinned case the e2 knight is held by the rook on e7 and could not legally go to c3, yet b1c3
  // is still written Nbc3.
  const Case cases[] = {
      // Disambiguation by file, by rank, and by both: with three rooks the
      // a1 rook meets its rivals in the order h3, a5.
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
      {THREE_ROOKS, "a1a3", "Ra1a3"},
      {THREE_ROOKS, "a5a3", "R5a3"},
      {THREE_ROOKS, "h3a3", "Rha3"},
      // A pinned rival still counts.
      {"4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1", "b1c3", "Nbc3"},
      // Captures; a pawn capture always names its file.
      {"4k3/8/8/8/8/5p2/8/4K1N1 w - - 0 1", "g1f3", "Nxf3"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      // Promotions: the other promotion choices are not rivals.
      {PROMOTION, "e7e8q", "e8=Q"},
      {CAPTURE_PROMOTION, "d7e8n", "dxe8=N"},
      {CAPTURE_PROMOTION, "d7d8r", "d8=R"},
      // Castling is written alone, even when it gives check or is illegal.
      {CASTLES, "e1g1", "O-O"},
      {CASTLES, "e1c1", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},
      {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", "O-O"},
      // Check, mate, illegal.
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8+"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8#"},
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", "Qxd5"},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", "Nc3 <illegal>"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", "Ke2 <illegal>"},
      // Kind-less and null moves.
      {START, "e4e5", "<san?>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    Board b = fen(c.fen);
    EXPECT_EQ(c.san, b.to_san(generated(b, c.move)));
  }
  EXPECT_EQ("<null>", Board::startpos().to_san(NULL_MOVE));
}

// -------------------------------------------------------------------- SAN in

TEST(FromSan, Accepted) {
  struct Case {
    const char *fen;
    const char *san;
    const char *move;  // coordinate text of the result
  };
  // Trailing marks are not verified: Nf3+ is read although the move gives no check. In the Nd7 row
  // the knights stand on f6, square 45, and b8, square 57, so f6 is taken. The first castling row
  // has neither a right nor a rook on h1 and still gives e1g1.
  const Case cases[] = {
      {START, "e4", "e2e4"},
      {START, "Nf3", "g1f3"},
      {START, "Nf3+", "g1f3"},
      {START, "Nf3!", "g1f3"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
      {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", "Nbd7", "b8d7"},
      // Without disambiguation the knight on the lower-numbered square is taken.
      {"1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1", "Nd7", "f6d7"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R1a3", "a1a3"},
      {THREE_ROOKS, "Ra1a3", "a1a3"},
      {THREE_ROOKS, "Rha3", "h3a3"},
      {"4k3/8/8/8/7q/8/8/4RK2 b - - 0 1", "Qh4xe1", "h4e1"},
      {PROMOTION, "e8=Q", "e7e8q"},
      {PROMOTION, "e8=q", "e7e8q"},
      {CAPTURE_PROMOTION, "dxe8=N", "d7e8n"},
      // A capture written without x is accepted.
      {"4k3/8/8/8/8/5p2/8/4K1N1 w - - 0 1", "Nf3", "g1f3"},
      // Castling ignores the rights.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "O-O", "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.san);
    Board b = fen(c.fen);
    Move m = b.from_san(c.san);
    EXPECT_EQ(c.move, b.to_calg(m));
    // Coordinate text shows neither the piece nor its colour, so both are compared with the board:
    // the kind with the piece on the from square, the colour with the side to move.
    EXPECT_EQ(b.get_kind(m.from), m.get_kind());
    EXPECT_EQ(b.to_move(), m.get_color());
  }
  Board b = fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  EXPECT_EQ(KING, b.from_san("O-O-O").get_kind());
  // The text e5d6 looks the same for an ordinary capture, so the en passant flag needs a check of
  // its own.
  EXPECT_TRUE(fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1").from_san("exd6").is_en_passant());
}

TEST(FromSan, Failures) {
  struct Case {
    const char *fen;
    const char *san;
  };
  // Several rows mark the edge of what the Accepted table allows. Nxf3 fails because f3 is empty,
  // although a capture written without x is read. O-O+ fails although Nf3+ passes, and castling
  // spelled with zeros is refused. exd3 fails because the e2 pawn has nothing to take on d3.
  const Case cases[] = {
      {START, ""},
      {START, "N"},
      {START, "K"},
      {START, "Xe4"},
      {START, "N2"},
      {START, "Nd5"},
      {START, "Nxf3"},
      {START, "e5"},
      {START, "e9"},
      {START, "O-O+"},
      {START, "0-0"},
      {START, "exd3"},
      {PROMOTION, "e8="},
      {PROMOTION, "e8=X"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " [" + c.san + "]");
    // The message repeats the input unchanged, so for the empty text it ends in the space after
    // "parsing".
    EXPECT_EQ(std::string("from_san: failed parsing ") + c.san, from_san_error(fen(c.fen), c.san));
  }
}

// ---------------------------------------------------------- coordinate text

TEST(CoordinateNotation, SquareNames) {
  struct Case {
    const char *text;
    size_t at;
    bool read;
    coord square;
  };
  // The square column is not used in rows that must fail; those expect the output to be left
  // alone.
  const Case cases[] = {
      {"a1", 0, true, A1},
      {"h8", 0, true, H8},
      {"e2e4", 2, true, E4},
      {"e2e4", 1, false, 0},  // "2e"
      {"e2e4", 3, false, 0},  // one character left
      {"e2e4", 9, false, 0},  // past the end
      {"i1", 0, false, 0},
      {"a9", 0, false, 0},
      {"a0", 0, false, 0},
      {"E4", 0, false, 0},
      {"", 0, false, 0},
  };
  for (const Case &c : cases) {
    // 99 lies outside the board's 0 to 63, so a failed read that wrote to sq would show. Starting
    // from 0 would not do, since that is a1.
    coord sq = 99;
    EXPECT_EQ(parse_square(c.text, c.at, sq), c.read) << c.text << " at " << c.at;
    EXPECT_EQ(sq, c.read ? c.square : 99u) << c.text << " at " << c.at;
  }
}

TEST(CoordinateNotation, FromAndTo) {
  Board start = Board::startpos();
  Move e4 = start.from_calg("e2e4");
  // Squares count from a1 = 0 along the ranks: e2 is 4 + 8 * 1 = 12 and e4 is 4 + 8 * 3 = 28.
  EXPECT_EQ(12, e4.from);
  EXPECT_EQ(28, e4.to);
  EXPECT_EQ(PAWN, e4.get_kind());
  EXPECT_EQ(NULL_KIND, e4.get_capture());
  EXPECT_EQ(NULL_KIND, e4.get_promote());
  EXPECT_FALSE(e4.is_en_passant());
  EXPECT_EQ("e2e4", start.to_calg(e4));

  // A promotion letter after a non-pawn move is ignored.
  Move nf3 = start.from_calg("g1f3q");
  EXPECT_EQ(NULL_KIND, nf3.get_promote());
  EXPECT_EQ("g1f3", start.to_calg(nf3));

  Board p = fen(PROMOTION);
  // The promotion letter is read in either case, but to_calg writes it in lower case.
  EXPECT_EQ(p.from_calg("e7e8q"), p.from_calg("e7e8Q"));
  EXPECT_EQ(QUEEN, p.from_calg("e7e8q").get_promote());
  EXPECT_EQ("e7e8q", p.to_calg(p.from_calg("e7e8Q")));
  EXPECT_EQ(BISHOP, fen(CAPTURE_PROMOTION).from_calg("d7e8").get_capture());

  // A pawn's diagonal step onto an empty square is en passant.
  Board ep = fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  Move exd6 = ep.from_calg("e5d6");
  EXPECT_TRUE(exd6.is_en_passant());
  // The capture field stays empty for en passant, so code that looks for captures through
  // get_capture alone misses this one and must ask is_en_passant too.
  EXPECT_EQ(NULL_KIND, exd6.get_capture());

  Board castles = fen(CASTLES);
  const Castling *cs = castles.castling(castles.from_calg("e1g1"));
  // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->right, W_KING_SIDE);
  EXPECT_EQ("e1g1", castles.to_calg(castles.from_calg("e1g1")));
}

// ----------------------------------------------------------------------- FEN

TEST(Fen, RoundTripOfTheSuitePositions) {
  std::ifstream in(std::string(BRELMOR_DATA_DIR) + "/perft.epd");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    const string_vector toks = tokenize(line);
    if (toks.size() < 4) continue;
    // Only the first four fields of a suite line are used, and fixed clocks are added to make a
    // full FEN. The comparison is by text, so the suite must write its castling letters in the
    // order to_fen uses.
    const std::string text = toks[0] + " " + toks[1] + " " + toks[2] + " " + toks[3] + " 0 1";
    EXPECT_EQ(text, fen(text).to_fen());
    n++;
  }
  // If the file cannot be opened the loop runs zero times; without this check the test would then
  // pass having compared nothing.
  EXPECT_GT(n, 0);
  EXPECT_EQ(Board::INITIAL_POSITIONS, Board::startpos().to_fen());
}

TEST(Fen, CastlingSubsetsAndEnPassant) {
  // Each bit of the mask stands for one right, so the loop covers all 16 subsets: mask 9 gives
  // "Kq" and mask 0 gives "-". The clocks 7 and 23 differ from the usual 0 and 1, so a parser that
  // dropped them would be caught.
  for (int mask = 0; mask < 16; mask++) {
    std::string rights;
    if (mask & 1) rights += 'K';
    if (mask & 2) rights += 'Q';
    if (mask & 4) rights += 'k';
    if (mask & 8) rights += 'q';
    if (rights.empty()) rights = "-";
    const std::string text = "r3k2r/8/8/8/8/8/8/R3K2R b " + rights + " - 7 23";
    Board b = fen(text);
    EXPECT_EQ(text, b.to_fen());
    // The stored hash must equal one computed afresh from the position, whichever rights are set.
    EXPECT_EQ(b.gen_hash(), b.hash);
  }
  // Castling letters may come in any order; the output order is fixed.
  EXPECT_EQ(fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1").to_fen(),
            fen("r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1").to_fen());

  struct Case {
    const char *text;
    coord square;
  };
  // In the first row no black pawn can take on e3, yet the square is kept and written out again.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", E3},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", D6},
  };
  for (const Case &c : cases) {
    Board b = fen(c.text);
    EXPECT_EQ(c.square, b.flags.en_passant);
    EXPECT_EQ(c.text, b.to_fen());
    EXPECT_EQ(b.gen_hash(), b.hash);
    EXPECT_EQ("", Board::fen_problem(tokenize(c.text), false));
  }
}

TEST(FenProblem, Refused) {
  struct Case {
    const char *text;
    const char *problem;  // part of the description
  };
  // Many rows sit one step from a valid text. The clock 65536 is refused where 65535 is accepted
  // below, and two queens beside eight pawns are refused where seven pawns are accepted. The en
  // passant rows each spoil one condition for d6: White to move, a black pawn on d5, and both d6
  // and d7 empty.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2X w - - 0 1", "unknown placement character"},
      {"4k3/8/8/8/8/8/8/4K2* w - - 0 1", "unknown placement character"},
      {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", "more than eight squares"},
      {"4k3/8/8/8/8/8/8/4K3p w - - 0 1", "more than eight squares"},
      {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", "more than eight ranks"},
      // Once padded, read as black, dropped or wrapped round without a word.
      {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "fewer than eight squares"},
      {"4k3/7/8/8/8/8/8/4K3 w - - 0 1", "fewer than eight squares"},
      {"4k3/8/8/8/8/8/4K3 w - - 0 1", "fewer than eight ranks"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "side to move other than w or b"},
      {"4k3/8/8/8/8/8/8/4K3 white - - 0 1", "side to move other than w or b"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAhH - 0 1", "castling letter twice"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w K1 - 0 1", "bad castling field"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1", "castling letter twice"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kx - 0 1", "bad castling field"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999 1", "move clock too large"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 65536", "move clock too large"},
      {"4k3/8/8/8/8/8/8/4K3", "no side to move field"},
      {"4k3/8/8/8/8/8/8/4K3 w", "no castling field"},
      {"4k3/8/8/8/8/8/8/4K3 w -", "no en passant field"},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "king"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "king"},
      {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or last rank"},
      {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", "pawn on the first or last rank"},
      {"rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "sixteen pieces"},
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "eight pawns"},
      {"4k3/8/8/8/8/8/PPPPPPPP/3QKQ2 w - - 0 1", "promoted"},
      {"4k3/pppppppp/8/8/8/8/8/1nn1K1n1 b - - 0 1", "promoted"},
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "not to move is in check"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - z9 0 1", "en passant"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", "en passant"},    // wrong rank for White
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", "en passant"},     // no pawn on d5
      {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", "en passant"},    // own pawn on d5
      {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", "en passant"},  // d7 not empty
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", "en passant"},  // d6 not empty
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 1", "en passant"},    // wrong rank for Black
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "castling right"},
      {"r3k2r/8/8/8/8/8/8/R2K3R w Q - 0 1", "castling right"},
      {"4k2r/8/8/8/8/8/8/4K3 w q - 0 1", "castling right"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", ""},  // accepted: the control case
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem = Board::fen_problem(tokenize(c.text), false);
    // An empty expectation needs an exact comparison, because find("") succeeds in any string and
    // the control row would pass even if it were refused.
    if (*c.problem == '\0') {
      EXPECT_EQ("", problem);
    } else {
      EXPECT_NE(std::string::npos, problem.find(c.problem)) << problem;
    }
  }
  // With no fields at all the result must still be a description, not a read of a missing first
  // field.
  EXPECT_NE("", Board::fen_problem(string_vector(), false));
}

TEST(FenProblem, Accepted) {
  const char *cases[] = {
      START,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1",         // the side to move may be in check
      "4k3/8/8/8/8/8/PPPPPPP1/3QKQ2 w - - 0 1",  // one promoted queen, one pawn missing
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
      "4k3/8/8/8/8/8/8/4K3 w - -",              // four fields
      "4k3/8/8/8/8/8/8/4K3 w - - x y",          // non-numeric clocks read as 0
      "4k3/8/8/8/8/8/8/4K3 w - - 65535 65535",  // the most the clocks hold
      // Castling rights by rook file (Shredder-FEN), in any order.
      "r3k2r/8/8/8/8/8/8/R3K2R w AHah - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1",
      "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1",
  };
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ("", Board::fen_problem(tokenize(c), false));
  }
  // Unreadable clocks both become 0, the move number included, so the text comes back ending in "0
  // 0" rather than "0 1".
  EXPECT_EQ("4k3/8/8/8/8/8/8/4K3 w - - 0 0", fen("4k3/8/8/8/8/8/8/4K3 w - - x y").to_fen());
}
