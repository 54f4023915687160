// Syzygy endgame tablebases: the WDL (.rtbw) and DTZ (.rtbz) files of the
// positions with few pieces, memory-mapped and read in place.
//
// WDL values are from the side to move: 2 win, 1 win spoiled by the
// fifty-move rule, 0 draw, -1 loss saved by it, -2 loss. DTZ is in plies to
// the next capture or pawn move on the best line (positive for the winner,
// negative for the loser, 0 in a draw), with the tables' rounding: it may be
// one ply more than the truth where that changes no result. Both assume the
// position was reached by a capture or a pawn move (the fifty-move counter
// at 0). The tables hold no position with castling rights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chess/board.h"

namespace Syzygy {
struct Table;
}

class Tablebases {
 public:
  Tablebases();
  ~Tablebases();
  Tablebases(const Tablebases &) = delete;
  Tablebases &operator=(const Tablebases &) = delete;

  // Drops the tables loaded before and loads those of the folders in path
  // (separated by ':'; empty for none). Every file refused gets one line in
  // messages, and a last line tells what was loaded. True when at least one
  // table loaded.
  bool init(const std::string &path, std::vector<std::string> &messages);
  void clear();

  // The most pieces (kings included) of any table loaded; 0 for none.
  int max_pieces() const { return largest; }
  int table_count() const { return static_cast<int>(tables.size()); }

  // False when the position is not in the tables (too many pieces, a table
  // missing or damaged, castling rights).
  bool probe_wdl(const Board &b, int &wdl) const;
  bool probe_dtz(const Board &b, int &dtz) const;

  // The moves of the root that keep its best result, ranked by DTZ and the
  // fifty-move counter of b: false when the root is not in the tables. With
  // fifty_move_rule off, wins and losses spoiled or saved by the rule count
  // as wins and losses. wdl is the root's result under that rule.
  bool root_moves(const Board &b, bool fifty_move_rule, std::vector<Move> &keep, int &wdl) const;

 private:
  std::vector<std::unique_ptr<Syzygy::Table>> tables;
  std::unordered_map<std::string, const Syzygy::Table *> by_key;
  int largest = 0;

  const Syzygy::Table *find(const Board &b) const;
  bool table_wdl(const Board &b, int &wdl) const;
  bool table_dtz(const Board &b, int wdl, int &dtz, bool &stored) const;
  bool probe_ab(const Board &b, int alpha, int beta, int &v, int &success) const;
  bool probe_dtz_no_ep(const Board &b, int &dtz) const;
  // The tables hold no en-passant rights: the best WDL of the root's
  // en-passant captures (-3 for none) and whether it has other moves.
  bool best_en_passant(const Board &root, int &best, bool &other_moves) const;
};

// How a search uses the tablebases (the engine's options).
struct Tablebase_Settings {
  int probe_depth = 1;          // the least depth left at which the search probes
  bool fifty_move_rule = true;  // wins and losses past the rule are draws
  int probe_limit = 7;          // the most pieces probed (and the tables' count)
};
