// The helper threads of a parallel search.
#include "classic/threads.h"

#include "eval/phash.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

Search_Threads::~Search_Threads() { end_all(); }

void Search_Threads::end_all() {
  {
    std::lock_guard<std::mutex> guard(lock);
    quitting = true;
  }
  changed.notify_all();
  for (Helper &h : helpers)
    if (h.thread.joinable()) h.thread.join();
  helpers.clear();
  quitting = false;
}

bool Search_Threads::set_count(Classic_Search &main, int threads) {
  if (threads < 1 || threads > MAX_THREADS) return false;
  if (threads == count() && (threads == 1 || main_engine == &main)) return true;
  end_all();
  main_engine = &main;
  main.helpers = nullptr;
  main.busy = nullptr;
  try {
    for (int i = 1; i < threads; i++) {
      Helper h;
      h.engine = std::make_unique<Classic_Search>(main.tt, main.controls);
      h.engine->stop_flag = &stop_flag;
      h.engine->busy = &busy;
      // Each helper skips its own pattern of depths, so that the threads
      // spread over the tree instead of searching it in step.
      static const int SKIP_SIZE[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
      static const int SKIP_PHASE[] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
      h.engine->skip_size = SKIP_SIZE[(i - 1) % 20];
      h.engine->skip_phase = SKIP_PHASE[(i - 1) % 20];
      Classic_Search *engine = h.engine.get();
      // Each helper's tables are had here, when the count is set, and
      // cleared: a count whose memory cannot be had is refused now, not in
      // the middle of a search, and no helper thread allocates.
      PHash::Entry *pawns = PHash::new_entries(HELPER_PAWN_ENTRIES);
      if (!pawns) throw std::bad_alloc();
      engine->own_pawns.adopt(pawns, HELPER_PAWN_ENTRIES);
      // A helper started between searches waits for the next one: the
      // round it has seen is the one of now, whenever its thread runs.
      h.thread = std::thread(&Search_Threads::helper_loop, this, engine, round);
      helpers.push_back(std::move(h));
    }
  } catch (const std::exception &) {
    end_all();
    return false;
  }
  if (!helpers.empty()) {
    main.helpers = this;
    main.busy = &busy;
  }
  return true;
}

void Search_Threads::helper_loop(Classic_Search *engine, uint64 seen) {
  for (;;) {
    Board b;
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return quitting || round != seen; });
      if (quitting) return;
      seen = round;
      b = root;
    }
    engine->helper_search(b);
    {
      std::lock_guard<std::mutex> guard(lock);
      searching--;
    }
    changed.notify_all();
  }
}

void Search_Threads::start(const Board &b) {
  {
    std::lock_guard<std::mutex> guard(lock);
    root = b;
    // The helpers wait: their records are theirs to set.
    for (Helper &h : helpers) {
      h.engine->rep_table = main_engine->rep_table;
      h.engine->completed_depth.store(0, std::memory_order_relaxed);
      // The main thread counts their nodes from its first poll on, before
      // a helper may have begun: the last search's count must not show.
      h.engine->published_nodes.store(0, std::memory_order_relaxed);
      h.engine->completed_pv.clear();
    }
    stop_flag.store(false, std::memory_order_relaxed);
    searching = static_cast<int>(helpers.size());
    round++;
  }
  changed.notify_all();
}

void Search_Threads::stop() {
  stop_flag.store(true, std::memory_order_relaxed);
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [&] { return searching == 0; });
}

uint64 Search_Threads::nodes() const {
  uint64 n = 0;
  for (const Helper &h : helpers) n += h.engine->published_nodes.load(std::memory_order_relaxed);
  return n;
}

int Search_Threads::deepest_completed() const {
  int depth = 0;
  for (const Helper &h : helpers)
    depth = std::max(depth, h.engine->completed_depth.load(std::memory_order_relaxed));
  return depth;
}

const Classic_Search *Search_Threads::deepest_helper() const {
  const Classic_Search *deepest = nullptr;
  for (const Helper &h : helpers)
    if (h.engine->completed_pv.count > 0 &&
        (!deepest || h.engine->completed_depth.load(std::memory_order_relaxed) >
                         deepest->completed_depth.load(std::memory_order_relaxed)))
      deepest = h.engine.get();
  return deepest;
}
