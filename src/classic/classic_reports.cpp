// What the classic search tells of its thinking: its lines and its summary.
#include "classic/classic_search.h"

#include <algorithm>

// Fills one record from the running counters and passes it to the callback, if one is set; helper
// threads clear reports, so they tell nothing.
void Classic_Search::report_line(const Board &b, int depth, Score s, const Move_Vector &pv) {
  if (!reports || !reports->line) return;
  const uint64 now = now_ms();
  Classic_Line line;
  line.depth = depth;
  line.score = s;
  line.elapsed_ms = now - search_start;
  line.iteration_ms = now - start_time;
  // This total takes in the helpers' nodes, while the two counts below are this thread's own for
  // the current iteration.
  line.nodes = total_nodes();
  line.search_nodes = stats.calls_to_search;
  line.qsearch_nodes = stats.calls_to_qsearch;
  line.seldepth = stats.seldepth;
  line.pv = pv;
  reports->line(b, line);
}

void Classic_Search::report_summary() {
  if (!reports || !reports->end) return;
  Classic_Summary summary{stats, {}, {}};
  summary.table = {tt.hits, tt.misses, tt.writes, tt.collisions};
  summary.pawns = {pawns->hits, pawns->misses, pawns->writes, pawns->collisions};
  reports->end(summary);
}
