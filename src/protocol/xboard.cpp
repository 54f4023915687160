// Entering xboard mode, the feature announcement and the server greeting.
#include "base/version.h"
#include "chess/syzygy.h"
#include "classic/threads.h"
#include "protocol/options.h"
#include "protocol/session.h"

bool Session::set_xboard_mode(const string_vector &) {
  protocol = XBOARD;
  ui_mode = BATCH;
  return true;
}

void Session::greet_server() {
  fprintf(out, "tellicsnoalias set 1 %s %s\n", BRELMOR_TITLE, BRELMOR_VERSION);
  fprintf(out, "tellicsnoalias kibitz Brelmor %s says hello!\n", BRELMOR_VERSION);
}

void Session::announce_features() {
  fprintf(out, "feature ping=1\n");
  fprintf(out, "feature setboard=1\n");
  fprintf(out, "feature playother=1\n");
  fprintf(out, "feature san=0\n");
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
  fprintf(out, "feature nps=1\n");
  fprintf(out, "feature exclude=1\n");
  fprintf(out, "feature egt=\"syzygy\"\n");
  for (const Engine_Option &o : engine_options())
    if (o.xboard_feature) fprintf(out, "%s\n", xboard_option_feature(o).c_str());
  fprintf(out, "feature done=1\n");
}

void Session::prepare_tables() {
  // Only the table of the search in use is had and touched; the default
  // search's is made when first asked for, so asking for it here keeps that
  // out of the first search's time.
  if (classic_search)
    classic.tt.prepare();
  else
    default_search().prepare_hash();
  pawn_table.allocate();
}

void Session::set_hash_size(unsigned megabytes) {
  // Only the table of the search in use is had now; the other one's memory
  // is given back, and it is had at its new size when its search is next used.
  if (!(classic_search ? classic.tt.resize(megabytes) : default_search().set_hash(megabytes))) {
    note("Cannot allocate a hash table of " + std::to_string(megabytes) +
         " MB; the table keeps its size");
    return;
  }
  hash_mb = megabytes;
  if (classic_search)
    default_search().release_hash(megabytes);
  else
    classic.tt.unmap(megabytes);
}

void Session::use_classic_search(bool on) {
  if (on == classic_search) return;
  classic_search = on;
  // The table of the search left is given back; the one taken up is had
  // (at the Hash size) when it is first used.
  if (on)
    default_search().release_hash(hash_mb);
  else
    classic.tt.unmap(hash_mb);
}

void Session::set_threads(int n) {
  const int before = search_threads.count();
  if (!search_threads.set_count(classic, n) || !default_search().set_threads(n)) {
    // The helpers that were are gone with the attempt: as many are started again.
    search_threads.set_count(classic, before);
    default_search().set_threads(before);
    note("Cannot start " + std::to_string(n) + " threads; the search keeps " +
         std::to_string(search_threads.count()));
  }
}

// option NAME=VALUE (a button without =VALUE): an option announced or not.
void Session::set_xboard_option(const std::string &setting) {
  const size_t eq = setting.find('=');
  const std::string name = setting.substr(0, eq);
  const Engine_Option *o = find_option(name);
  if (!o) {
    fprintf(out, "Error (unknown option): %s\n", echo(name).c_str());
    return;
  }
  set_option_value(
      *o, eq == std::string::npos ? "" : setting.substr(eq + 1), Option_Source::XBOARD);
}

void Session::set_syzygy_path(const std::string &path) {
  std::vector<std::string> messages;
  TABLEBASES.init(path == "<empty>" ? "" : path, messages);
  for (const std::string &m : messages) note(m);
}

// egtpath TYPE PATH: the folders of the tables of a type; Syzygy's alone.
void Session::egtpath(const string_vector &toks, const std::string &line) {
  if (toks.size() < 3) {
    fprintf(out, "Error (missing argument): %s\n", toks[0].c_str());
    return;
  }
  if (toks[1] != "syzygy") {
    fprintf(out, "Error (unsupported tablebase type): %s\n", toks[1].c_str());
    return;
  }
  // The path is the rest of the line: a folder's name may hold blanks.
  const size_t at = line.find(toks[2], line.find(toks[1]) + toks[1].size());
  set_syzygy_path(line.substr(at));
}
