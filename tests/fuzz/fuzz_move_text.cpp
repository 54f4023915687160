// Move texts against a position: SAN reading (from_san) and the move check of
// MOVE and USERMOVE (parse_legal_move). The first line of the input
// is the position (the start position when it is refused), every further line
// a move text; accepted legal moves are made, so the texts play a game.
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "chess/board.h"
#include "chess/move_text.h"
#include "fuzz_support.h"

namespace {

void fail(const std::string &what, const Board &b, const std::string &text) {
  fprintf(stderr,
          "move text property broken: %s\n  position: %s\n  text: %s\n",
          what.c_str(),
          b.to_fen().c_str(),
          text.c_str());
  abort();
}

bool generated(const Board &b, const Move &m) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++)
    if (moves.move[i].from == m.from && moves.move[i].to == m.to && moves.move[i].kind == m.kind)
      return true;
  return false;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every legal move's own coordinate text is accepted as that move.
void check_every_legal_move_is_accepted(const Board &b) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (!c.apply(moves.move[i])) continue;
    const std::string text = lower(b.to_calg(moves.move[i]));
    Move m;
    if (!parse_legal_move(b, text, m) || m != moves.move[i])
      fail("a legal move is refused", b, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::init_once();
  Board b = Board::startpos();
  bool first = true;
  fuzz::for_each_line(data, size, 64, [&](const std::string &line) {
    if (first) {
      first = false;
      const string_vector toks = tokenize(line);
      if (Board::fen_problem(toks, false).empty()) b = Board::from_fen(toks, false);
      check_every_legal_move_is_accepted(b);
      return true;
    }

    // SAN: either the text error or a generated move of the named piece;
    // castling text is read without looking at the position.
    try {
      const Move m = b.from_san(line);
      b.to_san(m);
      if (generated(b, m)) {
        // The reader takes any promotion letter; the copy stays whole.
        Board c = b;
        c.apply(m);
        const std::string problem = board_problem(c, ANY_NUMBER);
        if (!problem.empty()) fail("after from_san: " + problem, b, line);
      } else if (line != "O-O" && line != "O-O-O") {
        fail("from_san gave a move that is not generated", b, line);
      }
    } catch (const std::string &e) {
      if (e != "from_san: failed parsing " + line) fail("unexpected text error: " + e, b, line);
    }

    // MOVE: only a legal move is accepted, and it is the move the text names.
    Move m;
    if (!parse_legal_move(b, line, m)) return true;
    if (!generated(b, m)) fail("parse_legal_move gave a move that is not generated", b, line);
    if (lower(line).compare(0, 4, lower(b.to_calg(m)), 0, 4) != 0)
      fail("parse_legal_move gave another move: " + b.to_calg(m), b, line);
    Board c = b;
    if (!c.apply(m)) fail("parse_legal_move accepted an illegal move", b, line);
    std::string problem = board_problem(c);
    if (!problem.empty()) fail("after the move: " + problem, b, line);
    problem = Board::fen_problem(tokenize(c.to_fen()), false);
    if (!problem.empty()) fail("the position after the move is refused: " + problem, b, line);
    b = c;
    check_every_legal_move_is_accepted(b);
    return true;
  });
  return 0;
}
