// The input reader thread and its queue of lines.
#include "protocol/input.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

// Turns a file descriptor into a queue of lines that other threads can take, inspect or filter. A
// detached thread runs read_loop, which splits the bytes into lines and appends them, waiting when
// the queue is full; pop and scan make room again. The lines, their byte total and the end mark
// are guarded by one mutex, while atomic flags repeat parts of that state for readers that don't
// take it. The queue is allocated and not deleted here, so no static destructor pulls it from
// under a reader still running at exit.
Input_Queue &input = *new Input_Queue;

namespace {

// True when line's first word is word, which is in lower case.
bool first_word_is(const std::string &line, const char *word) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  for (const char *w = word; *w; w++, i++)
    if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != *w) return false;
  // The word must end here: "quit;" and "Quit now" match "quit", "quitter" does not.
  return i == line.size() || line[i] == ' ' || line[i] == '\t' || line[i] == ';';
}

}  // namespace

bool is_quit_line(const std::string &line) { return first_word_is(line, "quit"); }

void Input_Queue::start(int fd) {
  if (reader.joinable()) return;
  interactive = isatty(fd) != 0;
  reader = std::thread(&Input_Queue::read_loop, this, fd);
  // The reader may be blocked in read() when the program ends; nothing
  // waits for it.
  reader.detach();
}

// Recomputes the flags from the queue, so the caller must hold the lock and call this after each
// change. A QUIT at the front stops a diagnostic only when input is a terminal; piped input lets
// it finish.
void Input_Queue::note_change() {
  const bool quit = !lines.empty() && is_quit_line(lines.front());
  quit_next.store(quit, std::memory_order_relaxed);
  drained_flag.store(end && lines.empty(), std::memory_order_relaxed);
  stop_diagnostic.store(quit && interactive, std::memory_order_relaxed);
}

void Input_Queue::read_loop(int fd) {
  std::string partial;
  char buffer[4096];
  // The whole lines of one read are queued together: a search that sees one
  // of them sees the others, whatever the threads' timing.
  std::deque<std::string> got;
  auto deliver = [&] {
    std::unique_lock<std::mutex> guard(lock);
    while (!got.empty()) {
      // Tested before the line is added, so a single line longer than the byte limit still gets in
      // once there is room.
      if (lines.size() >= MAX_WAITING_LINES || bytes >= MAX_WAITING_BYTES) {
        // Full: what is there is told first, then the reader waits for room.
        note_change();
        has_news.store(true, std::memory_order_relaxed);
        arrived.notify_all();
        room.wait(guard,
                  [this] { return lines.size() < MAX_WAITING_LINES && bytes < MAX_WAITING_BYTES; });
      }
      bytes += got.front().size();
      lines.push_back(std::move(got.front()));
      got.pop_front();
    }
    note_change();
    has_news.store(true, std::memory_order_relaxed);
    arrived.notify_all();
  };
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file and read errors other than EINTR both end the input.
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; i++) {
      const char ch = buffer[i];
      if (ch == '\n') {
        if (!partial.empty() && partial.back() == '\r') partial.pop_back();
        got.push_back(std::move(partial));
        partial.clear();
      } else {
        partial += ch;
      }
    }
    if (!got.empty()) deliver();
  }
  // A last line without a newline still counts, and is queued before end is set.
  if (!partial.empty()) got.push_back(std::move(partial));
  if (!got.empty()) deliver();
  std::lock_guard<std::mutex> guard(lock);
  end = true;
  note_change();
  has_news.store(true, std::memory_order_relaxed);
  arrived.notify_all();
}

// Blocks until a line or the end comes. Lines queued before the end are still handed out; false
// means none remain.
bool Input_Queue::pop(std::string &line) {
  std::unique_lock<std::mutex> guard(lock);
  arrived.wait(guard, [this] { return !lines.empty() || end; });
  if (lines.empty()) return false;
  line = std::move(lines.front());
  lines.pop_front();
  bytes -= line.size();
  note_change();
  // Lines left behind stay news, so wait_for_news won't sleep on them.
  has_news.store(!lines.empty() || end, std::memory_order_relaxed);
  room.notify_all();
  return true;
}

bool Input_Queue::waiting() const {
  std::lock_guard<std::mutex> guard(lock);
  return !lines.empty() || end;
}

bool Input_Queue::starts_with(const std::string &word) const {
  std::lock_guard<std::mutex> guard(lock);
  if (lines.empty()) return false;
  const std::string &l = lines.front();
  const size_t first = l.find_first_not_of(" \t");
  if (first == std::string::npos || l.size() - first < word.size()) return false;
  for (size_t i = 0; i < word.size(); i++)
    if (std::tolower(static_cast<unsigned char>(l[first + i])) != word[i]) return false;
  return true;
}

// Searches the whole queue, not just its front, and counts the end of input as a quit.
bool Input_Queue::quit_waiting() const {
  std::lock_guard<std::mutex> guard(lock);
  if (end) return true;
  for (const std::string &l : lines)
    if (is_quit_line(l)) return true;
  return false;
}

// The judge runs with the lock held, so it must not call methods here that lock.
bool Input_Queue::scan(const std::function<Verdict(const std::string &)> &judge) {
  std::lock_guard<std::mutex> guard(lock);
  has_news.store(false, std::memory_order_relaxed);
  bool ended = false;
  for (auto i = lines.begin(); i != lines.end() && !ended;) {
    switch (judge(*i)) {
      case KEEP:
        ++i;
        break;
      case TAKE:
        bytes -= i->size();
        i = lines.erase(i);
        break;
      case TAKE_AND_STOP:
        bytes -= i->size();
        lines.erase(i);
        ended = true;
        break;
      case STOP:
        ended = true;
        break;
    }
  }
  note_change();
  room.notify_all();
  return ended;
}

void Input_Queue::wait_for_news(int timeout_ms) {
  std::unique_lock<std::mutex> guard(lock);
  arrived.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] {
    return has_news.load(std::memory_order_relaxed);
  });
}
