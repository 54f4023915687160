// The classic search's thinking in the form of each protocol.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "base/common.h"
#include "chess/board.h"
// The classic search's reports (Classic_Line, Classic_Summary, its
// callbacks), as the engine's think_classic hands them on.
#include "engine/engine.h"

// A score as the xboard protocol sends it: centipawns, or 100000 + N for a
// mate in N moves and -100000 - N for a mate against the side in N moves.
int xboard_score(Score s);

// The columns of a line of the native thinking table, both searches': the
// depth, the score (or the mate), the seconds, the full-width and the
// capture-search nodes, and the gap before the line's moves.
void native_columns(std::ostream &out, int depth, Score score, uint64 ms, uint64 search_nodes,
                    uint64 qsearch_nodes);

// Writes the classic search's thinking: under xboard and UCI its lines in
// their form, in the native protocol a header, a table of lines and a
// summary of the statistics.
class Classic_Thinking {
 public:
  // The native header before the first line: the side to move, the move
  // number and the halfmove clock, and the table's column names.
  static std::string header(const Board &root);
  std::string line(Protocol p, const Board &root, const Classic_Line &l);
  std::string summary(const Classic_Summary &s);
  // Callbacks that write the text above for protocol p through write.
  Classic_Callbacks callbacks(Protocol p, std::function<void(const std::string &)> write);

 private:
  // The native text is formatted on one stream, which carries its number
  // format from line to line and from search to search: the table's times
  // leave it fixed with two decimals, the speed two digits, and the summary
  // shows its rates in what the text before it left.
  std::ostringstream native;
  std::string take_native();
};
