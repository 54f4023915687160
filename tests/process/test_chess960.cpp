// Chess960: castling with the king and rooks on any files, its FEN forms
// (Shredder-FEN and X-FEN) and its notation (the king taking its own rook).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util.h"
#include "chess/board.h"
#include "chess/move_text.h"
#include "engine_run.h"
#include "eval/eval.h"
#include "protocol/session.h"

namespace {

Board fen960(const std::string &text) { return Board::from_fen(tokenize(text), false, true); }

// The legal moves of b in its own coordinate notation.
std::vector<std::string> legal(const Board &b) {
  std::vector<std::string> out;
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) out.push_back(b.to_calg(moves.move[i]));
  }
  return out;
}

bool has(const std::vector<std::string> &moves, const std::string &m) {
  for (const std::string &x : moves)
    if (x == m) return true;
  return false;
}

// The rules at the edges: each case is a position, a castling written as the
// king taking its rook, whether it is legal and the position after it.
TEST(Chess960Castling, Legality) {
  struct Case {
    const char *name;
    const char *fen;
    const char *move;
    bool legal;
    const char *after;  // X-FEN after a legal castling
  };
  const Case cases[] = {
      {"king already on its target, rook from h",
       "4k3/8/8/8/8/8/8/R5KR w HA - 0 1",
       "g1h1",
       true,
       "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      {"king and rook trade squares",
       "4k3/8/8/8/8/8/8/R4KR1 w GA - 0 1",
       "f1g1",
       true,
       "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      {"rook already on its target",
       "4k3/8/8/8/8/8/8/3RK1R1 w GD - 0 1",
       "e1d1",
       true,
       "4k3/8/8/8/8/8/8/2KR2R1 b - - 1 1"},
      {"king and rook trade squares on the queen side",
       "4k3/8/8/8/8/8/8/2RK3R w HC - 0 1",
       "d1c1",
       true,
       "4k3/8/8/8/8/8/8/2KR3R b - - 1 1"},
      {"king from b crosses to c, rook a to d",
       "4k3/8/8/8/8/8/8/RK5R w HA - 0 1",
       "b1a1",
       true,
       "4k3/8/8/8/8/8/8/2KR3R b - - 1 1"},
      {"king from b to g crosses five squares",
       "4k3/8/8/8/8/8/8/RK5R w HA - 0 1",
       "b1h1",
       true,
       "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      {"a square of the king's path attacked",
       "4k3/8/8/8/8/8/4r3/RK5R w HA - 0 1",
       "b1h1",
       false,
       ""},
      {"the king's target attacked", "4k3/8/8/8/8/8/6r1/RK5R w HA - 0 1", "b1h1", false, ""},
      {"the rook's target attacked is allowed",
       "4k3/8/8/8/8/8/5r2/R5KR w HA - 0 1",
       "g1h1",
       true,
       "4k3/8/8/8/8/8/5r2/R4RK1 b - - 1 1"},
      {"out of check", "4k3/8/8/8/8/8/6r1/R5KR w HA - 0 1", "g1h1", false, ""},
      {"the rook leaving uncovers the king's target",
       "4k3/8/8/8/8/8/8/rRK4R w HB - 0 1",
       "c1b1",
       false,
       ""},
      {"the other rook stands on the rook's target",
       "4k3/8/8/8/8/8/8/R4RKR w HF - 0 1",
       "g1h1",
       false,
       ""},
      {"a piece on the king's path", "4k3/8/8/8/8/8/8/RKN4R w HA - 0 1", "b1h1", false, ""},
      {"a piece on the rook's path", "4k3/8/8/8/8/8/8/RNK4R w HA - 0 1", "c1a1", false, ""},
      {"black, king g8 stays, rook h8 to f8",
       "r5kr/8/8/8/8/8/8/4K3 b ha - 0 1",
       "g8h8",
       true,
       "r4rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
      {"black queen side from d8", "rn1k3r/8/8/8/8/8/8/4K3 b ha - 0 1", "d8a8", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.fen + " " + c.move);
    const Board b = fen960(c.fen);
    ASSERT_EQ("", Board::fen_problem(tokenize(c.fen), false, true));
    const std::vector<std::string> moves = legal(b);
    EXPECT_EQ(c.legal, has(moves, c.move));
    Move m;
    ASSERT_EQ(c.legal, parse_legal_move(b, c.move, m));
    if (!c.legal) continue;
    ASSERT_NE(b.castling(m), nullptr);
    Board a = b;
    ASSERT_TRUE(a.apply(m));
    EXPECT_EQ(c.after, a.to_fen());
    EXPECT_EQ(a.gen_hash(), a.hash);
    EXPECT_EQ("", board_problem(a));
    // The count of legal moves agrees with making each one.
    EXPECT_EQ(static_cast<int>(moves.size()), b.child_count());
  }
}

// A right belongs to its rook: lost when that rook moves or is taken, kept
// when the other one does, lost with both when the king moves.
TEST(Chess960Castling, RightsFollowTheirRook) {
  struct Case {
    const char *fen;
    const char *move;
    const char *after;
  };
  const Case cases[] = {
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1",
       "g1g2",
       "1r2k1r1/8/8/8/8/8/6R1/1R2K3 b Bgb - 1 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "b1b8", "1R2k1r1/8/8/8/8/8/8/4K1R1 b Gg - 0 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1",
       "e1f2",
       "1r2k1r1/8/8/8/8/8/5K2/1R4R1 b gb - 1 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1",
       "b1a1",
       "1r2k1r1/8/8/8/8/8/8/R3K1R1 b Ggb - 1 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    Board b = fen960(c.fen);
    Move m;
    ASSERT_TRUE(parse_legal_move(b, c.move, m));
    ASSERT_TRUE(b.apply(m));
    EXPECT_EQ(c.after, b.to_fen(SHREDDER_FEN)) << b.to_fen();
    EXPECT_EQ(b.gen_hash(), b.hash);
  }
}

// A rook's old square does not make a later king capture there a castling.
TEST(Chess960Castling, KingTakingOnARookSquareIsACapture) {
  Board b = fen960("2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1");
  for (const char *text : {"a1a7", "c8c2", "a7a6", "c2a2", "a6a5", "a2a1"}) {
    Move m;
    ASSERT_TRUE(parse_legal_move(b, text, m)) << text;
    ASSERT_TRUE(b.apply(m));
  }
  Move m;
  ASSERT_TRUE(parse_legal_move(b, "b1a1", m));
  EXPECT_EQ(b.castling(m), nullptr);
  EXPECT_EQ(m.get_capture(), ROOK);
  ASSERT_TRUE(b.apply(m));
  EXPECT_EQ("4k3/8/8/R7/8/8/8/K6R b - - 0 4", b.to_fen());
}

// The evaluation's castling term follows the castlings of the position: a
// right to the rook on a or h from a king on g counts as one to castle, and a
// Chess960 castling on the king side as castled short, the king standing
// where it stood.
TEST(Chess960Castling, EvaluationCastlingTerm) {
  const Board rights = fen960("rnb1k2r/8/8/8/8/8/8/RNB3KR w HA - 0 1");
  const Board none = fen960("rnb1k2r/8/8/8/8/8/8/RNB3KR w - - 0 1");
  PHash pawns(64);
  EXPECT_EQ(Eval(rights, pawns).eval_king(WHITE) - Eval(none, pawns).eval_king(WHITE), 10);
  Board castled = rights;
  Move m;
  ASSERT_TRUE(parse_legal_move(castled, "g1h1", m));
  ASSERT_TRUE(castled.apply(m));
  const Board moved = fen960("rnb1k2r/8/8/8/8/8/8/RNB2RK1 b - - 1 1");
  EXPECT_EQ(Eval(castled, pawns).eval_king(WHITE) - Eval(moved, pawns).eval_king(WHITE), 65);
}

// Shredder-FEN and X-FEN read to the same castlings, and each writes back as
// it was read; standard positions keep KQkq.
TEST(Chess960Fen, ShredderAndXFenRoundTrips) {
  struct Case {
    const char *shredder;
    const char *xfen;
  };
  const Case cases[] = {
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
       "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w KQ - 1 9"},
      // An inner rook: X-FEN names it by its file.
      {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", "4k3/8/8/8/8/8/8/RR2K3 w B - 0 1"},
      {"1r1k3r/8/8/8/8/8/8/R4KR1 w GAhb - 0 1", "1r1k3r/8/8/8/8/8/8/R4KR1 w KQkq - 0 1"},
      {"qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w hd - 2 9",
       "qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w kq - 2 9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shredder);
    const Board s = fen960(c.shredder), x = fen960(c.xfen);
    EXPECT_EQ(s, x);
    EXPECT_EQ(c.xfen, s.to_fen());
    EXPECT_EQ(c.shredder, s.to_fen(SHREDDER_FEN));
    EXPECT_EQ(c.xfen, fen960(s.to_fen()).to_fen());
    EXPECT_EQ(s.gen_hash(), s.hash);
    // Outside Chess960 notation the file letters read the same castlings
    // and are written back where KQkq would name the standard ones.
    const Board plain = Board::from_fen(tokenize(c.shredder), false);
    EXPECT_EQ(Board::from_fen(tokenize(plain.to_fen()), false), plain) << plain.to_fen();
  }
  // Standard chess: KQkq names the rooks on a and h only, as always.
  EXPECT_NE("", Board::fen_problem(tokenize("4k3/8/8/8/8/8/8/R2K3R w Q - 0 1"), false));
  EXPECT_EQ("", Board::fen_problem(tokenize("4k3/8/8/8/8/8/8/R2K3R w Q - 0 1"), false, true));
  EXPECT_EQ("4k3/8/8/8/8/8/8/R2K3R w A - 0 1",
            Board::from_fen(tokenize("4k3/8/8/8/8/8/8/R2K3R w Q - 0 1"), false, true)
                .to_fen(SHREDDER_FEN));
}

// The rook a right belongs to is part of the position's key.
TEST(Chess960Fen, KeysTellTheCastlingsApart) {
  const Board a = fen960("4k3/8/8/8/8/8/8/RRK5 w A - 0 1"),
              b = fen960("4k3/8/8/8/8/8/8/RRK5 w B - 0 1");
  EXPECT_NE(a.hash, b.hash);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.gen_hash(), a.hash);
  EXPECT_EQ(b.gen_hash(), b.hash);
  // Standard positions keep the keys they had.
  const Board s = Board::startpos(),
              x = fen960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_EQ(s.hash, x.hash);
  EXPECT_EQ(0u, s.castling_keys());
}

TEST(Chess960Fen, Refused) {
  struct Case {
    const char *fen;
    const char *problem;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/RR2K3 w AB - 0 1", "two castling rights on one side"},
      {"4k3/8/8/8/8/8/8/R3K2R w C - 0 1", "castling right"},
      {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", "castling right"},
      {"4k3/8/8/8/8/8/4K3/R6R w H - 0 1", "castling right"},
      {"4k3/8/8/8/8/8/8/R3K2R w h - 0 1", "castling right"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_NE(Board::fen_problem(tokenize(c.fen), false, true).find(c.problem), std::string::npos)
        << Board::fen_problem(tokenize(c.fen), false, true);
  }
}

// Chess960 notation writes every castling as the king taking its rook, the
// standard ones too; without it the standard ones stay e1g1, and a castling
// no standard move could name is written king-takes-rook either way.
TEST(Chess960Notation, CastlingMoves) {
  struct Case {
    const char *fen;
    bool chess960;
    const char *uci;   // how the castling is written
    const char *also;  // another text read as the same move, or ""
    const char *san;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1c1", "", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, "e1h1", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, "e1a1", "e1c1", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, "e8h8", "e8g8", "O-O"},
      {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", true, "g1h1", "O-O", "O-O"},
      {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", false, "g1h1", "", "O-O"},
      {"4k3/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1a1", "0-0-0", "O-O-O"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
    const Board b = Board::from_fen(tokenize(c.fen), false, c.chess960);
    Move m;
    ASSERT_TRUE(parse_legal_move(b, c.uci, m));
    const Castling *cs = b.castling(m);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(c.uci, b.to_calg(m));
    EXPECT_EQ(c.san, b.to_san(m));
    EXPECT_EQ(m, b.from_san(c.san));
    if (*c.also) {
      Move n;
      ASSERT_TRUE(parse_legal_move(b, c.also, n));
      EXPECT_EQ(m, n);
    }
  }
  // King takes rook is no move in standard notation; O-O is no coordinate move.
  Move m;
  const Board standard = Board::from_fen(tokenize("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), false);
  EXPECT_FALSE(parse_legal_move(standard, "e1h1", m));
  EXPECT_FALSE(parse_legal_move(standard, "O-O", m));
}

// UCI: UCI_Chess960 on, a Chess960 game whose moves castle both ways in
// king-takes-rook notation; the engine's answer is legal in that notation,
// and go perft counts as the perft suite does.
TEST(Chess960Protocols, UciGame) {
  const char *start = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
  const std::string script =
      std::string("uci\nsetoption name UCI_Chess960 value true\n") +
      "setoption name UCI_Chess960 value maybe\n" + "position fen " + start + "\ngo perft 3\n" +
      "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1h1 e8d8\n" + "go depth 3\n";
  Engine_Run r = run_engine_steps({{script}, {"quit\n", AFTER_PONG, "^bestmove "}});
  EXPECT_EQ(lines_starting(r.out, "Nodes searched: 12189").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "option name UCI_Chess960 type check default false").size(), 1u);
  EXPECT_EQ(lines_starting(r.out, "info string UCI_Chess960 takes true or false").size(), 1u);
  const std::vector<std::string> best = lines_starting(r.out, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << r.out;
  Board b = fen960("4k3/8/8/8/8/8/8/R5KR w HA - 0 1");
  Move m;
  for (const char *text : {"g1h1", "e8d8"}) {
    ASSERT_TRUE(parse_legal_move(b, text, m)) << text;
    b.apply(m);
  }
  EXPECT_TRUE(parse_legal_move(b, tokenize(best[0])[1], m)) << best[0];
}

// xboard: variant fischerandom, a Chess960 set-up, castling typed as O-O,
// and the engine's own castling written O-O-O; NEW returns to normal chess.
TEST(Chess960Protocols, XboardVariant) {
  const std::string script =
      "xboard\nprotover 2\nnew\nvariant fischerandom\nforce\n"
      "setboard 4k3/8/8/8/8/8/8/R5KR w HA - 0 1\nusermove O-O\nfen\n"
      "setboard r3k3/8/8/8/8/8/8/R5KR b HAa - 0 1\nusermove e8a8\nfen\n"
      "variant cylinder\nnew\nforce\nsetboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n"
      "usermove O-O\nusermove e1h1\nquit\n";
  Engine_Run r = run_engine(script);
  EXPECT_EQ(lines_starting(r.out, "feature variants=\"normal,fischerandom\"").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "2kr4/8/8/8/8/8/8/R5KR w KQ - 1 2").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "Error (unsupported variant): cylinder").size(), 1u) << r.out;
  // After NEW: standard notation, where neither text is a move.
  EXPECT_EQ(lines_starting(r.out, "Illegal move: O-O").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "Illegal move: e1h1").size(), 1u) << r.out;

  // The engine mates by castling (the rook lands on d1), and writes it O-O-O.
  Engine_Run e = run_engine_steps({{"xboard\nprotover 2\nnew\nvariant fischerandom\nforce\n"
                                    "setboard 2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1\nsd 2\ngo\n"},
                                   {"quit\n", 1}});
  EXPECT_EQ(lines_starting(e.out, "move O-O-O").size(), 1u) << e.out;
}

// The native command: CHESS960 TRUE|FALSE, the UCI_Chess960 option's word.
TEST(Chess960Protocols, NativeCommand) {
  Engine_Run r = run_engine(
      "chess960 true\nsetboard 4k3/8/8/8/8/8/8/R5KR w KQ - 0 1\nfen\nfen shredder\n"
      "chess960 false\nfen\nchess960 sideways\nquit\n");
  EXPECT_EQ(lines_starting(r.out, "4k3/8/8/8/8/8/8/R5KR w KQ - 0 1").size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "4k3/8/8/8/8/8/8/R5KR w HA - 0 1").size(), 2u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "Error (bad value): sideways").size(), 1u) << r.out;
}

}  // namespace
