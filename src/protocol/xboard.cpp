// Entering xboard mode, the feature announcement and the server greeting.
#include "base/version.h"
#include "chess/syzygy.h"
#include "protocol/options.h"
#include "protocol/session.h"

// Puts the session into xboard mode, writes its greeting and feature lines to out, and applies the
// settings that arrive as xboard commands. The setters for hash, threads and tablebases hand their
// value to engine and pass a refusal or its messages on as notes, so none of them ends the
// session. An egtpath command ends in set_syzygy_path, while a named option goes through
// find_option to set_option_value.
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
    if (o.xboard_feature) fprintf(out, "%s\n", xboard_option_feature(*this, o).c_str());
  // This line must stay last: it tells the interface that the feature list, the options above
  // included, is complete.
  fprintf(out, "feature done=1\n");
}

void Session::set_hash_size(unsigned megabytes) {
  if (!engine.set_hash(megabytes))
    note("Cannot allocate a hash table of " + std::to_string(megabytes) +
         " MB; the table keeps its size");
}

void Session::set_threads(int n) {
  if (!engine.set_threads(n))
    note("Cannot start " + std::to_string(n) + " threads; the search keeps " +
         std::to_string(engine.threads()));
}

// option NAME=VALUE (a button without =VALUE): an option announced or not.
void Session::set_xboard_option(const std::string &setting) {
  // Only the first = divides the setting, so A=b=c gives the name A and the value b=c. Without
  // one, eq is npos and substr takes the whole setting as the name.
  const size_t eq = setting.find('=');
  const std::string name = setting.substr(0, eq);
  const Engine_Option *o = find_option(name);
  if (!o) {
    fprintf(out, "Error (unknown option): %s\n", echo(name).c_str());
    return;
  }
  set_option_value(
      *this, *o, eq == std::string::npos ? "" : setting.substr(eq + 1), Option_Source::XBOARD);
}

void Session::set_syzygy_path(const std::string &path) {
  std::vector<std::string> messages;
  // The text <empty> stands for no path and becomes an empty string.
  engine.tablebases.init(path == "<empty>" ? "" : path, messages);
  for (const std::string &m : messages) note(m);
}

// egtpath TYPE PATH: the folders of the tables of a type; Syzygy's alone.
void Session::egtpath(const string_vector &toks, const std::string &line) {
  // The command word counts as a token, so a type and a path need three.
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
  // The path's first word is looked for after the type, so an earlier match in the command cannot
  // be taken.
  set_syzygy_path(line.substr(at));
}
