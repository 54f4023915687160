// The engine's game record and its searches.
#include "engine/engine.h"

#include <algorithm>

#include "base/util.h"

namespace {

// The default search's limits from the engine's.
Search_Limits limits_from(const Search_Controls &c) {
  Search_Limits l;
  l.overhead = c.move_overhead;
  if (c.fixed_depth > 0) l.depth = std::min(c.fixed_depth, MAX_DEPTH);
  l.nodes = c.node_limit;
  l.mate = c.mate_limit;
  l.ponder = c.ponder;
  l.searchmoves = c.searchmoves;
  if (c.infinite) {
    l.infinite = true;
    l.depth = 0;
  } else if (c.fixed_time >= 0) {
    l.movetime = c.fixed_time;
  } else if (c.time_remaining >= 0) {
    l.time = c.time_remaining;
    l.increment = std::max(0, c.increment);
    l.movestogo = c.moves_remaining > 0 ? c.moves_remaining : 0;
  } else if (l.depth == 0 && l.nodes == 0 && l.mate == 0) {
    // No control at all: the default time per move.
    l.movetime = DEFAULT_MOVE_TIME_MS;
  }
  return l;
}

}  // namespace

Engine::Engine() { classic.pawns = &pawn_table; }

void Engine::play(const Move &m) {
  history.push_back(board);
  board.apply(m);
}

void Engine::start_position(const Board &b) {
  board = b;
  history.clear();
}

bool Engine::take_back(int plies) {
  if (plies < 1 || static_cast<size_t>(plies) > history.size()) return false;
  board = history[history.size() - static_cast<size_t>(plies)];
  history.resize(history.size() - static_cast<size_t>(plies));
  return true;
}

Board Engine::start_board() const {
  Board b = Board::startpos();
  b.chess960 = chess960;
  return b;
}

void Engine::set_chess960(bool on) {
  chess960 = on;
  board.chess960 = on;
  for (Board &b : history) b.chess960 = on;
}

int Engine::repetitions() const {
  int count = 1;
  for (const Board &b : history)
    if (b.hash == board.hash) count++;
  return count;
}

Status Engine::status() const { return game_status(board, repetitions()); }

void Engine::load_repetitions() {
  classic.rep_table.clear();
  for (const Board &b : history) classic.rt_push(b);
  classic.rt_push(board);
}

std::string Engine::set_book_file(const std::string &path) {
  book.close();
  book_file = path == "<empty>" ? "" : path;
  book_file_tried = true;
  if (book_file.empty() || book.open(book_file)) return "";
  return book.problem();
}

Move Engine::book_move(std::string &problem) {
  problem.clear();
  if (!own_book || !position_ok) return NULL_MOVE;
  if (!book.is_open()) {
    if (book_file_tried || book_file.empty()) return NULL_MOVE;
    problem = set_book_file(book_file);
    if (!book.is_open()) return NULL_MOVE;
  }
  return book.pick(board, book_random);
}

Default_Search &Engine::default_search() {
  if (!default_searcher) {
    default_searcher = std::make_unique<Default_Search>(1);
    default_searcher->use_pawn_table(pawn_table);
    // Its table is had at the Hash size by its first search.
    default_searcher->release_hash(hash_mb);
  }
  return *default_searcher;
}

Search_Result Engine::think_default(const Board &position, bool in_game, Stop_Flags &stops,
                                    const Think_Callbacks &callbacks) {
  Search_Limits l = limits_from(limits);
  l.multipv = multipv;
  l.ponderhit = &stops.ponderhit;
  l.tablebases = &tablebases;
  l.tablebase_settings = tablebase_settings;
  // A limited strength holds a game's searches to its nodes, spent whatever
  // the clock (so that a level plays the same at any control that leaves it
  // the time), and chooses among its best lines; an analysis without end is
  // not limited.
  const bool limited = strength.enabled && !l.infinite;
  if (limited) {
    const uint64 budget = Strength_Limit::nodes_for(strength.elo);
    l.nodes = l.nodes > 0 ? std::min(l.nodes, budget) : budget;
    l.spend_nodes = true;
    l.multipv = std::max(l.multipv, Strength_Limit::lines_for(strength.elo));
  }
  std::vector<hash_t> keys;
  if (in_game)
    for (const Board &b : history) keys.push_back(b.hash);
  search_start = now_ms();
  // The strength limit's levels were measured with the hand evaluation up to
  // HAND_TOP and with the network above.
  default_search().set_network(use_nnue &&
                               (!limited || Strength_Limit::uses_network(strength.elo)));
  Search_Result result =
      default_search().search(position, keys, l, stops.stop, callbacks.report, callbacks.poll);
  if (limited && !result.lines.empty() && !stops.abort.load(std::memory_order_relaxed)) {
    const Search_Result::Line &top = result.lines[0];
    const Search_Result::Line &pick = result.lines[strength.choose(result.lines)];
    if (callbacks.strength_choice) callbacks.strength_choice(top, pick);
    if (pick.move != result.best) {
      result.best = pick.move;
      result.pv.assign(1, pick.move);
    }
  }
  return result;
}

void Engine::use_classic_search(bool on) {
  if (on == classic_search) return;
  classic_search = on;
  // The table of the search left is given back; the one taken up is had
  // (at the Hash size) when it is first used.
  if (on)
    default_search().release_hash(hash_mb);
  else
    classic.tt.unmap(hash_mb);
}

bool Engine::set_hash(unsigned megabytes) {
  // Only the table of the search in use is had now; the other one's memory
  // is given back, and it is had at its new size when its search is next used.
  if (!(classic_search ? classic.tt.resize(megabytes) : default_search().set_hash(megabytes)))
    return false;
  hash_mb = megabytes;
  if (classic_search)
    default_search().release_hash(megabytes);
  else
    classic.tt.unmap(megabytes);
  return true;
}

bool Engine::set_threads(int n) {
  const int before = classic_threads.count();
  if (classic_threads.set_count(classic, n) && default_search().set_threads(n)) return true;
  // The helpers that were are gone with the attempt: as many are started again.
  classic_threads.set_count(classic, before);
  default_search().set_threads(before);
  return false;
}

void Engine::prepare_tables() {
  // Only the table of the search in use is had and touched; the default
  // search's is made when first asked for, so asking for it here keeps that
  // out of the first search's time.
  if (classic_search)
    classic.tt.prepare();
  else
    default_search().prepare_hash();
  pawn_table.allocate();
}

void Engine::new_game() { classic.new_game(); }

void Engine::clear_hash() {
  classic.tt.clear();
  default_search().clear();
}

Engine::Progress Engine::progress() {
  Progress p;
  p.start = classic_search ? classic.search_start : search_start;
  if (p.start == 0) return p;
  if (classic_search) {
    p.nodes = classic.total_nodes();
    p.depth = classic.root_depth;
    return p;
  }
  const Default_Search::Progress d = default_search().progress();
  p.nodes = default_search().nodes();
  p.depth = d.depth;
  p.counts_moves = true;
  p.moves = d.moves;
  p.moves_left = d.moves_left;
  return p;
}

Classic_Answer Engine::think_classic(const Board &position, bool in_game, const Stop_Flags &stops,
                                     const Classic_Callbacks &callbacks) {
  if (in_game)
    load_repetitions();
  else
    classic.rep_table.clear();
  classic.controls = limits;
  if (limits.ponder) classic.controls.infinite = true;
  classic.controls.searchmoves.clear();
  classic.stops = &stops;
  classic.reports = &callbacks;
  Classic_Answer answer;
  Board b = position;
  answer.move = classic.choose_move(b, MAX_DEPTH);
  answer.aborted = classic.abort_search;
  const Move_Vector &pv = classic.last_pv;
  if (answer.move != NULL_MOVE && pv.count > 1 && pv.move[0] == answer.move)
    answer.reply = pv.move[1];
  classic.stops = nullptr;
  classic.reports = nullptr;
  return answer;
}

bool Engine::ponder_hit() {
  if (!limits.ponder) return false;
  limits.ponder = false;
  if (classic_search) {
    classic.controls.ponder = false;
    classic.controls.infinite = false;
    classic.allot_time(now_ms());
  }
  return true;
}
