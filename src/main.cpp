// Program entry: start-up and the top-level error report.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brelmor.h"

void initialize_all() {
  seed_random();
  Board::precompute_tables();
  if (!ph.table || !Session::se.tt.table) {
    fprintf(stderr, "Cannot allocate the hash tables.\n");
    std::exit(1);
  }
  Session::init_session();
}

int main(int argc, char **argv) {
  static char default_name[] = "brelmor";
  arg0 = argc > 0 && argv[0] ? argv[0] : default_name;
  try {
    initialize_all();
    Session::cmd_loop();
  } catch (const std::string &message) {
    fprintf(stderr, "Caught exception at top level: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
