// The engine's own opening book: where it is found, its settings, and the
// book move played instead of a search.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "protocol/options.h"
#include "protocol/output.h"
#include "protocol/session.h"

namespace {

bool is_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder the program was started from, empty when it cannot be told.
std::string program_folder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  const std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where a book is looked for, first found first: brelmor.bin beside the
// program, then the book of Debian's gnuchess-book package.
const char *const SYSTEM_BOOK = "/usr/share/games/gnuchess/book.bin";

}  // namespace

std::string Session::default_book_file() {
  const std::string folder = program_folder();
  if (!folder.empty() && is_file(folder + "brelmor.bin")) return folder + "brelmor.bin";
  if (is_file(SYSTEM_BOOK)) return SYSTEM_BOOK;
  return "";
}

void Session::tell(const std::string &text) { fputs(tell_line(protocol, text).c_str(), out); }

void Session::note(const std::string &text) { write(note_line(protocol, text)); }

void Session::write(const std::string &text) { fputs(text.c_str(), out); }

void Session::set_own_book(bool on) {
  engine.own_book = on;
  if (on && engine.book_file.empty()) tell("No book file: the engine plays without a book");
}

void Session::tell_book_problem(const std::string &problem) {
  if (!problem.empty())
    tell("Cannot use the book " + engine.book_file + " (" + problem +
         "); the engine plays without it");
}

void Session::set_book_file(const std::string &path) {
  tell_book_problem(engine.set_book_file(path));
}

Move Session::book_move() {
  std::string problem;
  const Move m = engine.book_move(problem);
  tell_book_problem(problem);
  return m;
}

void Session::announce_book_move(const Move &m) { note("book move " + engine.board.to_calg(m)); }

// BOOK: the book in use; BOOK <file>: play from that book; BOOK ON and BOOK
// OFF; BOOK SEED <n>: the picks from here on are those of seed n.
void Session::book_command(const string_vector &toks) {
  if (toks.size() < 2) {
    // A book not yet opened is opened here, so that its state can be told.
    if (engine.own_book && !engine.book.is_open() && !engine.book_file_tried &&
        !engine.book_file.empty())
      set_book_file(engine.book_file);
    if (!engine.own_book)
      fprintf(out, "book off\n");
    else if (engine.book_file.empty())
      fprintf(out, "book on, no file\n");
    else if (!engine.book.is_open())
      fprintf(out,
              "book on, %s cannot be used (%s)\n",
              engine.book_file.c_str(),
              engine.book.problem().c_str());
    else
      fprintf(out,
              "book on, %s (%llu entries)\n",
              engine.book_file.c_str(),
              static_cast<unsigned long long>(engine.book.entries()));
    return;
  }
  std::string word = toks[1];
  for (char &ch : word)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  const Option_Source source = protocol == XBOARD ? Option_Source::XBOARD : Option_Source::NATIVE;
  if (word == "off" || word == "on") {
    set_option_value(*this, *find_option("OwnBook"), word == "on" ? "true" : "false", source);
  } else if (word == "seed") {
    if (toks.size() < 3 || !all_digits(toks[2]) || toks[2].size() > 19) {
      fprintf(
          out, "Error (book seed needs a number): %s\n", toks.size() < 3 ? "" : toks[2].c_str());
      return;
    }
    engine.book_random.seed(std::stoull(toks[2]));
  } else {
    // The file name as typed, blanks and all.
    std::string path = toks[1];
    for (size_t i = 2; i < toks.size(); i++) path += " " + toks[i];
    set_option_value(*this, *find_option("Book File"), path, source);
    set_option_value(*this, *find_option("OwnBook"), "true", source);
  }
}
