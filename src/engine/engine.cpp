// The engine's game record and its searches.
#include "engine/engine.h"

Engine::Engine() = default;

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

Default_Search &Engine::default_search() {
  if (!default_searcher) {
    default_searcher = std::make_unique<Default_Search>(1);
    // Its table is had at the Hash size by its first search.
    default_searcher->release_hash(hash_mb);
  }
  return *default_searcher;
}
