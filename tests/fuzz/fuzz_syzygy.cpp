// Syzygy tables from any bytes: a table file damaged anywhere is refused or
// loads, and no probe of it reads outside the file, hangs or answers a
// value no table has.
//
// Input: a byte choosing the table (its low two bits: KQvK, KRvK, KPvK,
// KBNvK), four bytes of the WDL file's length (little-endian), the WDL file,
// then the DTZ file (the rest). The seed corpus holds the real tables so.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/syzygy.h"
#include "fuzz_support.h"

namespace {

const char *const TABLES[4] = {"KQvK", "KRvK", "KPvK", "KBNvK"};

void fail(const std::string &what, const std::string &fen) {
  fprintf(stderr, "Syzygy property broken: %s\n  position: %s\n", what.c_str(), fen.c_str());
  abort();
}

const std::string &folder() {
  static std::string dir;
  if (dir.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brelmor-fuzz-syzygy-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) abort();
    dir = pattern;
  }
  return dir;
}

void write(const std::string &path, const uint8_t *data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// The FEN of the table's pieces (white's first) on the squares of seed,
// white or black to move, or "" when two share a square or a pawn stands on
// a last rank.
std::string placement(const std::string &name, uint64_t seed) {
  char board[64];
  for (char &c : board) c = '.';
  bool white = true;
  for (char p : name) {
    if (p == 'v') {
      white = false;
      continue;
    }
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const int sq = static_cast<int>(seed >> 58);
    if (board[sq] != '.' || (p == 'P' && (sq < 8 || sq >= 56))) return "";
    board[sq] = white ? p : static_cast<char>(p - 'A' + 'a');
  }
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = board[rank * 8 + file];
      if (c == '.') {
        empty++;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  return fen + ((seed >> 20) & 1 ? " w" : " b") + " - - 0 1";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::init_once();
  if (size < 5) return 0;
  const std::string name = TABLES[data[0] & 3];
  size_t wdl_size = data[1] | data[2] << 8 | data[3] << 16 | static_cast<size_t>(data[4]) << 24;
  if (wdl_size > size - 5) wdl_size = size - 5;
  const std::string dir = folder();
  for (const char *t : TABLES)
    for (const char *ext : {".rtbw", ".rtbz"}) unlink((dir + "/" + t + ext).c_str());
  write(dir + "/" + name + ".rtbw", data + 5, wdl_size);
  write(dir + "/" + name + ".rtbz", data + 5 + wdl_size, size - 5 - wdl_size);

  Tablebases tb;
  std::vector<std::string> messages;
  tb.init(dir, messages);
  if (messages.empty() || messages.size() > 3) fail("messages", std::to_string(messages.size()));
  for (uint64_t seed = 1; seed <= 48; seed++) {
    const std::string fen = placement(name, seed * 0x9E3779B97F4A7C15ULL);
    if (fen.empty() || !Board::fen_problem(tokenize(fen), false).empty()) continue;
    const Board b = Board::from_fen(fen, false);
    int wdl = 99, dtz = 9999;
    if (tb.probe_wdl(b, wdl) && (wdl < -2 || wdl > 2)) fail("WDL " + std::to_string(wdl), fen);
    if (tb.probe_dtz(b, dtz) && (dtz < -4096 || dtz > 4096))
      fail("DTZ " + std::to_string(dtz), fen);
  }
  return 0;
}
