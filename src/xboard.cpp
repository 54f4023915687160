// Entering xboard mode, the feature announcement and the server greeting.
#include "brelmor.h"
#include "threads.h"

// The protocol set here also shapes later error messages: set_hash_size and set_threads add "info
// string" only under UCI.
bool Session::set_xboard_mode(const string_vector &) {
  protocol = XBOARD;
  ui_mode = BATCH;
  return true;
}

void Session::greet_server() {
  // xboard passes the rest of a tellicsnoalias line on to the chess server.
  fprintf(out, "tellicsnoalias set 1 %s %s\n", BRELMOR_TITLE, BRELMOR_VERSION);
  fprintf(out, "tellicsnoalias kibitz Brelmor %s says hello!\n", BRELMOR_VERSION);
}

void Session::announce_features() {
  fprintf(out, "feature ping=1\n");
  fprintf(out, "feature setboard=1\n");
  fprintf(out, "feature playother=1\n");
  fprintf(out, "feature san=0\n");
  // Moves then arrive as "usermove e2e4", so they cannot be mistaken for commands.
  fprintf(out, "feature usermove=1\n");
  fprintf(out, "feature time=1\n");
  fprintf(out, "feature draw=1\n");
  fprintf(out, "feature sigint=0\n");
  fprintf(out, "feature sigterm=1\n");
  fprintf(out, "feature reuse=1\n");
  fprintf(out, "feature analyze=1\n");
  fprintf(out, "feature myname=\"Brelmor %s\"\n", BRELMOR_VERSION);
  fprintf(out, "feature colors=0\n");
  fprintf(out, "feature ics=1\n");
  fprintf(out, "feature name=1\n");
  fprintf(out, "feature pause=0\n");
  fprintf(out, "feature memory=1\n");
  fprintf(out, "feature smp=1\n");
  fprintf(out, "feature variants=\"normal,fischerandom\"\n");
  // done=1 tells xboard that the list is complete, so it has to stay the last feature sent.
  fprintf(out, "feature done=1\n");
}

void Session::prepare_tables() {
  se.tt.prepare();
  ph.allocate();
}

void Session::set_hash_size(const std::string &megabytes) {
  // A size of 0 is refused here, before the table is touched.
  if (!all_digits(megabytes) || to_int(megabytes) < 1) {
    fprintf(out, "Error (bad size): %s\n", megabytes.c_str());
    return;
  }
  if (!se.tt.resize(static_cast<unsigned>(to_int(megabytes)))) {
    const char *prefix = protocol == UCI ? "info string " : "";
    fprintf(out,
            "%sCannot allocate a hash table of %s MB; the table keeps its size\n",
            prefix,
            megabytes.c_str());
  }
}

void Session::set_threads(const std::string &count) {
  // Six digits at most keep the conversion well inside an int. Text that fails either test becomes
  // 0 and is refused by the range check below, so 1234567 gets the same error as 0.
  const int n = all_digits(count) && count.size() <= 6 ? to_int(count) : 0;
  if (n < 1 || n > Search_Threads::MAX_THREADS) {
    if (protocol == UCI)
      fprintf(out,
              "info string Threads takes a number from 1 to %i: %s\n",
              Search_Threads::MAX_THREADS,
              count.c_str());
    else
      fprintf(out, "Error (bad thread count): %s\n", count.c_str());
    return;
  }
  // On failure the message gives count(), the number of threads the search still has, next to the
  // number asked for.
  if (!search_threads.set_count(se, n)) {
    const char *prefix = protocol == UCI ? "info string " : "";
    fprintf(
        out, "%sCannot start %i threads; the search keeps %i\n", prefix, n, search_threads.count());
  }
}
