// Syzygy tablebases: loading the tables of a path, probing WDL and DTZ and
// ranking the root's moves (the files' format is syzygy_file.cpp).
#include "chess/syzygy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "chess/syzygy_table.h"

using namespace Syzygy;

Tablebases::Tablebases() {}
Tablebases::~Tablebases() {}

// The pointers in by_key belong to the entries of tables, so both are emptied together. With
// largest at 0, probe_wdl, probe_dtz and root_moves refuse until init finds a table.
void Tablebases::clear() {
  by_key.clear();
  tables.clear();
  largest = 0;
}

namespace {

// A table name: each side a king and then pieces, seven at most in all.
bool table_name(const std::string &name) {
  // Exactly one v must part the two sides: KRPvKR passes, KRPKR does not.
  const size_t v = name.find('v');
  if (v == std::string::npos || name.find('v', v + 1) != std::string::npos) return false;
  const std::string w = name.substr(0, v), b = name.substr(v + 1);
  if (w.empty() || b.empty() || w.size() + b.size() > size_t(MAX_PIECES)) return false;
  for (const std::string *s : {&w, &b}) {
    if ((*s)[0] != 'K') return false;
    for (size_t i = 1; i < s->size(); i++)
      if ((*s)[i] == 'K' || char_index((*s)[i]) < 0) return false;
  }
  return true;
}

}  // namespace

// Loads each .rtbw file of the colon-separated folders, with the .rtbz of the same name beside it
// when there is one. A file that fails is reported in messages and passed over; the result is true
// when at least one WDL table was loaded.
bool Tablebases::init(const std::string &path, std::vector<std::string> &messages) {
  clear();
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  {
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, ':'))
      if (!part.empty()) folders.push_back(part);
  }
  int wdl_count = 0, dtz_count = 0;
  for (const std::string &folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      messages.push_back("Syzygy folder " + folder + " is not a folder that can be read");
      continue;
    }
    std::vector<std::string> names;
    // Listing errors arrive in ec and end the loop instead of throwing; the names read before an
    // error are still loaded below.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() > 5 && file.compare(file.size() - 5, 5, ".rtbw") == 0)
        names.push_back(file.substr(0, file.size() - 5));
    }
    if (ec) messages.push_back("Syzygy folder " + folder + " could not be listed: " + ec.message());
    // A directory is listed in no fixed order, so sorting makes loading and messages come out the
    // same way each time.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
      const std::string file = (fs::path(folder) / (name + ".rtbw")).string();
      if (!table_name(name)) {
        messages.push_back("Syzygy file " + file + " refused: its name is not a table's");
        continue;
      }
      const std::string key = normal_name(name, false);
      // The first folder to supply a table wins. Only loaded tables are entered in by_key, so a
      // table refused in one folder can still come from a later one.
      if (by_key.count(key)) {
        messages.push_back("Syzygy file " + file + " ignored: " + key + " was found before");
        continue;
      }
      auto t = std::make_unique<Table>();
      t->name = name;
      // The v is not a piece: KQvKR has five characters and four pieces.
      t->num = static_cast<int>(name.size()) - 1;
      t->has_pawns = name.find('P') != std::string::npos;
      t->symmetric = normal_name(name, false) == normal_name(name, true);
      const size_t v = name.find('v');
      const std::string first = name.substr(0, v), second = name.substr(v + 1);
      if (t->has_pawns) {
        const int a = static_cast<int>(std::count(first.begin(), first.end(), 'P'));
        const int b = static_cast<int>(std::count(second.begin(), second.end(), 'P'));
        t->pawns[0] = b;
        t->pawns[1] = a;
        // After this, pawns[0] is the smaller count that is not zero, the leading pawns that are
        // placed first: KPPvKP gives 1 and 2, KRPvKR gives 1 and 0 by the swap.
        if (t->pawns[1] > 0 && (t->pawns[0] == 0 || t->pawns[1] < t->pawns[0]))
          std::swap(t->pawns[0], t->pawns[1]);
      } else {
        int unique = 0;
        for (const char *c = PIECE_CHARS; *c; c++) {
          unique += std::count(first.begin(), first.end(), *c) == 1;
          unique += std::count(second.begin(), second.end(), *c) == 1;
        }
        // The count is of pieces alone of their kind on their side. The kings always give two, so
        // type 0 needs one more: KQvKR has four, KRRvK only the two kings and gets type 2.
        t->enc_type = unique >= 3 ? 0 : 2;
      }
      std::string problem = open_map(file, t->wdl_map);
      if (problem.empty()) problem = load_wdl(*t);
      if (!problem.empty()) {
        messages.push_back("Syzygy file " + file + " refused: it " + problem);
        continue;
      }
      wdl_count++;
      const std::string dtz_file = (fs::path(folder) / (name + ".rtbz")).string();
      if (fs::exists(dtz_file, ec)) {
        problem = open_map(dtz_file, t->dtz_map);
        if (problem.empty()) problem = load_dtz(*t);
        if (problem.empty()) {
          t->has_dtz = true;
          dtz_count++;
        } else {
          // A bad DTZ file does not cost the WDL table, which stays in use with has_dtz false;
          // table_dtz then fails for this material.
          messages.push_back("Syzygy file " + dtz_file + " refused: it " + problem);
          t->dtz_map = Mapping();
        }
      }
      largest = std::max(largest, t->num);
      // The raw pointers must be taken before t is moved from. They stay valid when the vector
      // grows, because the Table itself does not move, only its unique_ptr.
      by_key[normal_name(name, false)] = t.get();
      by_key[normal_name(name, true)] = t.get();
      tables.push_back(std::move(t));
    }
  }
  if (!folders.empty())
    messages.push_back("Syzygy tables: " + std::to_string(wdl_count) + " WDL and " +
                       std::to_string(dtz_count) + " DTZ, up to " + std::to_string(largest) +
                       " pieces");
  return wdl_count > 0;
}

// White's pieces come first in the looked-up name. Both orders of a table's name are entered, so
// one table serves whichever colour holds its first-named side.
const Table *Tablebases::find(const Board &b) const {
  const auto it = by_key.find(side_name(b, WHITE) + "v" + side_name(b, BLACK));
  return it == by_key.end() ? nullptr : it->second;
}

namespace {

// Where the pieces of b stand, in the order of the coding's pieces.
bool gather(const Board &b, const Coding &c, int num, int colour_flip, int square_flip, int *pos,
            int from) {
  // Each pass puts down all the pieces of one kind and colour, so i moves on by as many as b has.
  // The result is false when b's material does not fill the coding exactly, and pos is never
  // written at num or beyond.
  int i = from;
  while (i < num) {
    const int code = c.pieces[i];
    // Bit 3 of a piece code is its colour, so a colour_flip of 8 looks for the other side's piece:
    // code 4 becomes 12, colour 1 instead of 0.
    const Color col = static_cast<Color>((code ^ colour_flip) >> 3);
    bitboard bb = b.kind_to_board(code_kind(code)) & b.color_to_board(col);
    if (!bb) return false;
    for (; bb; bb &= bb - 1) {
      if (i >= num) return false;
      pos[i++] = __builtin_ctzll(bb) ^ square_flip;
    }
  }
  return i == num;
}

// How b maps onto a table stored from one side: the colours and ranks
// flipped when the material stands the other way round (or, in a table of
// like material, when black is to move), and which side's coding to read.
struct Orientation {
  // Both flips are XOR masks, 0 for none. A square_flip of 0x38 mirrors the rank and keeps the
  // file: a2 (8) becomes a7 (48).
  int colour_flip, square_flip, side;
};

Orientation orientation(const Board &b, const Table &t, const std::string &stored_key) {
  const bool black = b.to_move() == BLACK;
  if (t.symmetric) return {black ? 8 : 0, black ? 0x38 : 0, 0};
  const bool flip = side_name(b, WHITE) + "v" + side_name(b, BLACK) != stored_key;
  // The side is the one to move as the table sees it. If the table is KQvKR and black has the
  // queen and the move, the flip turns black into the table's white, and side is 0.
  return {flip ? 8 : 0, flip ? 0x38 : 0, flip ? !black : black};
}

// The pawns of the leading kind go first, the one on the lowest FLAP
// square in front; file is the coding's file they pick.
bool place_leading_pawns(const Board &b, const Table &t, int lead_code, const Orientation &o,
                         int *pos, int &file) {
  const int lead = lead_code ^ o.colour_flip;
  bitboard bb = b.kind_to_board(code_kind(lead)) & b.color_to_board(Color(lead >> 3));
  int i = 0;
  for (; bb && i < t.pawns[0]; bb &= bb - 1) pos[i++] = __builtin_ctzll(bb) ^ o.square_flip;
  // Pawns left over, or too few of them, mean that b does not match the table.
  if (bb || i != t.pawns[0]) return false;
  for (int k = 1; k < t.pawns[0]; k++)
    if (FLAP[pos[0]] > FLAP[pos[k]]) std::swap(pos[0], pos[k]);
  // This must follow the swaps, since the pawn now in front decides the file.
  file = FILE_TO_FILE[pos[0] & 7];
  return true;
}

}  // namespace

// Gives the stored result for the side to move: 2 a win, 1 a win the fifty-move rule turns into a
// draw, 0 a draw, and the same below zero for losses. The stored value need not be right where a
// capture is best, so probe_ab tries the captures as well.
bool Tablebases::table_wdl(const Board &b, int &wdl) const {
  // Bare kings are a draw and are answered without a table.
  if (b.occupied == b.kings) {
    wdl = 0;
    return true;
  }
  const Table *t = find(b);
  if (!t) return false;
  const Orientation o = orientation(b, *t, t->key);
  int pos[MAX_PIECES];
  const Coding *c;
  if (!t->has_pawns) {
    c = &t->wdl[0][o.side];
    // Without pawns a position and its mirror image have the same result, so the ranks need no
    // flip here.
    if (!gather(b, *c, t->num, o.colour_flip, 0, pos, 0)) return false;
  } else {
    int f;
    // The leading pawn's code is read from the first coding because the file, which picks the
    // coding to use, is known only once the pawns are placed.
    if (!place_leading_pawns(b, *t, t->wdl[0][0].pieces[0], o, pos, f)) return false;
    c = &t->wdl[f][o.side];
    if (!gather(b, *c, t->num, o.colour_flip, o.square_flip, pos, t->pawns[0])) return false;
  }
  if (!c->present) return false;
  uint64_t idx;
  if (!t->encode(*c, pos, idx)) return false;
  unsigned v;
  if (!decompress(t->wdl_map.bytes, c->pairs, idx, true, v) || v > 4) return false;
  wdl = static_cast<int>(v) - 2;
  return true;
}

// DTZ is stored for one side to move only. When that is the other side, the call succeeds with
// stored false and dtz unset, and the caller must search one ply. The wdl of b must be known
// already, since it decides how the stored number is read.
bool Tablebases::table_dtz(const Board &b, int wdl, int &dtz, bool &stored) const {
  const Table *t = find(b);
  if (!t || !t->has_dtz) return false;
  const Orientation o = orientation(b, *t, t->dtz_key);
  int pos[MAX_PIECES];
  int f = 0;
  if (!t->has_pawns) {
    // In a table of like material either side to move can be read, as orientation has already
    // turned the board.
    if (int(t->dtz_flags[0] & 1) != o.side && !t->symmetric) {
      stored = false;
      return true;
    }
    if (!gather(b, t->dtz[0], t->num, o.colour_flip, 0, pos, 0)) return false;
  } else {
    if (!place_leading_pawns(b, *t, t->dtz[0].pieces[0], o, pos, f)) return false;
    if (int(t->dtz_flags[f] & 1) != o.side) {
      stored = false;
      return true;
    }
    if (!gather(b, t->dtz[f], t->num, o.colour_flip, o.square_flip, pos, t->pawns[0])) return false;
  }
  const Coding &c = t->dtz[f];
  uint64_t idx;
  if (!t->encode(c, pos, idx)) return false;
  const Bytes &d = t->dtz_map.bytes;
  unsigned v;
  if (!decompress(d, c.pairs, idx, false, v)) return false;
  const unsigned flags = t->dtz_flags[f];
  // Both arrays are indexed by wdl + 2, from loss to win. The first picks the value map for that
  // result, the second the flag telling that its numbers are already in plies.
  const int to_map[5] = {1, 3, 0, 2, 0};
  const unsigned pa_flags[5] = {8, 0, 0, 0, 4};
  if (flags & 2) {
    const size_t m = t->dtz_map_idx[f][to_map[wdl + 2]];
    if (!(flags & 16)) {
      if (!d.u8(t->dtz_map_base + m + v, v)) return false;
    } else {
      // With flag 16 the map entries are two bytes wide, so the offset doubles.
      if (!d.u16le(t->dtz_map_base + 2 * (m + v), v)) return false;
    }
  }
  int r = static_cast<int>(v);
  // Numbers not marked as plies count full moves and are doubled: 7 becomes 14. Results of 1 and
  // -1 are doubled in every case. The sign is left to the caller.
  if (!(flags & pa_flags[wdl + 2]) || (wdl & 1)) r *= 2;
  dtz = r;
  stored = true;
  return true;
}

namespace {

// Calls visit with each legal move and the board after it, until visit returns false. Generated
// moves are only pseudo-legal, so each is tried on a fresh copy, and one that apply rejects is
// skipped.
template <class F>
void for_each_legal(const Board &b, F &&visit) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    Board c = b;
    if (!c.apply(moves.move[i])) continue;
    if (!visit(moves.move[i], c)) return;
  }
}

bool is_capture(const Board &b, const Move &m) {
  // En passant is left out on purpose: the tables know nothing of it, and best_en_passant weighs
  // it separately.
  return !m.is_en_passant() && (b.other_pieces() & (1ULL << m.to));
}

// The tables hold no positions with castling rights, so the probes refuse a board that has any.
bool has_castling(const Board &b) {
  return b.flags.w_can_k_castle || b.flags.w_can_q_castle || b.flags.b_can_k_castle ||
         b.flags.b_can_q_castle;
}

// The DTZ of a position whose best move resets the clock: 1 or -1 for a full win or loss, 101 or
// -101 for one the fifty-move rule makes a draw, just past its 100 plies.
int dtz_before_zeroing(int wdl) {
  return wdl == 0 ? 0 : (wdl > 0 ? 1 : -1) * (wdl == 2 || wdl == -2 ? 1 : 101);
}

}  // namespace

// The result of b resolving the captures first, as a search with alpha and
// beta: success 2 when a capture decides it, 1 when the table does.
bool Tablebases::probe_ab(const Board &b, int alpha, int beta, int &v, int &success) const {
  if (pop_count(b.occupied) > largest + 1) return false;
  bool ok = true, cut = false;
  Board local = b;
  local.set_network(false);
  for_each_legal(local, [&](const Move &m, Board &after) {
    if (!is_capture(local, m)) return true;
    int cv, cs;
    // The window is negated and swapped for the opponent, and the value negated on return.
    // Recursion ends because each capture takes a piece off the board.
    if (!probe_ab(after, -beta, -alpha, cv, cs)) {
      ok = false;
      return false;
    }
    cv = -cv;
    if (cv > alpha) {
      if (cv >= beta) {
        v = cv;
        success = 2;
        cut = true;
        return false;
      }
      alpha = cv;
    }
    return true;
  });
  if (!ok) return false;
  if (cut) return true;
  int tv;
  if (!table_wdl(local, tv)) return false;
  // The better of captures and table counts. When a winning capture is as good as the table's
  // value, success is 2, telling probe_dtz_no_ep that a zeroing move already keeps the win.
  if (alpha >= tv) {
    v = alpha;
    success = 1 + (alpha > 0);
  } else {
    v = tv;
    success = 1;
  }
  return true;
}

// Finds the best result among the legal en passant captures; best stays at -3, below every real
// result, when there are none. other_moves tells whether any other legal move exists, which
// callers need to recognise a stalemate.
bool Tablebases::best_en_passant(const Board &root, int &best, bool &other_moves) const {
  best = -3;
  other_moves = false;
  bool ok = true;
  for_each_legal(root, [&](const Move &m, Board &after) {
    if (!m.is_en_passant()) {
      other_moves = true;
      return true;
    }
    int v, success;
    if (!probe_ab(after, -2, 2, v, success)) {
      ok = false;
      return false;
    }
    best = std::max(best, -v);
    return true;
  });
  return ok;
}

bool Tablebases::probe_wdl(const Board &b, int &wdl) const {
  if (largest == 0 || pop_count(b.occupied) > largest || has_castling(b)) return false;
  Board root = b;
  root.set_network(false);
  int v, success;
  if (!probe_ab(root, -2, 2, v, success)) return false;
  // Without an en passant target the value stands. Otherwise v was found as if the capture did not
  // exist and has to be compared with it.
  if (!root.en_passant_target()) {
    wdl = v;
    return true;
  }
  int v1;
  bool other_moves;
  if (!best_en_passant(root, v1, other_moves)) return false;
  if (v1 > -3) {
    // An en passant capture is optional, so it counts only if no worse than v. The exception is a
    // draw with no other legal move: the table saw stalemate, but the capture is forced, so a v of
    // 0 and v1 of -2 give -2.
    if (v1 >= v)
      v = v1;
    else if (v == 0 && !other_moves)
      v = v1;
  }
  wdl = v;
  return true;
}

bool Tablebases::probe_dtz_no_ep(const Board &b, int &dtz) const {
  int wdl, success;
  if (!probe_ab(b, -2, 2, wdl, success)) return false;
  if (wdl == 0) {
    dtz = 0;
    return true;
  }
  // A winning capture zeroes the clock at once, so no DTZ table is needed.
  if (success == 2) {
    dtz = dtz_before_zeroing(wdl);
    return true;
  }
  bool ok = true, found = false;
  if (wdl > 0) {
    // A pawn move that keeps the result zeroes the counter at once.
    for_each_legal(b, [&](const Move &m, Board &after) {
      // Captures were weighed by probe_ab and en passant is weighed by the caller, so only quiet
      // pawn moves are left to try.
      if (m.get_kind() != PAWN || m.is_en_passant() || is_capture(b, m)) return true;
      int v;
      if (!probe_wdl(after, v)) {
        ok = false;
        return false;
      }
      if (-v == wdl) {
        dtz = wdl == 2 ? 1 : 101;
        found = true;
        return false;
      }
      return true;
    });
    if (!ok) return false;
    if (found) return true;
  }
  int stored_dtz;
  bool stored;
  if (!table_dtz(b, wdl, stored_dtz, stored)) return false;
  if (stored) {
    // The stored number counts on from the zeroing base: 14 gives 15 for a win, -15 for a loss and
    // 115 for a win spoiled by the fifty-move rule.
    dtz = dtz_before_zeroing(wdl) + (wdl > 0 ? stored_dtz : -stored_dtz);
    return true;
  }
  // The table holds the other side to move: one ply of search.
  if (wdl > 0) {
    // Zeroing moves that keep the win were dealt with above, so the shortest win is sought among
    // the other moves: a reply position at -14 makes this one 15.
    int best = 0xFFFF;
    for_each_legal(b, [&](const Move &m, Board &after) {
      if (m.get_kind() == PAWN || is_capture(b, m)) return true;
      int v;
      if (!probe_dtz(after, v)) {
        ok = false;
        return false;
      }
      v = -v;
      // A mated position also probes as -1, so mate is told apart here and counts 1 rather than 2.
      if (v == 1 && after.in_check(after.to_move()) && after.child_count() == 0)
        best = 1;
      else if (v > 0 && v + 1 < best)
        best = v + 1;
      return true;
    });
    if (!ok) return false;
    dtz = best;
    return true;
  }
  // The losing side holds out as long as it can, so the most negative value wins. With no legal
  // move at all, best stays -1.
  int best = -1;
  for_each_legal(b, [&](const Move &, Board &after) {
    int v;
    if (after.half_move_clock == 0) {
      if (wdl == -2) {
        v = -1;
      } else {
        int s;
        if (!probe_ab(after, 1, 2, v, s)) {
          ok = false;
          return false;
        }
        // The narrow window only asks whether the opponent now wins in full. Such a move throws
        // away the draw under the fifty-move rule and counts 0, which the minimum below passes
        // over.
        v = v == 2 ? 0 : -101;
      }
    } else {
      if (!probe_dtz(after, v)) {
        ok = false;
        return false;
      }
      v = -v - 1;
    }
    best = std::min(best, v);
    return true;
  });
  if (!ok) return false;
  dtz = best;
  return true;
}

bool Tablebases::probe_dtz(const Board &b, int &dtz) const {
  if (largest == 0 || pop_count(b.occupied) > largest || has_castling(b)) return false;
  Board root = b;
  root.set_network(false);
  // DTZ is counted from this position alone; root_moves adds the game's clock itself.
  root.half_move_clock = 0;
  int v;
  if (!probe_dtz_no_ep(root, v)) return false;
  if (!root.en_passant_target()) {
    dtz = v;
    return true;
  }
  int v1;
  bool other_moves;
  if (!best_en_passant(root, v1, other_moves)) return false;
  if (v1 > -3) {
    const int wdl_to_dtz[5] = {-1, -101, 0, 101, 1};
    // An en passant capture zeroes the clock, so its result turns straight into one of the five
    // base values.
    v1 = wdl_to_dtz[v1 + 2];
    // The capture replaces v only when it gives a better result, or an equal one at least as soon:
    // a loss of -20 gives way to -101, which is a draw under the rule, while a win of 15 gives way
    // only to 1.
    if (v < -100) {
      if (v1 >= 0) v = v1;
    } else if (v < 0) {
      if (v1 >= 0 || v1 < -100) v = v1;
    } else if (v > 100) {
      if (v1 > 0) v = v1;
    } else if (v > 0) {
      if (v1 == 1) v = v1;
    } else if (v1 >= 0) {
      v = v1;
    } else if (!other_moves) {
      // As in probe_wdl, a draw without other moves was a false stalemate, and the forced capture
      // decides.
      v = v1;
    }
  }
  dtz = v;
  return true;
}

// Fills keep with the moves that hold the best result and sets wdl to that result. It returns
// false, leaving both untouched, when a probe fails or b has no legal move.
bool Tablebases::root_moves(const Board &b, bool fifty_move_rule, std::vector<Move> &keep,
                            int &wdl) const {
  if (largest == 0 || pop_count(b.occupied) > largest || has_castling(b)) return false;
  Board root = b;
  root.set_network(false);
  const int clock = b.half_move_clock;
  struct Ranked {
    Move move;
    int rank, dtz;
  };
  std::vector<Ranked> ranked;
  // By DTZ: the plies to the next zeroing move after each move, against
  // the plies the fifty-move rule leaves.
  bool ok = true;
  for_each_legal(root, [&](const Move &m, Board &after) {
    int d;
    if (after.half_move_clock == 0) {
      int w;
      // The assignment both records the failure and, being false, stops the loop.
      if (!probe_wdl(after, w)) return ok = false;
      d = dtz_before_zeroing(-w);
    } else if (after.in_check(after.to_move()) && after.child_count() == 0) {
      d = 1;
    } else {
      int cd;
      if (!probe_dtz(after, cd)) return ok = false;
      // The child's number is negated and one ply added for the move itself: -14 becomes 15, and
      // 14 becomes -15.
      d = cd < 0 ? 1 - cd : cd > 0 ? -cd - 1 : 0;
    }
    int rank = 0;
    // A win 15 plies from zeroing ranks 2 with the clock at 80 (95 in all), but only 1 with the
    // clock at 90, since 105 passes the limit.
    if (d > 0) rank = !fifty_move_rule || d + clock <= 100 ? 2 : 1;
    if (d < 0) rank = !fifty_move_rule || -d + clock <= 100 ? -2 : -1;
    ranked.push_back({m, rank, d});
    return true;
  });
  if (!ok) {
    // Without DTZ, by WDL alone.
    ranked.clear();
    ok = true;
    for_each_legal(root, [&](const Move &m, Board &after) {
      int w;
      if (!probe_wdl(after, w)) return ok = false;
      w = -w;
      // Without the fifty-move rule, spoiled wins and losses count in full.
      if (!fifty_move_rule && (w == 1 || w == -1)) w *= 2;
      // With each dtz at 0, the choice below keeps every move of the best rank.
      ranked.push_back({m, w, 0});
      return true;
    });
    if (!ok) return false;
  }
  if (ranked.empty()) return false;
  int best = -3;
  for (const Ranked &r : ranked) best = std::max(best, r.rank);
  // A win is played by the shortest way to its next zeroing move (a win
  // merely kept in reach of the rule, move after move, can run the clock
  // out); likewise the shortest way to a spoiled win, the longest to a loss.
  // A draw keeps every drawing move.
  int best_dtz = 0;
  bool first = true;
  for (const Ranked &r : ranked)
    if (r.rank == best && best != 0) {
      // The smallest signed number serves both sides: of wins at 5 and 9 it takes 5, of losses at
      // -10 and -30 it takes -30.
      if (first || r.dtz < best_dtz) best_dtz = r.dtz;
      first = false;
    }
  keep.clear();
  for (const Ranked &r : ranked)
    if (r.rank == best && (best == 0 || r.dtz == best_dtz)) keep.push_back(r.move);
  wdl = best;
  return true;
}
