// The input reader: a thread that reads standard input line by line into a
// queue, so that the command loop and a running search can both see what the
// interface has sent while the engine thinks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class Input_Queue {
 public:
  // What a scan of the waiting lines does with one line.
  enum Verdict { KEEP, TAKE, TAKE_AND_STOP, STOP };

  // Starts reading the file descriptor fd on a thread of its own. Lines are
  // read whole, however long.
  void start(int fd);

  // The next line, waiting for one; false at end of input once every line
  // has been taken.
  bool pop(std::string &line);

  // True when a line or the end of input waits; cheap enough for every poll.
  bool pending() const { return has_news.load(std::memory_order_relaxed); }

  // True when a line or the end of input waits to be popped.
  bool waiting() const;

  // True when the first waiting line begins with word (any case).
  bool starts_with(const std::string &word) const;

  // True when the next line to be carried out is QUIT: the program ends once
  // what runs now has ended, and a running search stops at once. Kept by the
  // reader as lines come and go, so that a search may look at it as often as
  // it likes.
  bool quit_is_next() const { return quit_next.load(std::memory_order_relaxed); }

  // True once the end of input has been read and every line before it taken.
  bool drained() const { return drained_flag.load(std::memory_order_relaxed); }

  // Set while QUIT is the next line and the input is a terminal: a long
  // diagnostic (perft, divide, an EPD run, a bench) that a person started
  // stops on it. A script's QUIT, and the end of input, wait for the
  // diagnostic to finish, as every line read before them does.
  const std::atomic<bool> &diagnostic_stop() const { return stop_diagnostic; }

  // True when a QUIT or the end of input waits anywhere in the queue: a
  // search without an end of its own stops for it, since the lines before it
  // cannot run until the search ends.
  bool quit_waiting() const;

  // Offers each waiting line, in order, to judge: KEEP leaves it, TAKE
  // removes it, TAKE_AND_STOP removes it and ends the scan, STOP leaves it
  // and ends the scan. Returns true when the scan was ended by a verdict.
  // judge runs with the queue locked and must not use the queue itself.
  bool scan(const std::function<Verdict(const std::string &)> &judge);

  // Waits until something arrives that the last scan did not see (a new line
  // or the end of input), or until timeout_ms has passed.
  void wait_for_news(int timeout_ms);

  // The reader stops reading while this many lines wait (the writer is then
  // held by the pipe), until the command loop has taken some.
  static const std::size_t MAX_WAITING_LINES = 1024;
  static const std::size_t MAX_WAITING_BYTES = std::size_t(1) << 24;

 private:
  void read_loop(int fd);
  // With the lock held, after the queue has changed.
  void note_change();

  mutable std::mutex lock;
  std::condition_variable arrived;
  std::condition_variable room;
  std::deque<std::string> lines;
  std::size_t bytes = 0;
  bool end = false;
  std::atomic<bool> has_news{false};
  std::atomic<bool> quit_next{false};
  std::atomic<bool> drained_flag{false};
  std::atomic<bool> stop_diagnostic{false};
  bool interactive = false;
  std::thread reader;
};

// True when line's first word is QUIT (any case).
bool is_quit_line(const std::string &line);

// The process's input; started by the command loop. It is never destroyed:
// the reader may still be waiting in read() when the program ends.
extern Input_Queue &input;
