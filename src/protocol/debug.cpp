// Diagnostic commands: self-play, benchmark, EPD tests, hash self-test, pawn dump.
#include <cstring>
#include <sstream>
#include <string>

#include "protocol/input.h"
#include "protocol/session.h"

namespace {

// The board as DISP shows it.
std::string board_text(const Board &b) {
  std::ostringstream text;
  text << b;
  return text.str();
}

// The positions of the tree below b to depth, each counted when its key
// computed afresh is the one kept up to date; a failure is told on out.
int test_hashing_rec(FILE *out, const Board &b, int depth) {
  Move_Vector moves(b);
  int count = 1;
  if (b.gen_hash() != b.hash) {
    fprintf(out, "FAIL at depth: %i\n", depth);
    count = 0;
  }
  if (depth == 0) return count;
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (c.apply(moves.move[i])) count += test_hashing_rec(out, c, depth - 1);
  }
  return count;
}

}  // namespace

bool Session::play_self(const string_vector &) {
  start_position(Board::startpos());
  running = true;
  engine.position_ok = true;
  Search_Controls limits;
  limits.fixed_time = 1000;
  limits.move_overhead = engine.clock.move_overhead;
  Status s;
  bool stopped = false;
  for (;;) {
    s = engine.status();
    write(board_text(engine.board) + "\n\n");
    if (s != GAME_IN_PROGRESS) break;
    // The input is watched as in a game: QUIT ends the game after the move,
    // any command that stops the engine ends it at once. The end of input
    // lets the game run to its end.
    const Thought t = think(engine.board, limits, WATCH_MOVE, true);
    if (t.aborted || t.move == NULL_MOVE) {
      stopped = t.aborted;
      break;
    }
    play(t.move);
    if (input.quit_is_next()) {
      stopped = true;
      break;
    }
  }
  if (stopped) return true;
  if (s == GAME_IN_PROGRESS) s = GAME_DRAW;
  handle_end_of_game(s);
  return true;
}

bool Session::bench(const string_vector &toks) {
  int depth = 6;
  if (toks.size() > 1) {
    if (!all_digits(toks[1]) || to_int(toks[1]) < 1) {
      fprintf(out, "Error (depth must be at least 1): %s\n", toks[1].c_str());
      return true;
    }
    depth = std::min(to_int(toks[1]), MAX_DEPTH);
  }
  // The search's limits are the bench's own; the game's clock is not touched.
  Search_Controls limits;
  limits.fixed_depth = depth;
  limits.fixed_time = 1048576;
  think(engine.board, limits, WATCH_QUIT, true);
  return true;
}

bool Session::dump_pawns(const string_vector &) {
  FILE *f = fopen("pawn_struct", "w");
  bool stopped = false;
  while (!stopped) {
    start_position(Board::startpos());
    engine.position_ok = true;
    Status s;
    while ((s = engine.status()) == GAME_IN_PROGRESS) {
      // One line per position: 64 entries for the white pawns, then 64 for the
      // black, written in one piece so that an interrupted run leaves whole lines.
      std::string line;
      line.reserve(257);
      const bitboard w = engine.board.get_pawns(WHITE), b = engine.board.get_pawns(BLACK);
      for (int sq = 0; sq < 64; sq++) line += test_bit(w, sq) ? "1 " : "0 ";
      for (int sq = 0; sq < 64; sq++) line += test_bit(b, sq) ? "1 " : "0 ";
      line += '\n';
      if (f) {
        fputs(line.c_str(), f);
        fflush(f);
      }
      write(board_text(engine.board) + "\n\n");
      const Thought t = think(engine.board, engine.clock.limits(), WATCH_MOVE, true);
      // Games follow games until QUIT or the end of input.
      if (t.aborted || input.quit_is_next() || input.drained()) {
        stopped = true;
        break;
      }
      if (t.move == NULL_MOVE) break;
      play(t.move);
    }
    if (stopped) break;
    write(board_text(engine.board) + "\n\n");
    handle_end_of_game(s == GAME_IN_PROGRESS ? GAME_DRAW : s);
  }
  if (f) fclose(f);
  return true;
}

bool Session::epd(const string_vector &toks) {
  if (toks.size() < 5) {
    fprintf(out, "Error (EPD record needs four position fields)\n");
    return true;
  }
  const string_vector fields = slice(toks, 1, 4);
  const std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
  const std::string problem = Board::fen_problem(fields, true);
  if (!problem.empty()) {
    fprintf(out, "Error (illegal EPD position: %s): %s\n", problem.c_str(), fen.c_str());
    return true;
  }
  Board test_board = Board::from_fen(fen, true);

  for (size_t i = 5; i < toks.size(); i += 2) {
    const std::string &op = toks[i];
    const bool perft_op = !op.empty() && op[0] == 'D';
    if (!perft_op && op != "bm") break;
    if (i + 1 >= toks.size()) {
      fprintf(out, "Error (missing operand): %s\n", op.c_str());
      break;
    }
    const std::string &operand = toks[i + 1];
    if (perft_op) {
      if (op.size() != 2 || !std::isdigit(static_cast<unsigned char>(op[1])))
        throw std::string("Bad format in D<digit> opcode");
      if (!all_digits(operand)) throw std::string("Bad operand in D<digit> opcode");
      const int depth = op[1] - '0';
      const long long expected = to_int(operand);
      const unsigned long long count = test_board.perft(depth, &input.diagnostic_stop());
      if (input.diagnostic_stop()) break;
      const bool pass = count == static_cast<unsigned long long>(expected);
      fprintf(out, "%s %llu\n", pass ? "PASS" : "FAIL", count);
      if (!pass) fprintf(out, "Position %s fails at depth %i.\n", fen.c_str(), depth);
    } else {
      const Move best = test_board.from_san(operand);
      const std::string san = test_board.to_san(best);
      write("Trying " + fen + " bm " + san + "\n");
      Search_Controls limits;
      limits.fixed_time = 1000;
      const bool saved_post = post;
      post = true;
      const Move m = think(test_board, limits, WATCH_QUIT, false).move;
      post = saved_post;
      running = false;
      write((m == best ? "PASS: " : "FAIL: ") + fen + " bm " + san + "\n\n");
    }
  }
  return true;
}

void Session::test_hashing(int depth) {
  fprintf(out, "%i\n", test_hashing_rec(out, engine.board, depth));
}
