// Opening books in the polyglot format: the file, the moves it gives a
// position, and the weighted pick among them.
#pragma once

#include <string>
#include <vector>

#include "base/common.h"
#include "chess/board.h"
#include "chess/move.h"

// One 16-byte entry of a book file, every field stored highest byte first.
struct Book_Entry {
  hash_t key;
  uint16 move;
  uint16 weight;
  uint32 learn;

  static const int SIZE = 16;
  static Book_Entry read(const unsigned char *bytes);
  void write(unsigned char *bytes) const;
};

// A legal move of a position and its weight in the book.
struct Book_Move {
  Move move;
  unsigned weight;
};

// The random source of the picks: the same seed, the same choices.
class Book_Random {
 public:
  explicit Book_Random(uint64 seed = 0) : state_(seed) {}
  void seed(uint64 s) { state_ = s; }
  uint64 next();

 private:
  uint64 state_;
};

// A book file, open for lookups. The file is read where a lookup needs it,
// not loaded: books run to hundreds of megabytes.
class Opening_Book {
 public:
  Opening_Book() = default;
  ~Opening_Book() { close(); }
  Opening_Book(const Opening_Book &) = delete;
  Opening_Book &operator=(const Opening_Book &) = delete;

  // True when path is a book that can be used. Otherwise false, with the
  // book closed and problem() telling why in a few words.
  bool open(const std::string &path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  const std::string &path() const { return path_; }
  const std::string &problem() const { return problem_; }
  uint64 entries() const { return entries_; }

  // The book's moves for b that are legal there, in the file's order; the
  // entries that name no legal move are left out.
  std::vector<Book_Move> moves(const Board &b) const;
  // A move of moves(b), each with the probability of its weight in their
  // sum; NULL_MOVE when the book has no move of positive weight for b.
  Move pick(const Board &b, Book_Random &random) const;

 private:
  bool read_entry(uint64 index, Book_Entry &e) const;
  bool fail(const std::string &why);

  int fd_ = -1;
  uint64 entries_ = 0;
  std::string path_;
  std::string problem_;
};
