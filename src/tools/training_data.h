// Files of training records: reading them whole-record by record, checked,
// and the converter to text and the summary built on that.
#pragma once

#include <cstdio>
#include <string>

#include "tools/training_record.h"

class Record_Reader {
 public:
  Record_Reader() {}
  ~Record_Reader();
  Record_Reader(const Record_Reader &) = delete;
  Record_Reader &operator=(const Record_Reader &) = delete;

  // Opens path; false, with the reason in error(), when it cannot be read or
  // its size is not a whole number of records.
  bool open(const std::string &path);
  uint64 count() const { return records; }
  // The next record: false at the end, or, with the reason in error(), at a
  // record that fails record_problem or cannot be read.
  bool next(Training_Record &r);
  const std::string &error() const { return message; }

 private:
  std::string path;
  FILE *file = nullptr;
  uint64 records = 0, done = 0;
  std::string message;
};

// "brelmor datagen --to-text": writes every record of in as a text line to
// out (standard output when empty). Returns the exit status; a bad file is
// reported in one line on standard error.
int records_to_text(const std::string &in, const std::string &out);

// "brelmor datagen --stats": the record count, the results, the scores in a
// few ranges and the number of records whose position (pieces and side to
// move) an earlier record already holds. Returns the exit status.
int records_stats(const std::string &in);
