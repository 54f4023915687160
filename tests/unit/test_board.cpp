// The core vocabulary (bits, moves, move lists, letters) and the board's
// placement primitives, setters and hash keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "chess/board.h"
#include "eval/eval.h"

namespace {

// ---------------------------------------------------------------- bits

TEST(Bits, EdgeWords) {
  // Bits count from zero at the low end, and where several are set the lowest one decides: 0x50
  // has bits 4 and 6, so bit_idx gives 4, lsb keeps 0x10 and clear_lsb leaves 0x40. Bit 63 is
  // tried as well because a shift or scan done in 32 bits, or a signed one, goes wrong there
  // first.
  const bits64 full = ~0ULL;
  EXPECT_EQ(bit_idx(1ULL << 63), 63u);
  EXPECT_EQ(bit_idx(0x50), 4u);
  EXPECT_EQ(pop_count(0), 0);
  EXPECT_EQ(pop_count(full), 64);
  EXPECT_EQ(lsb(0x50), 0x10u);
  EXPECT_EQ(clear_lsb(0x50), 0x40u);
  EXPECT_EQ(clear_lsb(1ULL << 63), 0u);
  // Byte 0 is the least significant one, so byte 7 of 0x1122334455667788 is 0x11 and byte 0 is
  // 0x88.
  EXPECT_EQ(get_byte(0x1122334455667788ULL, 7), 0x11);
  EXPECT_EQ(get_byte(0x1122334455667788ULL, 0), 0x88);
  EXPECT_TRUE(test_bit(1ULL << 63, 63));
  // Every bit but 40 is set here, so a test that reads a neighbouring bit would answer true.
  EXPECT_FALSE(test_bit(~(1ULL << 40), 40));
  EXPECT_EQ(set_bit(0, 63), 1ULL << 63);
}

// ---------------------------------------------------------------- moves

Move mv(coord from, coord to, Kind promote = NULL_KIND, Kind kind = PAWN, Color c = WHITE,
        Kind capture = NULL_KIND) {
  // The constructor takes colour, kind and capture before the promotion, while mv puts the
  // promotion third so that most cases can leave the rest to the defaults. The last argument,
  // false, means the move is not en passant.
  return Move(from, to, c, kind, capture, promote, false);
}

TEST(Moves, EqualityComparesFromToAndPromotionOnly) {
  struct Case {
    const char *name;
    Move a, b;
    bool equal;
  };
  // Each pair differs in one respect from a move that would be equal, except the first, which
  // varies colour and kind together on a1a1. A difference in from, to or promotion must separate
  // the two moves; one in capture, colour or kind must not.
  const Case cases[] = {
      {"0-0 of any kind and colour is the null move",
       mv(A1, A1, NULL_KIND, QUEEN, BLACK),
       NULL_MOVE,
       true},
      {"a real move is not null", mv(A1, A2), NULL_MOVE, false},
      {"promotion to queen vs knight", mv(E7, E8, QUEEN), mv(E7, E8, KNIGHT), false},
      {"promotion vs plain move", mv(E7, E8, QUEEN), mv(E7, E8), false},
      {"capture differs", mv(E4, D5, NULL_KIND, PAWN, WHITE, PAWN), mv(E4, D5), true},
      {"colour and kind differ", mv(E4, D5, NULL_KIND, KNIGHT, BLACK), mv(E4, D5), true},
      {"from differs", mv(E2, E4), mv(D2, E4), false},
      {"to differs", mv(E2, E4), mv(E2, E3), false},
  };
  for (const Case &c : cases) {
    // Both operators are checked, since != could be changed without ==.
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
  }
}

// Castling is known by its shape in standard chess, whatever the rights.
TEST(Moves, CastlingShapes) {
  const Board b = Board::from_fen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false);
  // Turns the lookup into text: the SAN of the entry found, or "-" when castling() returns null,
  // so that each expectation below reads as one string.
  const auto side = [&b](const Move &m) {
    const Castling *cs = b.castling(m);
    return cs ? std::string(cs->san) : std::string("-");
  };
  EXPECT_EQ(side(mv(E1, G1, NULL_KIND, KING, WHITE)), "O-O");
  EXPECT_EQ(side(mv(E8, C8, NULL_KIND, KING, BLACK)), "O-O-O");
  EXPECT_EQ(side(mv(E8, G8, NULL_KIND, KING, BLACK)), "O-O");
  // The squares are those of white's O-O, but the mover is a rook here and a black king in the
  // next line; the lookup must check kind and colour besides from and to.
  EXPECT_EQ(side(mv(E1, G1, NULL_KIND, ROOK, WHITE)), "-");
  EXPECT_EQ(side(mv(E1, G1, NULL_KIND, KING, BLACK)), "-");
  EXPECT_EQ(side(mv(E1, C1, NULL_KIND, KING, WHITE)), "O-O-O");
  EXPECT_EQ(side(mv(E1, F1, NULL_KIND, KING, WHITE)), "-");
  // The king taking its own rook is no castling in standard chess.
  EXPECT_EQ(side(mv(E1, H1, NULL_KIND, KING, WHITE)), "-");
}

// The table read against the rules: the king goes two files from e toward
// its rook and the rook lands on the square the king crossed; every square
// between them is empty, the king's three squares unattacked. Only those
// king moves are castling.
TEST(Moves, CastlingTableFollowsTheRules) {
  // In the start position the squares between king and rook are occupied, and still the lookups
  // below must find the castling entries: castling() recognises a move and says nothing about
  // whether it may be played.
  const Board b = Board::startpos();
  for (Color c : {WHITE, BLACK}) {
    const int rank = c == WHITE ? 0 : 7;
    for (Castling_Side side : {QUEEN_SIDE, KING_SIDE}) {
      const Castling &cs = CASTLINGS[c][side];
      // step is the king's direction along the rank, +1 toward the h file and -1 toward the a
      // file. All the expected squares below are derived from it, so one body serves all four
      // castlings.
      const int rook_file = side == KING_SIDE ? H : A, step = side == KING_SIDE ? 1 : -1;
      SCOPED_TRACE(std::string(c == WHITE ? "white " : "black ") + cs.san);
      EXPECT_EQ(cs.color, c);
      // The rights are numbered two to a colour, so 2 * c + side gives each of the four castlings
      // its own value from 0 to 3.
      EXPECT_EQ(cs.right, static_cast<Castling_Right>(2 * c + side));
      EXPECT_STREQ(cs.san, side == KING_SIDE ? "O-O" : "O-O-O");
      EXPECT_EQ(cs.king_from, Board::to_idx(rank, E));
      EXPECT_EQ(cs.king_to, Board::to_idx(rank, E + 2 * step));
      EXPECT_EQ(cs.rook_from, Board::to_idx(rank, rook_file));
      EXPECT_EQ(cs.rook_to, Board::to_idx(rank, E + step));
      EXPECT_EQ(cs.move_to, cs.king_to);
      EXPECT_TRUE(cs.standard);
      bitboard between = 0, king_path = 0;
      // The loop starts beside the king and stops short of the rook. King side this gives the f
      // and g files, queen side d, c and b.
      for (int f = E + step; f != rook_file; f += step) between |= 1ULL << Board::to_idx(rank, f);
      // Three squares, counting the one the king leaves and the one it reaches: e, f, g or e, d,
      // c. The b file is therefore in the empty set but not in the safe set, as an attacked b1 or
      // b8 does not forbid queen-side castling.
      for (int f = E; f != E + 3 * step; f += step) king_path |= 1ULL << Board::to_idx(rank, f);
      EXPECT_EQ(cs.must_be_empty, between);
      EXPECT_EQ(cs.must_be_safe, king_path);
      // The start position names the standard castlings.
      EXPECT_EQ(&b.castling_entry(c, side), &CASTLING_TABLE.entry[standard_castling(cs.right)]);
    }
    // Tries all 64 * 64 from and to pairs for a king of this colour, a1a1 included. Only the two
    // listed pairs may yield an entry, and it must belong to the same colour.
    for (coord f = 0; f < 64; f++) {
      for (coord t = 0; t < 64; t++) {
        const Castling *found = b.castling(Move(f, t, c, KING, NULL_KIND, NULL_KIND, false));
        const bool listed = (f == CASTLINGS[c][0].king_from && t == CASTLINGS[c][0].king_to) ||
                            (f == CASTLINGS[c][1].king_from && t == CASTLINGS[c][1].king_to);
        ASSERT_EQ(found != nullptr, listed) << f << ' ' << t;
        if (found) {
          EXPECT_EQ(found->color, c);
        }
      }
    }
  }
  // A king move without a colour matches no castling even on the right squares, though the table
  // is indexed by colour.
  EXPECT_EQ(b.castling(Move(E1, G1, NULL_COLOR, KING, NULL_KIND, NULL_KIND, false)), nullptr);
}

// Equality ignores colour, kind and capture, so comparing with NULL_MOVE cannot show that these
// are null too; they are read one by one here. The size is pinned at 8 bytes, so a new field that
// makes Move larger fails this test.
TEST(Moves, NullMoveBytes) {
  EXPECT_EQ(NULL_MOVE.from, 0);
  EXPECT_EQ(NULL_MOVE.to, 0);
  EXPECT_EQ(NULL_MOVE.get_color(), NULL_COLOR);
  EXPECT_EQ(NULL_MOVE.get_kind(), NULL_KIND);
  EXPECT_EQ(NULL_MOVE.get_capture(), NULL_KIND);
  EXPECT_EQ(NULL_MOVE.get_promote(), NULL_KIND);
  EXPECT_FALSE(NULL_MOVE.is_en_passant());
  EXPECT_EQ(sizeof(Move), 8u);
}

// ---------------------------------------------------------------- move lists

Move_Vector list_of(std::initializer_list<int> targets) {
  // Every move starts on a1 and carries its number as the target square, so a list can be written
  // and compared as plain integers.
  Move_Vector v;
  for (int t : targets) v.push(mv(A1, t));
  return v;
}

// Reads only the first count entries; whatever a longer earlier list left behind them is no part
// of the result.
std::vector<int> targets(const Move_Vector &v) {
  std::vector<int> t;
  for (int i = 0; i < v.count; i++) t.push_back(v.move[i].to);
  return t;
}

// The sort reorders the keys along with the moves. With keys 5, 9, 5, 9 the nines come first as
// moves 2 and 4, then the fives as 1 and 3, each pair in the order it was pushed.
TEST(MoveVector, SortIsStableAndDescending) {
  Move_Vector v = list_of({1, 2, 3, 4});  // moves a, b, c, d
  Score keys[] = {5, 9, 5, 9};
  v.sort(keys);
  EXPECT_EQ(targets(v), (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(std::vector<Score>(keys, keys + 4), (std::vector<Score>{9, 9, 5, 5}));

  Move_Vector empty;
  // An array cannot have zero elements, so the empty list gets one key that the sort has no reason
  // to touch.
  Score no_keys[1] = {7};
  empty.sort(no_keys);
  EXPECT_EQ(empty.count, 0);

  Move_Vector one = list_of({9});
  Score one_key[] = {-3};
  one.sort(one_key);
  EXPECT_EQ(targets(one), std::vector<int>{9});
  EXPECT_EQ(one_key[0], -3);
}

// Against the standard library's stable sort, on full-size lists with many ties.
TEST(MoveVector, SortAgreesWithStableSortOnRandomLists) {
  // The fixed seed gives the same lists on every run, so a failing trial number can be reproduced.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 50; trial++) {
    // The first trial is always a full list of 255 moves; the others draw a length from 0 to 255.
    const int n = trial == 0 ? 255 : static_cast<int>(rng() % 256);
    Move_Vector v;
    // Holds at least one key, so that data() points at real storage even when the list is empty.
    std::vector<Score> keys(n > 0 ? n : 1);
    std::vector<std::pair<Score, int>> expected;
    for (int i = 0; i < n; i++) {
      // The move itself stores its original index, split over two squares: 200 becomes from 8 and
      // to 3, and 8 + 64 * 3 gives 200 back below.
      v.push(mv(static_cast<coord>(i % 64), static_cast<coord>(i / 64)));
      // Only seven values, -3 to 3, so a full list must have ties. The cast comes before the
      // subtraction because rng() is unsigned and 0 - 3 would wrap.
      keys[i] = static_cast<Score>(rng() % 7) - 3;
      expected.push_back({keys[i], i});
    }
    std::stable_sort(expected.begin(),
                     expected.end(),
                     [](const std::pair<Score, int> &a, const std::pair<Score, int> &b) {
                       // Compares the keys alone. Comparing whole pairs would order ties by index,
                       // and descending at that, instead of leaving them as they were pushed.
                       return a.first > b.first;
                     });
    v.sort(keys.data());
    // Has to stop the test on failure, as the loop below reads n entries of the list.
    ASSERT_EQ(v.count, n);
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(keys[i], expected[i].first) << "trial " << trial << " entry " << i;
      ASSERT_EQ(v.move[i].from + 64 * v.move[i].to, expected[i].second)
          << "trial " << trial << " entry " << i;
    }
  }
}

TEST(MoveVector, SetPutsAMoveBeforeAVariation) {
  const Move m = mv(E2, E4);
  const Move_Vector empty, ab = list_of({1, 2}), cde = list_of({3, 4, 5});
  struct Case {
    const char *name;
    Move_Vector before;
    // The tail is a reference to one of the lists above, which outlive the table; before is a
    // copy.
    const Move_Vector &tail;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"empty before, empty tail", empty, empty, {E4}},
      {"empty before, a tail", empty, ab, {E4, 1, 2}},
      {"a longer list before, a shorter tail", cde, ab, {E4, 1, 2}},
      {"a shorter list before, a longer tail", ab, cde, {E4, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    // Works on a copy of the old contents, which set must replace completely. With 3, 4, 5 before
    // and 1, 2 as the tail the result has three moves, and no 5 may remain at the end.
    Move_Vector v = c.before;
    v.set(m, c.tail);
    EXPECT_EQ(targets(v), c.expected) << c.name;
  }
  EXPECT_EQ(targets(Move_Vector(m)), (std::vector<int>{E4}));
  EXPECT_EQ(targets(Move_Vector(cde)), (std::vector<int>{3, 4, 5}));

  // A principal variation grows at the front up to the largest list, as the
  // search builds it: each node's from its child's.
  Move_Vector pv;
  for (int i = 0; i < 255; i++) {
    // The tail is a separate copy, so set never reads from the list it is writing.
    Move_Vector child = pv;
    pv.set(mv(A1, static_cast<coord>(i % 64)), child);
  }
  EXPECT_EQ(pv.count, 255);
  // The last move put in front has i = 254, hence target 254 % 64 = 62, while the first one, with
  // target 0, has been pushed to the very end.
  EXPECT_EQ(pv.move[0].to, 254 % 64);
  EXPECT_EQ(pv.move[254].to, 0);

  Move_Vector assigned = list_of({7, 8, 9});
  // Assigning a shorter list over a longer one must also shorten the count, from 3 to 2.
  assigned = ab;
  EXPECT_EQ(targets(assigned), (std::vector<int>{1, 2}));
}

TEST(Letters, KindsAndColours) {
  EXPECT_EQ(to_kind('n'), KNIGHT);
  EXPECT_EQ(to_kind('R'), ROOK);
  EXPECT_EQ(to_kind('x'), NULL_KIND);
  EXPECT_EQ(to_char(NULL_KIND), '?');
  EXPECT_EQ(to_char(KNIGHT), 'N');
  std::ostringstream os;
  // NULL_COLOR prints nothing at all; the closing dot makes that visible in the expected text.
  os << ROOK << ' ' << NULL_KIND << ' ' << BLACK << ' ' << NULL_COLOR << '.';
  EXPECT_EQ(os.str(), "ROOK NULL_KIND BLACK .");
}

// ---------------------------------------------------------------- board

void expect_identical(const Board &a, const Board &b) {
  // Uses EXPECT throughout, so one run reports every field that differs. A field added to Board
  // needs a line here, or the tests that restore a board will not notice it changing.
  EXPECT_EQ(a.white, b.white);
  EXPECT_EQ(a.black, b.black);
  EXPECT_EQ(a.pawns, b.pawns);
  EXPECT_EQ(a.rooks, b.rooks);
  EXPECT_EQ(a.knights, b.knights);
  EXPECT_EQ(a.bishops, b.bishops);
  EXPECT_EQ(a.queens, b.queens);
  EXPECT_EQ(a.kings, b.kings);
  EXPECT_EQ(a.occupied, b.occupied);
  EXPECT_EQ(a.flags.to_move, b.flags.to_move);
  EXPECT_EQ(a.flags.en_passant, b.flags.en_passant);
  EXPECT_EQ(a.flags.w_has_k_castled, b.flags.w_has_k_castled);
  EXPECT_EQ(a.flags.w_has_q_castled, b.flags.w_has_q_castled);
  EXPECT_EQ(a.flags.w_can_q_castle, b.flags.w_can_q_castle);
  EXPECT_EQ(a.flags.w_can_k_castle, b.flags.w_can_k_castle);
  EXPECT_EQ(a.flags.b_has_k_castled, b.flags.b_has_k_castled);
  EXPECT_EQ(a.flags.b_has_q_castled, b.flags.b_has_q_castled);
  EXPECT_EQ(a.flags.b_can_q_castle, b.flags.b_can_q_castle);
  EXPECT_EQ(a.flags.b_can_k_castle, b.flags.b_can_k_castle);
  EXPECT_EQ(a.half_move_clock, b.half_move_clock);
  EXPECT_EQ(a.full_move_clock, b.full_move_clock);
  EXPECT_EQ(a.last_move, b.last_move);
  // Move equality ignores the kind, so it needs a comparison of its own.
  EXPECT_EQ(a.last_move.get_kind(), b.last_move.get_kind());
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_EQ(a.phash, b.phash);
  EXPECT_EQ(a.material[WHITE], b.material[WHITE]);
  EXPECT_EQ(a.material[BLACK], b.material[BLACK]);
  EXPECT_EQ(a.psquares[WHITE], b.psquares[WHITE]);
  EXPECT_EQ(a.psquares[BLACK], b.psquares[BLACK]);
}

Board start_by_hand() {
  static const Kind back[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
  Board b;
  // Must come before the placements, because set_piece updates the occupancy, hashes, material and
  // piece-square sums from what they already hold.
  Board::common_init(b);
  for (int f = 0; f < 8; f++) {
    b.set_piece(back[f], WHITE, 0, f);
    b.set_piece(PAWN, WHITE, 1, f);
    b.set_piece(PAWN, BLACK, 6, f);
    b.set_piece(back[f], BLACK, 7, f);
  }
  return b;
}

// Each fault of a stored field is found, and the piece-set faults are the
// ones the fast move counter relies on being absent.
TEST(BoardSetup, ConsistencyCheckFindsEveryFault) {
  struct Case {
    const char *name;
    void (*spoil)(Board &);
    // Tells whether piece_sets_agree should still pass. Only the first four cases damage the
    // bitboards; the rest touch the side to move, the en passant square, the hashes or the sums,
    // which that narrower check does not cover.
    bool sets_agree;
  };
  const Case cases[] = {
      {"white and black overlap", [](Board &b) { b.black |= 1ULL << E2; }, false},
      {"a piece missing from occupied", [](Board &b) { b.occupied &= ~(1ULL << E2); }, false},
      {"a square in two kind sets", [](Board &b) { b.knights |= 1ULL << E2; }, false},
      {"a colour without a kind", [](Board &b) { b.pawns &= ~(1ULL << E2); }, false},
      {"no side to move", [](Board &b) { b.flags.to_move = NULL_COLOR; }, true},
      {"en passant off the board", [](Board &b) { b.flags.en_passant = 64; }, true},
      {"hash", [](Board &b) { b.hash ^= 1; }, true},
      {"pawn hash", [](Board &b) { b.phash ^= 1; }, true},
      {"material", [](Board &b) { b.material[BLACK]++; }, true},
      {"piece-square sum", [](Board &b) { b.psquares[WHITE]--; }, true},
  };
  const Board start = Board::startpos();
  EXPECT_EQ(board_problem(start), "");
  EXPECT_TRUE(piece_sets_agree(start));
  for (const Case &c : cases) {
    // Each case starts from a fresh copy, so one fault cannot hide behind another.
    Board b = start;
    c.spoil(b);
    EXPECT_NE(board_problem(b, ANY_NUMBER), "") << c.name;
    EXPECT_EQ(piece_sets_agree(b), c.sets_agree) << c.name;
  }

  Board two_kings = start;
  // set_piece keeps the hashes and sums in step, so the number of kings is the only thing left to
  // object to. Two white kings break both ONE_KING_EACH and AT_MOST_ONE, while the missing black
  // king below breaks only the first.
  two_kings.set_piece(KING, WHITE, E4);
  EXPECT_NE(board_problem(two_kings, ONE_KING_EACH), "");
  EXPECT_NE(board_problem(two_kings, AT_MOST_ONE), "");
  EXPECT_EQ(board_problem(two_kings, ANY_NUMBER), "");
  Board no_black_king = start;
  no_black_king.clear_piece(E8);
  EXPECT_NE(board_problem(no_black_king, ONE_KING_EACH), "");
  EXPECT_EQ(board_problem(no_black_king, AT_MOST_ONE), "");
}

TEST(BoardSetup, StartPositionFromPlacements) {
  const Board b = start_by_hand();
  EXPECT_EQ(b.occupied, 0xFFFF00000000FFFFULL);
  EXPECT_EQ(b.material[WHITE], 4025);
  EXPECT_EQ(b.material[BLACK], 4025);
  // Pawns -50 (d and e pawns), knights -80, bishops -20, queen -5.
  EXPECT_EQ(b.psquares[WHITE], -155);
  EXPECT_EQ(b.psquares[BLACK], -155);
  EXPECT_EQ(b.hash, b.gen_hash());
  // The pawn hash is the xor of the sixteen pawn keys and nothing else: a2 to h2 are squares 8 to
  // 15, a7 to h7 are 48 to 55.
  hash_t pawn_keys = 0;
  for (int f = 0; f < 8; f++)
    pawn_keys ^= Board::get_zobrist_piece_key(WHITE, PAWN, 8 + f) ^
                 Board::get_zobrist_piece_key(BLACK, PAWN, 48 + f);
  EXPECT_EQ(b.phash, pawn_keys);
  EXPECT_EQ(b.last_move, NULL_MOVE);
  EXPECT_EQ(b.last_move.get_color(), NULL_COLOR);
  // Zero stands for no en passant square; it is the index of a1, where none can arise.
  EXPECT_EQ(b.flags.en_passant, 0);
  EXPECT_EQ(b.to_move(), WHITE);
  EXPECT_EQ(board_problem(b, ANY_NUMBER), "");
  EXPECT_EQ(Board::startpos().hash, b.hash);
}

TEST(BoardSetup, EmptySquaresAndClearingThem) {
  Board b = start_by_hand();
  EXPECT_EQ(b.get_kind(E4), NULL_KIND);
  EXPECT_EQ(b.get_color(E4), NULL_COLOR);
  EXPECT_EQ(b.get_kind(E2), PAWN);
  EXPECT_EQ(b.get_color(E8), BLACK);
  const Board before = b;
  b.clear_piece(E4);
  // This form is told which piece to remove. On an empty square it must ignore the claim, or the
  // hash and material would lose a queen that was never there.
  b.clear_piece(E4, WHITE, QUEEN);
  expect_identical(b, before);
}

// Placing any piece on any empty square and removing it again, and removing
// any piece and putting it back, restores every field bit for bit.
TEST(BoardSetup, PlacementPrimitivesAreExactInverses) {
  const Board positions[] = {
      start_by_hand(),
      Board::from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                      false),
  };
  for (const Board &pos : positions) {
    for (coord s = 0; s < 64; s++) {
      SCOPED_TRACE(s);
      if (pos.get_kind(s) == NULL_KIND) {
        // Tries all twelve pieces, including pawns on the outer ranks and extra kings, which is
        // why the consistency check below must allow any number of kings. The kind loop relies on
        // PAWN to KING being consecutive values.
        for (int c = 0; c < 2; c++)
          for (int k = PAWN; k <= KING; k++) {
            Board b = pos;
            b.set_piece(static_cast<Kind>(k), static_cast<Color>(c), s);
            ASSERT_EQ(b.get_kind(s), k);
            ASSERT_EQ(b.get_color(s), c);
            EXPECT_EQ(b.material[c] - pos.material[c], Eval::eval_piece(static_cast<Kind>(k)));
            EXPECT_EQ(board_problem(b, ANY_NUMBER), "");
            // Here clear_piece finds out for itself what stands on the square; the other branch
            // passes colour and kind, so both forms are tested as inverses of set_piece.
            b.clear_piece(s);
            expect_identical(b, pos);
          }
      } else {
        Board b = pos;
        b.clear_piece(s, pos.get_color(s), pos.get_kind(s));
        EXPECT_EQ(b.get_kind(s), NULL_KIND);
        EXPECT_EQ(board_problem(b, ANY_NUMBER), "");
        b.set_piece(pos.get_kind(s), pos.get_color(s), s);
        expect_identical(b, pos);
      }
    }
  }
}

TEST(BoardSetup, SettersKeepTheHashInStep) {
  enum Effect { SAME, CHANGED };
  struct Step {
    const char *name;
    void (*apply)(Board &);
    Effect effect;
  };
  // The steps run in order on a single board, and each expected effect depends on those before it:
  // dropping the white king-side right a second time is SAME only because it is already gone. A
  // step inserted or moved can change what the later ones should do.
  const Step steps[] = {
      {"white to move again", [](Board &b) { b.set_color(WHITE); }, SAME},
      {"no en passant square again", [](Board &b) { b.set_en_passant(0); }, SAME},
      {"drop white king side", [](Board &b) { b.set_castling_right(W_KING_SIDE, false); }, CHANGED},
      {"drop it twice", [](Board &b) { b.set_castling_right(W_KING_SIDE, false); }, SAME},
      {"drop white queen side",
       [](Board &b) { b.set_castling_right(W_QUEEN_SIDE, false); },
       CHANGED},
      {"drop black king side", [](Board &b) { b.set_castling_right(B_KING_SIDE, false); }, CHANGED},
      {"drop black queen side",
       [](Board &b) { b.set_castling_right(B_QUEEN_SIDE, false); },
       CHANGED},
      {"unknown right",
       [](Board &b) { b.set_castling_right(static_cast<Castling_Right>(4), true); },
       SAME},
      {"restore white king side",
       [](Board &b) { b.set_castling_right(W_KING_SIDE, true); },
       CHANGED},
      {"black to move", [](Board &b) { b.set_color(BLACK); }, CHANGED},
      {"black to move again", [](Board &b) { b.set_color(BLACK); }, SAME},
      {"en passant e3", [](Board &b) { b.set_en_passant(E3); }, CHANGED},
      {"en passant d6", [](Board &b) { b.set_en_passant(D6); }, CHANGED},
      {"en passant d6 again", [](Board &b) { b.set_en_passant(D6); }, SAME},
      {"en passant cleared", [](Board &b) { b.set_en_passant(0); }, CHANGED},
      {"white to move", [](Board &b) { b.set_color(WHITE); }, CHANGED},
      {"restore the other rights",
       [](Board &b) {
         b.set_castling_right(W_QUEEN_SIDE, true);
         b.set_castling_right(B_KING_SIDE, true);
         b.set_castling_right(B_QUEEN_SIDE, true);
       },
       CHANGED},
  };
  Board b = start_by_hand();
  const hash_t initial = b.hash;
  for (const Step &s : steps) {
    const hash_t before = b.hash;
    s.apply(b);
    // The key kept up by the setters must equal the one gen_hash builds. Going from e3 to d6, for
    // instance, has to take the old square's key out as well as put the new one in.
    EXPECT_EQ(b.hash, b.gen_hash()) << s.name;
    if (s.effect == SAME)
      EXPECT_EQ(b.hash, before) << s.name;
    else
      EXPECT_NE(b.hash, before) << s.name;
  }
  // The steps undo one another by the end, so the key must come back to its first value, with no
  // leftover from any of them.
  EXPECT_EQ(b.hash, initial);
  EXPECT_EQ(b.flags.en_passant, 0);
  EXPECT_TRUE(b.flags.w_can_k_castle && b.flags.w_can_q_castle && b.flags.b_can_k_castle &&
              b.flags.b_can_q_castle);
}

// The search loads the slot of a child's null move from this key before the
// child exists: it must be the key the null move itself gives, en passant
// square or not, either side to move.
TEST(BoardSetup, NullMoveKeyIsTheKeyTheNullMoveGives) {
  // Covers both sides to move, with and without an en passant square. In the second position no
  // black pawn can capture on e3, in the third the e5 pawn can take on d6.
  const char *const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
      "4k3/8/8/8/8/8/8/4K2R b K - 5 40",
  };
  for (const char *fen : fens) {
    const Board b = Board::from_fen(std::string(fen), false);
    // The null move is made on a copy, so null_move_key is asked of the untouched parent.
    Board after = b;
    after.make_null_move();
    EXPECT_EQ(b.null_move_key(), after.hash) << fen;
    // Guards against the two keys agreeing on the same wrong value.
    EXPECT_EQ(after.hash, after.gen_hash()) << fen;
  }
}

}  // namespace
