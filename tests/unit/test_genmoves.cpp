// Attack detection, move generation, making moves, legal-move counting and perft.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board.h"

namespace {

Board fen(const std::string &text) { return Board::from_fen(text, false); }

std::vector<std::string> calgs(const Board &b, const Move_Vector &mv) {
  std::vector<std::string> out;
  for (int i = 0; i < mv.count; i++) out.push_back(b.to_calg(mv.move[i]));
  return out;
}

std::vector<std::string> split(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bitboard squares(std::initializer_list<coord> list) {
  bitboard b = 0;
  for (coord s : list) b |= 1ULL << s;
  return b;
}

// The counts by definition: make every generated move on a copy.
uint64 reference_perft(const Board &b, int d) {
  if (d == 0) return 1;
  Move_Vector moves(b);
  uint64 n = 0;
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) n += reference_perft(c, d - 1);
  }
  return n;
}

const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

}  // namespace

// ---------------------------------------------------------------- attacks

TEST(Attacks, StartPosition) {
  Board b = Board::startpos();
  EXPECT_EQ(0xFFULL << 16, b.attack_set(WHITE));
  EXPECT_EQ(0xFFULL << 40, b.attack_set(BLACK));
  EXPECT_FALSE(b.in_check(WHITE));
  EXPECT_FALSE(b.in_check(BLACK));
  // A defended own piece counts as attacked; attack_set leaves own pieces out.
  EXPECT_TRUE(b.is_attacked(D2, WHITE));
  EXPECT_FALSE(b.attack_set(WHITE) & (1ULL << D2));
}

TEST(Attacks, PawnAttacksByColour) {
  // Every square a pawn can stand on, from its coordinates: one rank forward,
  // one file toward a (west) or h (east), nothing past the edge files.
  for (Color c : {WHITE, BLACK}) {
    const int forward = c == WHITE ? 1 : -1;
    for (int sq = 8; sq < 56; sq++) {
      SCOPED_TRACE(testing::Message() << "colour " << c << " square " << sq);
      const int f = sq & 7, r = (sq >> 3) + forward;
      const bitboard west = f > 0 ? 1ULL << (r * 8 + f - 1) : 0;
      const bitboard east = f < 7 ? 1ULL << (r * 8 + f + 1) : 0;
      const bitboard pawn = 1ULL << sq;
      EXPECT_EQ(west, pawn_attacks_west(pawn, c));
      EXPECT_EQ(east, pawn_attacks_east(pawn, c));
      EXPECT_EQ(west | east, pawn_attacks(pawn, c));
      EXPECT_EQ(1ULL << (r * 8 + f), pawn_forward_rank(pawn, c));
      EXPECT_EQ(pawn, pawn_backward_rank(1ULL << (r * 8 + f), c));
      // Read backwards: the pawns of c attacking a square stand on the
      // squares a pawn of the other colour would attack from it.
      for (bitboard t = pawn_attacks(pawn, c); t; t = clear_lsb(t))
        EXPECT_TRUE(pawn_attacks(lsb(t), invert(c)) & pawn);
    }
  }
  // A set attacks the union of its pawns' squares; the board's sets likewise.
  const Board b = fen("4k3/p6p/8/3p4/2P1P3/8/P6P/4K3 w - - 0 1");
  EXPECT_EQ(squares({B3, G3, B5, D5, F5}), pawn_attacks(b.get_pawns(WHITE), WHITE));
  EXPECT_EQ(squares({B6, G6, C4, E4}), b.get_pawn_attacks(BLACK));
}

TEST(Attacks, KinglessColourIsNotInCheck) {
  Board b = fen("8/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_FALSE(b.in_check(BLACK));
  EXPECT_EQ(reference_perft(b, 2), b.perft(2));
}

TEST(Attacks, LeastValuableAttacker) {
  struct Case {
    const char *fen;  // the side to move attacks
    coord target;
    Kind kind;  // NULL_KIND for none
    coord from;
  };
  const Case cases[] = {
      // Of two pawns White's on the file toward h, Black's toward a.
      {"4k3/8/8/3r4/2P1P3/8/8/4K3 w - - 0 1", D5, PAWN, E4},
      {"4k3/8/8/2p1p3/3R4/8/8/4K3 b - - 0 1", D4, PAWN, C5},
      {"4k3/8/8/3r4/4P3/2N5/8/4K3 w - - 0 1", D5, PAWN, E4},
      {"4k3/8/8/3r4/8/2N5/8/3QK3 w - - 0 1", D5, KNIGHT, C3},
      {"4k3/8/8/3r4/8/1B6/8/3RK3 w - - 0 1", D5, BISHOP, B3},
      {"4k3/8/8/8/8/8/3r4/3QK3 w - - 0 1", D2, QUEEN, D1},
      // Within a kind the lowest square; an empty target is attacked all the same.
      {"4k3/8/8/8/8/2N1N3/8/4K3 w - - 0 1", D5, KNIGHT, C3},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", D5, NULL_KIND, 0},
      // An a-file pawn attacks b only, an h-file pawn g only: no wrap.
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", A4, NULL_KIND, 0},
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", H3, NULL_KIND, 0},
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", G3, PAWN, H2},
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", B3, PAWN, A2},
      {"4k3/p6p/8/8/8/8/8/4K3 b - - 0 1", H5, NULL_KIND, 0},
      {"4k3/p6p/8/8/8/8/8/4K3 b - - 0 1", B6, PAWN, A7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fen);
    const Board b = fen(c.fen);
    coord from = 64;
    EXPECT_EQ(c.kind, Piece_Sets(b).least_valuable_attacker(b.to_move(), c.target, from));
    if (c.kind != NULL_KIND) {
      EXPECT_EQ(c.from, from);
    }
  }

  // The sets, not the board, decide: a rook lifted off its file lets the one
  // behind it through, and a piece placed on the line blocks it again.
  Piece_Sets x(fen("4k3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1"));
  coord from = 64;
  EXPECT_EQ(ROOK, x.least_valuable_attacker(WHITE, D5, from));
  EXPECT_EQ(D2, from);
  x.remove(D2, WHITE, ROOK);
  EXPECT_EQ(ROOK, x.least_valuable_attacker(WHITE, D5, from));
  EXPECT_EQ(D1, from);
  x.place(D3, BLACK, PAWN);
  EXPECT_EQ(NULL_KIND, x.least_valuable_attacker(WHITE, D5, from));
  EXPECT_EQ(ROOK, x.least_valuable_attacker(WHITE, D2, from));
  EXPECT_EQ(D1, from);
  EXPECT_EQ(PAWN, x.least_valuable_attacker(BLACK, E2, from));
  EXPECT_EQ(D3, from);
}

// ------------------------------------------------------------- generation

TEST(GenMoves, StartPositionOrderAndCounts) {
  Board b = Board::startpos();
  Move_Vector mv(b);
  EXPECT_EQ(split("a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 "
                  "h2h3 h2h4 b1a3 b1c3 g1f3 g1h3"),
            calgs(b, mv));
  Move_Vector caps;
  b.gen_captures(caps);
  EXPECT_EQ(0, caps.count);
  EXPECT_EQ(20, b.child_count());
  const uint64 expected[] = {1, 20, 400, 8902};
  for (int d = 0; d < 4; d++) EXPECT_EQ(expected[d], b.perft(d)) << "depth " << d;
}

TEST(GenMoves, PromotionOrder) {
  // b7 pawn: capture the a8 rook, push to b8, capture the c8 knight; each
  // with the promotions rook, knight, bishop, queen.
  Board b = fen("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  const std::vector<std::string> pawn_moves =
      split("b7a8r b7a8n b7a8b b7a8q b7b8r b7b8n b7b8b b7b8q b7c8r b7c8n b7c8b b7c8q");
  const Kind captured[] = {ROOK, NULL_KIND, KNIGHT};
  Move_Vector mv(b);
  ASSERT_GE(mv.count, 12);
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(pawn_moves[i], b.to_calg(mv[i]));
    EXPECT_EQ(captured[i / 4], mv[i].get_capture());
    EXPECT_FALSE(mv[i].is_en_passant());
  }
  Move_Vector caps;
  b.gen_captures(caps);
  std::vector<std::string> capturing(pawn_moves.begin(), pawn_moves.begin() + 4);
  capturing.insert(capturing.end(), pawn_moves.begin() + 8, pawn_moves.end());
  EXPECT_EQ(capturing, calgs(b, caps));
}

TEST(GenMoves, EnPassant) {
  for (const char *f : {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1"}) {
    SCOPED_TRACE(f);
    Board b = fen(f);
    const std::string ep_move = b.to_move() == WHITE ? "e5d6" : "e4d3";
    Move_Vector all(b), caps;
    b.gen_captures(caps);
    for (const Move_Vector *mv : {&all, &caps}) {
      std::vector<std::string> t = calgs(b, *mv);
      auto it = std::find(t.begin(), t.end(), ep_move);
      ASSERT_NE(t.end(), it);
      Move m = (*mv)[static_cast<uint8>(it - t.begin())];
      EXPECT_TRUE(m.is_en_passant());
      EXPECT_EQ(PAWN, m.get_capture());
    }
  }
  // Without the en passant square the pawn has no diagonal move.
  Board b = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  Move_Vector mv(b);
  std::vector<std::string> t = calgs(b, mv);
  EXPECT_EQ(t.end(), std::find(t.begin(), t.end(), "e5d6"));
}

TEST(GenMoves, BlockedPushes) {
  struct Case {
    const char *fen;
    const char *pawn_moves;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", ""},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e3"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e3 e2e4"},
      {"4k3/4p3/4N3/8/8/8/8/4K3 b - - 0 1", ""},
      {"4k3/4p3/8/4N3/8/8/8/4K3 b - - 0 1", "e7e6"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fen);
    Board b = fen(c.fen);
    Move_Vector mv(b);
    std::vector<std::string> pawn;
    for (int i = 0; i < mv.count; i++)
      if (mv[i].get_kind() == PAWN) pawn.push_back(b.to_calg(mv[i]));
    EXPECT_EQ(split(c.pawn_moves), pawn);
  }
}

TEST(GenMoves, CastlingListedInCheckButRefused) {
  Board b = fen("4k3/8/8/4r3/8/8/8/4K2R w K - 0 1");
  Move_Vector mv(b);
  std::vector<std::string> t = calgs(b, mv);
  ASSERT_EQ("e1g1", t.back());
  Board c = b;
  EXPECT_FALSE(c.apply(mv[static_cast<uint8>(mv.count - 1)]));
  EXPECT_EQ(reference_perft(b, 1), static_cast<uint64>(b.child_count()));
  EXPECT_EQ(reference_perft(b, 1), b.perft(1));
}

TEST(GenMoves, OnlyTheLowestKingMoves) {
  Board b = fen("4k3/8/8/8/8/8/8/K3K3 w - - 0 1");
  Move_Vector mv(b);
  EXPECT_EQ(split("a1b1 a1a2 a1b2"), calgs(b, mv));
  // apply tests the lowest king after the move: once the a1 king has passed
  // c1, the c1 king in the rook's file decides.
  EXPECT_EQ(1, fen("2r4k/8/8/8/8/8/8/K1K5 w - - 0 1").child_count());
}

TEST(GenMoves, DivideLinesInGenerationOrder) {
  auto divide_text = [](const Board &b, int depth) {
    std::ostringstream captured;
    std::streambuf *saved = std::cerr.rdbuf(captured.rdbuf());
    b.divide(depth);
    std::cerr.rdbuf(saved);
    return captured.str();
  };
  const std::vector<std::string> first = split(
      "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 "
      "b1a3 b1c3 g1f3 g1h3");
  for (int depth : {1, 2}) {
    std::string expected;
    for (const std::string &m : first) expected += m + (depth == 1 ? " 1\n" : " 20\n");
    EXPECT_EQ(expected, divide_text(Board::startpos(), depth));
  }

  // Castling out of check gets no line; the lines add up to perft.
  Board b = fen("4k3/8/8/4r3/8/8/8/4K2R w K - 0 1");
  std::istringstream lines(divide_text(b, 3));
  std::string move;
  uint64 count, sum = 0;
  int n = 0;
  for (; lines >> move >> count; n++) {
    EXPECT_NE("e1g1", move);
    sum += count;
  }
  EXPECT_EQ(b.child_count(), n);
  EXPECT_EQ(reference_perft(b, 3), sum);
}

// ------------------------------------------------------------- making moves

TEST(Apply, Castling) {
  struct Case {
    const char *fen;
    const char *move;
    bool legal;
    const char *after;  // FEN after a legal move
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", true, "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", true, "4k3/8/8/8/8/8/8/2KR3R b - - 1 1"},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", true, "r4rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", true, "2kr3r/8/8/8/8/8/8/4K3 w - - 1 2"},
      // Through an attacked square, into one, out of check: refused.
      {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "e1g1", false, ""},
      {"4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", "e1g1", false, ""},
      {"4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", "e1c1", false, ""},
      {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "e1g1", false, ""},
      {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "e1c1", false, ""},
      // b1 may be attacked.
      {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", "e1c1", true, "4k3/8/8/8/8/8/1r6/2KR3R b - - 1 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    Board b = fen(c.fen);
    Move m = b.from_calg(c.move);
    const Castling *cs = b.castling(m);
    ASSERT_NE(cs, nullptr);
    Board a = b;
    ASSERT_EQ(c.legal, a.apply(m));
    if (!c.legal) continue;
    EXPECT_EQ(c.after, a.to_fen());
    EXPECT_EQ(a.gen_hash(), a.hash);
    EXPECT_EQ(cs->right % 2 == QUEEN_SIDE, a.flags.w_has_q_castled || a.flags.b_has_q_castled);
    EXPECT_EQ(cs->right % 2 == KING_SIDE, a.flags.w_has_k_castled || a.flags.b_has_k_castled);
  }
}

TEST(Apply, RightsClocksAndEnPassant) {
  struct Case {
    const char *fen;
    const char *move;
    const char *after;
  };
  const Case cases[] = {
      // A rook leaving its corner clears only its own right; a king move both.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 9", "h1h2", "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq - 4 9"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 9", "a1b1", "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 4 9"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 9", "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq - 4 9"},
      // Capturing a rook on its corner clears that right; the capture resets the clock.
      {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 3 9", "g2h1", "r3k2r/8/8/8/8/8/8/R3K2b w Qkq - 0 10"},
      {"r3k2r/8/8/8/8/8/1b6/R3K2R b KQkq - 3 9", "b2a1", "r3k2r/8/8/8/8/8/8/b3K2R w Kkq - 0 10"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 9", "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 9"},
      // Pawn moves reset the clock; a double step sets the en passant square
      // even when no pawn can take.
      {START, "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "e7e5",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 7 30", "e2e3", "4k3/8/8/8/8/4P3/8/4K3 b - - 0 30"},
      // En passant removes the pawn beside and clears the square.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 40", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 40"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 5 40", "e4d3", "4k3/8/8/8/8/3p4/8/4K3 w - - 0 41"},
      // The half-move clock never makes a move illegal.
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 50 60", "g1f3", "4k3/8/8/8/8/5N2/8/4K3 b - - 51 60"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 120 60", "g1f3", "4k3/8/8/8/8/5N2/8/4K3 b - - 121 60"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    Board b = fen(c.fen);
    Board a = b;
    ASSERT_TRUE(a.apply(b.from_calg(c.move)));
    EXPECT_EQ(c.after, a.to_fen());
    EXPECT_EQ(a.gen_hash(), a.hash);
    Board reread = fen(c.after);
    EXPECT_EQ(reread.phash, a.phash);
    EXPECT_EQ(reread.material[WHITE], a.material[WHITE]);
    EXPECT_EQ(reread.material[BLACK], a.material[BLACK]);
    EXPECT_EQ(reread.psquares[WHITE], a.psquares[WHITE]);
    EXPECT_EQ(reread.psquares[BLACK], a.psquares[BLACK]);
  }
}

TEST(Apply, PromotionMaterialAndPawnHash) {
  Board with_pawn = fen("8/4P3/8/8/8/8/8/k3K3 w - - 0 1");
  Board a = with_pawn;
  ASSERT_TRUE(a.apply(with_pawn.from_calg("e7e8n")));
  EXPECT_EQ(KNIGHT, a.get_kind(E8));
  EXPECT_EQ(WHITE, a.get_color(E8));
  EXPECT_EQ(with_pawn.material[WHITE] - 100 + 300, a.material[WHITE]);
  EXPECT_EQ(0u, a.phash);  // no pawn left
  EXPECT_EQ(a.gen_hash(), a.hash);
}

TEST(Apply, KingSafety) {
  struct Case {
    const char *fen;
    const char *move;
    bool legal;
  };
  const Case cases[] = {
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", false},  // pinned knight leaves the line
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},   // pinned rook stays on it
      {"8/8/8/8/8/3k4/8/4K3 w - - 0 1", "e1e2", false},      // next to the other king
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", false},    // along the rook's rank
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1d2", true},      // out of the rook's rank
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1", false},     // along the checking line
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    Board b = fen(c.fen);
    EXPECT_EQ(c.legal, b.apply(b.from_calg(c.move)));
  }
}

// ------------------------------------------------------------------ perft

namespace {

struct Perft_Record {
  int line;
  std::string fen;
  std::vector<std::pair<int, uint64>> counts;  // depth, expected count
};

std::vector<Perft_Record> read_records(const std::string &file) {
  std::vector<Perft_Record> records;
  std::ifstream in(std::string(BRELMOR_DATA_DIR) + "/" + file);
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    // Four position fields, then operations such as ";D1 20", read as the
    // engine's EPD command reads them.
    const string_vector toks = tokenize(text);
    if (toks.size() < 4 || toks[0][0] == '#') continue;
    Perft_Record r{line, toks[0] + " " + toks[1] + " " + toks[2] + " " + toks[3] + " 0 1", {}};
    for (size_t i = 4; i + 1 < toks.size(); i += 2)
      if (toks[i].size() == 2 && toks[i][0] == 'D')
        r.counts.push_back({toks[i][1] - '0', std::stoull(toks[i + 1])});
    records.push_back(r);
  }
  return records;
}

void PrintTo(const Perft_Record &r, std::ostream *os) { *os << r.fen; }

std::string record_name(const ::testing::TestParamInfo<Perft_Record> &info) {
  return "line_" + std::to_string(info.param.line);
}

void check_record(const Perft_Record &r, uint64 max_count) {
  SCOPED_TRACE(r.fen);
  ASSERT_FALSE(r.counts.empty());
  Board b = fen(r.fen);
  ASSERT_EQ("", Board::fen_problem(tokenize(r.fen), false));
  for (const auto &dc : r.counts) {
    if (dc.second > max_count) continue;
    EXPECT_EQ(dc.second, b.perft(dc.first)) << "depth " << dc.first;
  }
}

#ifdef NDEBUG
const bool RELEASE_BUILD = true;
#else
const bool RELEASE_BUILD = false;
#endif

}  // namespace

class PerftSuite : public ::testing::TestWithParam<Perft_Record> {};

// Every record at every depth; with assertions live (the slow sanitizer
// build) only the counts up to two million.
TEST_P(PerftSuite, Counts) { check_record(GetParam(), RELEASE_BUILD ? UINT64_MAX : 2000000); }

INSTANTIATE_TEST_SUITE_P(Records, PerftSuite, ::testing::ValuesIn(read_records("perft.epd")),
                         record_name);

// The deep suite, about two billion nodes: Release builds only.
class DeepPerft : public ::testing::TestWithParam<Perft_Record> {};

TEST_P(DeepPerft, Counts) {
  if (!RELEASE_BUILD) GTEST_SKIP() << "deep perft runs in the Release build only";
  check_record(GetParam(), UINT64_MAX);
}

INSTANTIATE_TEST_SUITE_P(Records, DeepPerft, ::testing::ValuesIn(read_records("perft-deep.epd")),
                         record_name);

// The Chess960 start positions and the Chess960 suite: the counts up to
// twenty million (about 1.3 billion nodes in all), two million with
// assertions live; the deeper ones are perft960_bench's.
class Chess960Perft : public ::testing::TestWithParam<Perft_Record> {};

TEST_P(Chess960Perft, Counts) { check_record(GetParam(), RELEASE_BUILD ? 20000000 : 2000000); }

INSTANTIATE_TEST_SUITE_P(Starts, Chess960Perft,
                         ::testing::ValuesIn(read_records("chess960-starts.epd")), record_name);
INSTANTIATE_TEST_SUITE_P(Suite, Chess960Perft,
                         ::testing::ValuesIn(read_records("chess960-suite.epd")), record_name);

TEST(PerftClock, HalfMoveClockDoesNotChangeCounts) {
  struct Case {
    const char *placement;
    uint64 perft3;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 8902},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 97862}};
  for (const Case &c : cases)
    for (const char *clocks : {" 0 1", " 60 40", " 120 80"}) {
      SCOPED_TRACE(std::string(c.placement) + clocks);
      EXPECT_EQ(c.perft3, fen(std::string(c.placement) + clocks).perft(3));
    }
}

namespace {

// Boards no accepted FEN describes but the counters must still get right:
// a missing or doubled king, a capturable king, castling rights without king
// or rook at home, pawns on the back ranks, en passant squares that are
// occupied or belong to the other side.
const char *ODD_BOARDS[] = {
    "8/8/8/8/8/8/8/R7 w - - 0 1",
    "4k3/8/8/8/8/8/8/R7 w - - 0 1",
    "8/8/8/8/8/8/8/R3K3 b - - 0 1",
    "2r4k/8/8/8/8/8/8/K1K5 w - - 0 1",
    "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",
    "8/8/8/8/8/8/8/3kK3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",
    "4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1",
    "4kr2/8/8/8/8/8/8/R2K3R w KQ - 0 1",
    "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
    "P3k3/8/8/8/8/8/8/p3K3 w - - 0 1",
    "p3k3/8/8/8/8/8/8/P3K3 b - - 0 1",
    "4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1",
    "4k3/8/3N4/3pP3/8/8/8/4K3 w - d6 0 1",
    "8/8/3K4/3pP3/8/8/8/4k3 w - d6 0 1",
    "4k3/8/8/8/4P3/8/3P1P2/4K3 w - e3 0 1",
    "4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1",
};

}  // namespace

TEST(PerftProperty, OddBoards) {
  for (const char *f : ODD_BOARDS) {
    SCOPED_TRACE(f);
    Board b = fen(f);
    EXPECT_EQ(reference_perft(b, 1), static_cast<uint64>(b.child_count()));
    for (int d = 1; d <= 3; d++) EXPECT_EQ(reference_perft(b, d), b.perft(d)) << "depth " << d;
  }
}

// The fast counting must give exactly what making every move gives. Random
// walks from the suite positions reach ordinary positions; wild walks also
// play moves apply refused, lift kings, move pieces anywhere the way the
// unchecked APPLY command does and hand the move to the other side.
TEST(PerftProperty, FastCountsEqualMakingEveryMove) {
  std::mt19937 rng(20240611);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::string> starts = {START, KIWIPETE};
  for (const Perft_Record &r : read_records("perft.epd")) starts.push_back(r.fen);
  starts.insert(starts.end(), std::begin(ODD_BOARDS), std::end(ODD_BOARDS));

  const std::string promotions = "qrbn";
  int checked = 0, odd = 0;
  for (int walk = 0; walk < 2 * static_cast<int>(starts.size()); walk++) {
    const bool wild = walk % 2 == 1;
    Board b = fen(starts[static_cast<size_t>(walk / 2)]);
    for (int ply = 0; ply < 30; ply++) {
      const int count = b.child_count();
      ASSERT_EQ(reference_perft(b, 1), static_cast<uint64>(count)) << b.to_fen();
      if (ply % 4 == 0) {
        ASSERT_EQ(reference_perft(b, 2), b.perft(2)) << b.to_fen();
      }
      checked++;
      if (pop_count(b.get_kings(b.to_move())) != 1 || pop_count(b.kings) != 2) odd++;

      Move_Vector mv(b);
      const int r = pick(10);
      if (wild && r == 0) {
        b.set_color(invert(b.to_move()));
      } else if (wild && r <= 2) {
        // Any piece of the side to move to any square, as APPLY allows;
        // castling-shaped king moves only over empty squares, and no en
        // passant shape without an en passant square (apply cannot take those).
        bitboard ours = b.our_pieces();
        if (!ours) break;
        std::vector<coord> from_squares;
        for (; ours; ours = clear_lsb(ours)) from_squares.push_back(bit_idx(ours));
        coord from = from_squares[static_cast<size_t>(pick(static_cast<int>(from_squares.size())))];
        coord to = static_cast<coord>(pick(64));
        std::string text = b.to_alg_coord(from) + b.to_alg_coord(to);
        if (b.get_kind(from) == PAWN && pick(2)) text += promotions[static_cast<size_t>(pick(4))];
        Move m = b.from_calg(text);
        if (const Castling *cs = b.castling(m); cs && (b.occupied & cs->must_be_empty)) continue;
        if (m.is_en_passant() && !b.flags.en_passant) continue;
        b.apply(m);
      } else if (mv.count > 0) {
        // A legal move, or in a wild walk any generated one.
        std::vector<Board> next;
        for (int i = 0; i < mv.count; i++) {
          Board c = b;
          if (c.apply(mv[static_cast<uint8>(i)]) || wild) next.push_back(c);
        }
        if (next.empty()) break;
        b = next[static_cast<size_t>(pick(static_cast<int>(next.size())))];
      } else {
        break;
      }
    }
  }
  EXPECT_GT(checked, 2000);
  EXPECT_GT(odd, 100);  // the wild walks did reach odd boards
}
