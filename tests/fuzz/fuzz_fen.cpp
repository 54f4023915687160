// FEN reading with its checks: every position the checks accept must be a
// consistent board that the rest of the program can work with.
#include <cstdint>
#include <cstdlib>

#include "chess/board.h"
#include "eval/eval.h"
#include "fuzz_support.h"

namespace {

void fail(const std::string &what, const std::string &fen) {
  fprintf(stderr, "FEN property broken: %s\n  input: %s\n", what.c_str(), fen.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::init_once();
  if (size == 0) return 0;
  // The first byte picks the EPD form (no clock fields are read).
  const bool epd = data[0] & 1;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  const string_vector toks = tokenize(text);

  // The reader itself never builds a broken board, whatever it is given.
  const Board any = Board::from_fen(toks, epd);
  std::string problem = board_problem(any, ANY_NUMBER);
  if (!problem.empty()) fail("reader: " + problem, text);

  if (!Board::fen_problem(toks, epd).empty()) return 0;

  const Board b = Board::from_fen(toks, epd);
  problem = board_problem(b);
  if (!problem.empty()) fail(problem, text);
  if (b.in_check(invert(b.to_move()))) fail("the side not to move is in check", text);

  // What is written is read back as the same position, and accepted again.
  const std::string fen = b.to_fen();
  if (!Board::fen_problem(tokenize(fen), false).empty()) fail("own FEN refused: " + fen, text);
  if (Board::from_fen(fen, false) != b) fail("own FEN reads differently: " + fen, text);
  b.to_ascii();

  // Every generated move can be written and read back in SAN; the legal ones
  // lead to positions that pass the same checks, and the fast legal-move
  // count agrees with making every move.
  Move_Vector moves(b);
  int legal = 0;
  for (int i = 0; i < moves.count; i++) {
    const Move &m = moves.move[i];
    const std::string san = b.to_san(m);
    try {
      if (b.from_san(san) != m) fail("SAN " + san + " reads as another move", text);
    } catch (const std::string &e) {
      fail("SAN " + san + " does not read back: " + e, text);
    }
    Board c = b;
    if (!c.apply(m)) {
      // Castling is written without marks, legal or not.
      if (!b.castling(m) && san.find(" <illegal>") == std::string::npos)
        fail("illegal move without mark: " + san, text);
      continue;
    }
    legal++;
    problem = board_problem(c);
    if (!problem.empty()) fail("after " + san + ": " + problem, text);
    const std::string next = c.to_fen();
    const std::string refused = Board::fen_problem(tokenize(next), false);
    if (!refused.empty())
      fail("after " + san + " the position is refused (" + refused + "): " + next, text);
    int grandchildren = 0;
    Move_Vector replies(c);
    for (int j = 0; j < replies.count; j++) {
      Board d = c;
      if (d.apply(replies.move[j])) grandchildren++;
    }
    if (c.child_count() != grandchildren) fail("child_count differs after " + san, text);
  }
  if (b.child_count() != legal) fail("child_count differs from making every move", text);
  PHash pawns(1024);
  Eval(b, pawns).score();
  return 0;
}
