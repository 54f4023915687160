// Set-up shared by the fuzz targets: the tables once, quiet output, a
// deterministic session.
#pragma once

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "engine/engine.h"
#include "protocol/session.h"

namespace fuzz {

// Swallows everything written to it.
class Null_Buffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c == EOF ? 0 : c; }
  std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

// The engine of the fuzz targets and the session on it, its output going
// nowhere; made once, and never destroyed (the input reader may still wait
// in read() at exit).
inline Session &session() {
  static Engine *const engine = new Engine;
  static Session *const s = new Session(*engine, stdin, fopen("/dev/null", "w"));
  return *s;
}

// Builds the tables (the key generator keeps its fixed default seed, so a
// crash reproduces with the same keys) and sets the session up once, quiet.
// The session starts no clock tick: the fuzzer uses that signal for its own
// time-outs.
inline void init_once() {
  static bool done = false;
  if (done) return;
  done = true;
  Board::precompute_tables();
  session();

  static Null_Buffer null_buffer;
  std::cout.rdbuf(&null_buffer);
  std::cerr.rdbuf(&null_buffer);
}

// The lines of a fuzz input as the command loop would read them: split at line
// feeds, cut at a NUL (the loop copies C strings), at most 4095 characters a line.
template <typename Fn>
void for_each_line(const uint8_t *data, size_t size, size_t max_lines, Fn fn) {
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t start = 0, lines = 0;
  while (start < text.size() && lines < max_lines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t p = 0;
    do {
      std::string piece = line.substr(p, 4095);
      const size_t nul = piece.find('\0');
      if (nul != std::string::npos) piece.resize(nul);
      if (!fn(piece)) return;
      p += 4095;
      lines++;
    } while (p < line.size() && lines < max_lines);
  }
}

}  // namespace fuzz
