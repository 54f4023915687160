// The training data generator: self-play games of the default search at a
// fixed node count, many at once, writing positions with the search's score
// and the game's result as training records (see training_record.h).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/common.h"
#include "eval/nnue.h"

struct Datagen_Options {
  std::string out = "brelmor.brd";  // appended to
  uint64 positions = 0;             // stop after this many records (0: no limit)
  uint64 games = 0;                 // or after this many games (0: no limit)
  uint64 nodes = 5000;              // per move
  int threads = 1;                  // game streams, one thread each
  std::string openings;             // EPD file; empty: the start position
  int random_plies = 6;             // random moves after the opening
  uint64 seed = 1;
  unsigned hash_mb = 16;  // table of each stream's search
  bool progress = true;   // progress lines on standard error
  // The searches evaluate with the network in use (the embedded one unless
  // the command loads a file), or with the hand evaluation.
  bool network = Nnue::ON_BY_DEFAULT;
};

// What a run did.
struct Datagen_Totals {
  uint64 games = 0;      // games written
  uint64 positions = 0;  // records written
  uint64 dropped = 0;    // games dropped after their random plies
  uint64 elapsed_ms = 0;
};

// Plays and writes until the options' limit or until stop is set (the games
// in progress are then dropped; the file holds whole records only). False,
// with a one-line message in error, when the run cannot start.
bool run_datagen(const Datagen_Options &options, const std::atomic<bool> &stop,
                 Datagen_Totals &totals, std::string &error);

// The command line "brelmor datagen ...": args are the words after
// "datagen". Returns the exit status.
int datagen_command(const std::vector<std::string> &args);
