// What one search is asked to do, and what it reports while and after it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/common.h"
#include "chess/move.h"
#include "chess/syzygy.h"

// The most best lines a search reports (the MultiPV option's maximum).
const int MAX_MULTIPV = 64;

// The limits of one search. Zero or negative means "none" throughout; with
// no limit at all the search runs until it is stopped.
struct Search_Limits {
  int depth = 0;     // deepest iteration
  uint64 nodes = 0;  // nodes of the main thread
  // Spend the nodes whatever the clock's plan: a clock only stops the search
  // at its hard limit (the strength limit, whose levels are a node budget).
  bool spend_nodes = false;
  int mate = 0;           // stop at a mate in this many moves or fewer
  int64 movetime = -1;    // milliseconds for this move, used to its end
  int64 time = -1;        // milliseconds on the clock of the side to move
  int64 increment = 0;    // milliseconds added after the move
  int movestogo = 0;      // moves to the next time control, 0 for none
  int64 overhead = 30;    // milliseconds kept back for what follows the search
  bool infinite = false;  // until stopped (analysis)
  // Thinking on the opponent's time: no deadline until *ponderhit is set,
  // then the clock above counts from that moment.
  bool ponder = false;
  const std::atomic<bool> *ponderhit = nullptr;
  // The root moves to consider (empty: all of them) and how many best lines
  // to report.
  std::vector<Move> searchmoves;
  int multipv = 1;
  // The tablebases the search probes (none when null), and how.
  const Tablebases *tablebases = nullptr;
  Tablebase_Settings tablebase_settings;
};

enum class Bound_Report { EXACT, LOWER, UPPER };

// One line of the thinking output: a completed iteration's principal
// variation, or its fail-high or fail-low bound. The score is in the
// reported scale (search/score.h).
struct Search_Report {
  int depth = 0;
  int seldepth = 0;
  int multipv = 1;
  Score score = 0;
  Bound_Report bound = Bound_Report::EXACT;
  uint64 nodes = 0;
  uint64 qnodes = 0;
  uint64 time_ms = 0;
  uint64 nps = 0;
  int hashfull = 0;  // per mille
  uint64 tbhits = 0;
  std::vector<Move> pv;
};

// The answer of a search: the move to play and the reply it expects (none
// when the line is shorter), with the last completed iteration's figures.
// How one search uses the tablebases (its limits' as it began): the tables,
// the most pieces it probes (0: none), the least depth left at which it
// probes, and whether wins and losses past the fifty-move rule are draws.
struct Tablebase_Use {
  const Tablebases *tables = nullptr;
  int cardinality = 0;
  int probe_depth = 1;
  bool fifty_move_rule = true;
};

struct Search_Result {
  Move best = NULL_MOVE;
  Move ponder = NULL_MOVE;
  Score score = 0;
  int depth = 0;
  uint64 nodes = 0;
  std::vector<Move> pv;
  // The best lines of the last completed iteration, best first: as many as
  // the limits' multipv asked for and the root has moves.
  struct Line {
    Move move;
    Score score;
  };
  std::vector<Line> lines;
  bool stopped = false;  // ended by the stop flag or the poll, not by its limits
};
