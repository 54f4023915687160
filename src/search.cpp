// PLACEHOLDER so that the program links until the real search lands: plays
// the first legal move. The search developer replaces this whole file.
#include <cstdlib>
#include <cstring>

#include "search.h"

// Answers with the first legal move and keeps the state that callers set around it: the clock
// controls, the table's memory and a count of positions by hash. The constructor sizes the table
// and calls reset, which also empties the counts. A position must be given to rt_push each time it
// occurs, since is_triple_rep reads only those counts. choose_move uses neither controls nor
// counts.
uint64 Search_Engine::hh_table[MAX_PLY][2][64][64];

TTable::TTable(unsigned size) : sz(size), hits(0), misses(0), writes(0), collisions(0) {
  table = static_cast<Entry *>(std::calloc(size, sizeof(Entry)));
}
TTable::~TTable() { std::free(table); }
void TTable::clear() {
  std::memset(static_cast<void *>(table), 0, sizeof(Entry) * sz);
  clear_statistics();
}

Search_Engine::Search_Engine() : tt(TT_SIZE) { reset(); }

void Search_Engine::reset() {
  controls.mode = EXACT;
  controls.moves_ptc = controls.time_ptc = controls.increment = controls.fixed_time = -1;
  controls.fixed_depth = controls.time_remaining = controls.moves_remaining = -1;
  controls.deadline = 0;
  controls.interrupt_search = false;
  rt.clear();
  post = true;
}

void Search_Engine::set_level(int mptc, int tptc, int inc) {
  controls.moves_ptc = mptc;
  controls.time_ptc = tptc;
  controls.fixed_time = -1;
  controls.increment = inc;
  controls.mode = inc > 0 ? ICS : CONVENTIONAL;
  // A zero or negative value leaves the remaining time or moves as they were.
  if (tptc > 0) controls.time_remaining = tptc;
  if (mptc > 0) controls.moves_remaining = mptc;
}
void Search_Engine::set_fixed_time(int ms) {
  controls.mode = EXACT;
  controls.fixed_time = ms;
  controls.moves_ptc = controls.time_ptc = controls.increment = -1;
  controls.time_remaining = controls.moves_remaining = -1;
}
void Search_Engine::set_fixed_depth(int d) { controls.fixed_depth = d; }
void Search_Engine::set_time_remaining(int ms) { controls.time_remaining = ms; }

void Search_Engine::rt_push(const Board &b) { rt[b.hash]++; }
int Search_Engine::rep_count(const Board &b) const {
  // Looking up with find keeps a question about an unseen position from adding an entry.
  auto i = rt.find(b.hash);
  return i == rt.end() ? 0 : i->second;
}
bool Search_Engine::is_triple_rep(const Board &b) const { return rep_count(b) >= 3; }

Move Search_Engine::choose_move(Board &b, long) {
  Move_Vector moves(b);
  for (int i = 0; i < moves.count; i++) {
    // Each move is tried on a copy, so b is unchanged whether or not apply accepts it.
    Board c = b;
    if (c.apply(moves.move[i])) return moves.move[i];
  }
  return NULL_MOVE;
}
