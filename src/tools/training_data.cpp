// Reading files of training records, and the text and summary views of them.
#include "tools/training_data.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

// The handle stays null until fopen succeeds, so a reader that was never opened, or whose open
// failed there, has nothing to close. With copying deleted, no second reader can close the same
// handle.
Record_Reader::~Record_Reader() {
  if (file) std::fclose(file);
}

bool Record_Reader::open(const std::string &p) {
  path = p;
  std::error_code ec;
  // Opening a directory for reading can succeed on Linux, so it is refused by name first. The
  // error_code form does not throw for a missing path; it yields false and leaves the report to
  // fopen.
  if (std::filesystem::is_directory(p, ec)) {
    message = p + " is a directory";
    return false;
  }
  file = std::fopen(p.c_str(), "rb");
  if (!file) {
    message = "cannot read " + p;
    return false;
  }
  // A failed seek leaves -1 and a failed ftell returns -1, so one test below catches both. The
  // second seek goes back to the first record for next().
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    message = "cannot read " + p;
    return false;
  }
  // A file of 100 bytes leaves 4 over and is refused here, before a record is read; an empty file
  // passes with a count of 0.
  if (size % TRAINING_RECORD_SIZE != 0) {
    message = p + ": size " + std::to_string(size) + " is not a multiple of " +
              std::to_string(TRAINING_RECORD_SIZE) + " (a cut record)";
    return false;
  }
  records = static_cast<uint64>(size) / TRAINING_RECORD_SIZE;
  return true;
}

// False means either the end or a failure, so both callers count the records they got and compare
// with count() to tell the two apart.
bool Record_Reader::next(Training_Record &r) {
  if (!file || done >= records) return false;
  if (std::fread(r.bytes, TRAINING_RECORD_SIZE, 1, file) != 1) {
    message = path + ": read failed at record " + std::to_string(done + 1);
    return false;
  }
  // Counted before the check so that messages number records from 1; the read failure above, where
  // done has not moved yet, adds the 1 itself.
  done++;
  const std::string problem = record_problem(r);
  if (!problem.empty()) {
    message = path + ": record " + std::to_string(done) + ": " + problem;
    return false;
  }
  return true;
}

namespace {

int fail(const std::string &message) {
  std::fprintf(stderr, "brelmor: datagen: %s\n", message.c_str());
  return 1;
}

}  // namespace

// The input is opened first, so one that cannot be opened leaves an existing output file as it
// was. A bad record further on still leaves the lines before it written.
int records_to_text(const std::string &in, const std::string &out) {
  Record_Reader reader;
  if (!reader.open(in)) return fail(reader.error());
  FILE *f = out.empty() ? stdout : std::fopen(out.c_str(), "w");
  if (!f) return fail("cannot write " + out);
  Training_Record r;
  uint64 n = 0;
  while (reader.next(r)) {
    std::fprintf(f, "%s\n", record_text(unpack_record(r)).c_str());
    n++;
  }
  // Buffered text may fail to reach the disk only at this point, so the result of the flush or
  // close counts. Standard output is flushed but left open.
  const bool written = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
  if (n != reader.count()) return fail(reader.error());
  if (!written) return fail("writing " + (out.empty() ? std::string("the text") : out) + " failed");
  return 0;
}

int records_stats(const std::string &in) {
  Record_Reader reader;
  if (!reader.open(in)) return fail(reader.error());
  static const int BOUNDS[] = {-1000, -400, -100, -25, 25, 100, 400, 1000};
  // One bucket more than bounds: 8 bounds make 9 buckets, the outer two open-ended.
  const int buckets = sizeof BOUNDS / sizeof BOUNDS[0] + 1;
  uint64 results[3] = {0, 0, 0}, histogram[buckets] = {};
  // A key of each record's position; equal keys after sorting are repeats.
  std::vector<uint64> keys;
  keys.reserve(reader.count());
  Training_Record r;
  uint64 n = 0;
  while (reader.next(r)) {
    n++;
    const Record_Fields f = unpack_record(r);
    // The result can index the array because next() only returns true for records that
    // record_problem accepts, with results 0 to 2.
    results[f.result]++;
    // The index is the number of bounds not above the score, so a bound belongs to the bucket it
    // starts: -25 lands in bucket 4 (-25 .. 24) and 25 in bucket 5 (25 .. 99).
    histogram[std::upper_bound(BOUNDS, BOUNDS + buckets - 1, f.score) - BOUNDS]++;
    keys.push_back(record_key(r));
  }
  if (n != reader.count()) return fail(reader.error());
  std::sort(keys.begin(), keys.end());
  uint64 repeats = 0;
  // Each key equal to its left neighbour counts once, so a position held three times adds 2.
  for (size_t i = 1; i < keys.size(); i++) repeats += keys[i] == keys[i - 1];
  // An empty file divides by 1, giving 0.0% instead of a 0/0.
  const double total = n ? static_cast<double>(n) : 1.0;
  std::printf("records %llu\n", static_cast<unsigned long long>(n));
  std::printf("results white %llu (%.1f%%) draw %llu (%.1f%%) black %llu (%.1f%%)\n",
              static_cast<unsigned long long>(results[2]),
              100 * results[2] / total,
              static_cast<unsigned long long>(results[1]),
              100 * results[1] / total,
              static_cast<unsigned long long>(results[0]),
              100 * results[0] / total);
  std::printf("scores (White's view)\n");
  for (int i = 0; i < buckets; i++) {
    char range[40];
    if (i == 0)
      std::snprintf(range, sizeof range, "< %d", BOUNDS[0]);
    else if (i == buckets - 1)
      std::snprintf(range, sizeof range, ">= %d", BOUNDS[buckets - 2]);
    else
      std::snprintf(range, sizeof range, "%d .. %d", BOUNDS[i - 1], BOUNDS[i] - 1);
    std::printf("  %-14s %10llu %5.1f%%\n",
                range,
                static_cast<unsigned long long>(histogram[i]),
                100 * histogram[i] / total);
  }
  std::printf("duplicates %llu\n", static_cast<unsigned long long>(repeats));
  return 0;
}
