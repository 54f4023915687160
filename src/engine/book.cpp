// Reading polyglot book files and picking their moves.
#include "engine/book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "chess/polyglot.h"

namespace {

// The most entries one position is read for: real books hold a few dozen.
const int MAX_MOVES_PER_POSITION = 256;
// How many entries, evenly spread, are checked for key order on opening.
const uint64 ORDER_SAMPLES = 512;

uint64 read_big_endian(const unsigned char *bytes, int n) {
  uint64 v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | bytes[i];
  return v;
}

void write_big_endian(unsigned char *bytes, int n, uint64 v) {
  for (int i = n - 1; i >= 0; i--, v >>= 8) bytes[i] = static_cast<unsigned char>(v & 0xFF);
}

}  // namespace

Book_Entry Book_Entry::read(const unsigned char *bytes) {
  Book_Entry e;
  e.key = read_big_endian(bytes, 8);
  e.move = static_cast<uint16>(read_big_endian(bytes + 8, 2));
  e.weight = static_cast<uint16>(read_big_endian(bytes + 10, 2));
  e.learn = static_cast<uint32>(read_big_endian(bytes + 12, 4));
  return e;
}

void Book_Entry::write(unsigned char *bytes) const {
  write_big_endian(bytes, 8, key);
  write_big_endian(bytes + 8, 2, move);
  write_big_endian(bytes + 10, 2, weight);
  write_big_endian(bytes + 12, 4, learn);
}

// SplitMix64: a small generator whose every seed, 0 among them, gives a
// full-period sequence.
uint64 Book_Random::next() {
  uint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool Opening_Book::fail(const std::string &why) {
  close();
  problem_ = why;
  return false;
}

bool Opening_Book::open(const std::string &path) {
  close();
  path_ = path;
  problem_.clear();
  if (path.empty()) return fail("no file named");
  // Not blocking: a named pipe would wait for a writer here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  fd_ = fd;
  struct stat st;
  if (fstat(fd_, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a file");
  const uint64 size = static_cast<uint64>(st.st_size);
  if (size == 0) return fail("the file is empty");
  if (size % Book_Entry::SIZE != 0)
    return fail("not a polyglot book: its size, " + std::to_string(size) +
                " bytes, is not a whole number of 16-byte entries");
  entries_ = size / Book_Entry::SIZE;
  // A book is sorted by key: a sample out of order is a file of another kind.
  const uint64 samples = entries_ < ORDER_SAMPLES ? entries_ : ORDER_SAMPLES;
  hash_t previous = 0;
  for (uint64 s = 0; s < samples; s++) {
    const uint64 index = samples == 1 ? 0 : s * (entries_ - 1) / (samples - 1);
    Book_Entry e;
    if (!read_entry(index, e)) return fail("the file cannot be read");
    if (e.key < previous) return fail("not a polyglot book: its entries are not in key order");
    previous = e.key;
  }
  return true;
}

void Opening_Book::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  entries_ = 0;
}

bool Opening_Book::read_entry(uint64 index, Book_Entry &e) const {
  unsigned char bytes[Book_Entry::SIZE];
  const off_t at = static_cast<off_t>(index * Book_Entry::SIZE);
  if (pread(fd_, bytes, sizeof bytes, at) != static_cast<ssize_t>(sizeof bytes)) return false;
  e = Book_Entry::read(bytes);
  return true;
}

std::vector<Book_Move> Opening_Book::moves(const Board &b) const {
  std::vector<Book_Move> found;
  if (!is_open()) return found;
  const hash_t k = polyglot::key(b);
  // The first entry whose key is not below k.
  uint64 lo = 0, hi = entries_;
  while (lo < hi) {
    const uint64 mid = lo + (hi - lo) / 2;
    Book_Entry e;
    if (!read_entry(mid, e)) return found;
    if (e.key < k)
      lo = mid + 1;
    else
      hi = mid;
  }
  Book_Entry e;
  for (int n = 0; n < MAX_MOVES_PER_POSITION && lo < entries_; n++, lo++) {
    if (!read_entry(lo, e) || e.key != k) break;
    const Move m = polyglot::decode_move(b, e.move);
    if (m == NULL_MOVE) continue;
    found.push_back(Book_Move{m, e.weight});
  }
  return found;
}

Move Opening_Book::pick(const Board &b, Book_Random &random) const {
  const std::vector<Book_Move> choices = moves(b);
  uint64 total = 0;
  for (const Book_Move &c : choices) total += c.weight;
  if (total == 0) return NULL_MOVE;
  uint64 r = random.next() % total;
  for (const Book_Move &c : choices) {
    if (r < c.weight) return c.move;
    r -= c.weight;
  }
  return NULL_MOVE;
}
