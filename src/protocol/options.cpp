// The option table and the checks every protocol's setting of an option passes.
#include "protocol/options.h"

#include <cctype>
#include <cstdio>

#include "base/util.h"
#include "chess/syzygy.h"
#include "eval/nnue.h"
#include "protocol/session.h"
#include "search/search_limits.h"
#include "search/strength.h"

namespace {

// A row per option; adding one is a row and its setter.
const std::vector<Engine_Option> &table() {
  // The Book File row keeps only the pointer from c_str(), so this string has to live as long as
  // the table and be built before it; being static and declared first gives both. The search for a
  // book file therefore runs once, on the first use of the table, and its answer stands for the
  // rest of the run.
  static const std::string default_book = Session::default_book_file();
  // clang-format off
  static const std::vector<Engine_Option> options = {
      {"Hash", Option_Type::SPIN, "128", 1, 65536, "", "memory", "bad size", "MB", false,
       [](Session &s, const Option_Value &v) { s.set_hash_size(static_cast<unsigned>(v.number)); },
       nullptr},
      {"Clear Hash", Option_Type::BUTTON, "", 0, 0, "", "", "", "", false,
       [](Session &s, const Option_Value &) { s.engine.clear_hash(); },
       nullptr},
      {"Move Overhead", Option_Type::SPIN, "30", 0, 5000, "", "", "bad time", "ms", false,
       [](Session &s, const Option_Value &v) { s.engine.clock.move_overhead = static_cast<int>(v.number); },
       nullptr},
      {"Threads", Option_Type::SPIN, "1", 1, Engine::MAX_THREADS, "", "threads cores",
       "bad thread count", "", false,
       [](Session &s, const Option_Value &v) { s.set_threads(static_cast<int>(v.number)); }, nullptr},
      {"MultiPV", Option_Type::SPIN, "1", 1, MAX_MULTIPV, "", "multipv", "bad line count", "", true,
       [](Session &s, const Option_Value &v) { s.engine.multipv = static_cast<int>(v.number); }, nullptr},
      {"Ponder", Option_Type::CHECK, "false", 0, 0, "", "ponder", "bad value", "", false,
       [](Session &s, const Option_Value &v) { s.engine.ponder = v.flag; }, nullptr},
      {"UCI_LimitStrength", Option_Type::CHECK, "false", 0, 0, "", "limitstrength", "bad value",
       "", true, [](Session &s, const Option_Value &v) { s.engine.strength.enabled = v.flag; }, nullptr},
      {"UCI_Elo", Option_Type::SPIN, "1500", Strength_Limit::MIN_ELO, Strength_Limit::MAX_ELO, "",
       "elo", "bad level", "", true,
       [](Session &s, const Option_Value &v) { s.engine.strength.elo = static_cast<int>(v.number); }, nullptr},
      {"Classic Search", Option_Type::CHECK, "false", 0, 0, "", "classic", "bad value", "", true,
       [](Session &s, const Option_Value &v) { s.engine.use_classic_search(v.flag); }, nullptr},
      {"Use NNUE", Option_Type::CHECK, Nnue::ON_BY_DEFAULT ? "true" : "false", 0, 0, "", "nnue", "bad value", "", true,
       [](Session &s, const Option_Value &v) { s.engine.use_nnue = v.flag; }, nullptr},
      {"EvalFile", Option_Type::PATH, "<embedded>", 0, 0, "", "evalfile", "", "", true,
       [](Session &s, const Option_Value &v) { s.set_eval_file(v.text); },
       [](const Session &) { return Nnue::network_source(); }},
      // The opening book: off by default under UCI, on at the terminal and
      // under xboard (BOOK is the native command of both).
      {"OwnBook", Option_Type::CHECK, "false", 0, 0, "", "", "", "", true,
       [](Session &s, const Option_Value &v) { s.set_own_book(v.flag); },
       [](const Session &s) { return std::string(s.engine.own_book ? "true" : "false"); }},
      {"Book File", Option_Type::PATH, default_book.c_str(), 0, 0, "", "", "", "", true,
       [](Session &s, const Option_Value &v) { s.set_book_file(v.text); },
       [](const Session &s) { return s.engine.book_file; }},
      // Syzygy tablebases; xboard sets the path with egtpath.
      {"SyzygyPath", Option_Type::STRING, "", 0, 0, "", "", "", "", false,
       [](Session &s, const Option_Value &v) { s.set_syzygy_path(v.text); }, nullptr},
      {"SyzygyProbeDepth", Option_Type::SPIN, "1", 1, 100, "", "", "bad depth", "", false,
       [](Session &s, const Option_Value &v) { s.engine.tablebase_settings.probe_depth = static_cast<int>(v.number); },
       nullptr},
      {"Syzygy50MoveRule", Option_Type::CHECK, "true", 0, 0, "", "", "bad value", "", false,
       [](Session &s, const Option_Value &v) { s.engine.tablebase_settings.fifty_move_rule = v.flag; }, nullptr},
      {"SyzygyProbeLimit", Option_Type::SPIN, "7", 0, 7, "", "", "bad piece count", "", false,
       [](Session &s, const Option_Value &v) { s.engine.tablebase_settings.probe_limit = static_cast<int>(v.number); },
       nullptr},
      // Chess960 castling notation and X-FEN; xboard asks for it as a variant.
      {"UCI_Chess960", Option_Type::CHECK, "false", 0, 0, "", "chess960", "bad value", "", false,
       [](Session &s, const Option_Value &v) { s.engine.set_chess960(v.flag); }, nullptr},
  };
  // clang-format on
  return options;
}

// The caller passes word already in lower case: only the listed words are lowered here, so a
// capital in word would never match. A list such as "threads cores" matches on either of its
// words.
bool in_words(const std::string &word, const char *words) {
  const string_vector list = tokenize(words);
  for (const std::string &w : list)
    if (to_lower(w) == word) return true;
  return false;
}

// Only reports; the value is dropped because set_option_value returns with this call, before it
// reaches the setter.
void refuse(Session &s, const Engine_Option &o, const std::string &text, Option_Source source) {
  if (source != Option_Source::UCI) {
    // The native and xboard forms are the same. A row with an empty native_refusal, such as
    // OwnBook, falls back to "bad value"; the test reads the first character, so a row without a
    // word needs "" and not null.
    fprintf(s.out,
            "Error (%s): %s\n",
            *o.native_refusal ? o.native_refusal : "bad value",
            echo(text).c_str());
    return;
  }
  std::string why;
  switch (o.type) {
    case Option_Type::SPIN:
      // Hash gives "takes a whole number of MB from 1 to 65536". With an empty unit the " of "
      // goes too, so SyzygyProbeLimit gives "takes a whole number from 0 to 7".
      why = "takes a whole number" + std::string(*o.unit ? " of " : "") + o.unit + " from " +
            std::to_string(o.min) + " to " + std::to_string(o.max);
      break;
    case Option_Type::CHECK:
      why = "takes true or false";
      break;
    case Option_Type::COMBO:
      why = std::string("takes one of ") + o.choices;
      break;
    case Option_Type::STRING:
    case Option_Type::PATH:
    case Option_Type::BUTTON:
      // set_option_value refuses no text for these three types, so these cases only keep the
      // switch complete.
      why = "takes no such value";
      break;
  }
  fprintf(s.out, "info string %s %s: %s\n", o.name, why.c_str(), echo(text).c_str());
}

}  // namespace

const std::vector<Engine_Option> &engine_options() { return table(); }

// The pointer leads into the static table and stays valid until the program ends.
// Session::book_command dereferences the result for "OwnBook" and "Book File" without a null test,
// so those two rows must keep their names.
const Engine_Option *find_option(const std::string &name) {
  const std::string wanted = to_lower(name);
  for (const Engine_Option &o : table())
    if (to_lower(o.name) == wanted) return &o;
  return nullptr;
}

// The first row that lists the word wins, so a native word should stand in one row only. Rows
// without native words, such as Move Overhead, are reached through find_option alone.
const Engine_Option *find_native_option(const std::string &word) {
  const std::string wanted = to_lower(word);
  for (const Engine_Option &o : table())
    if (in_words(wanted, o.native_words)) return &o;
  return nullptr;
}

// Every check comes before the one call of the setter at the end, so a refused value leaves the
// session as it was. The caller gets no result back; the user learns of a refusal from the line
// refuse writes.
void set_option_value(Session &s, const Engine_Option &o, const std::string &text,
                      Option_Source source) {
  Option_Value v;
  v.text = text;
  switch (o.type) {
    case Option_Type::SPIN:
      // At most 18 digits: any more could not be held, and no range is that wide.
      if (!all_digits(text) || text.size() > 18) return refuse(s, o, text, source);
      // Eighteen digits reach at most 999999999999999999, well under the long long limit of about
      // 9.2e18, so the conversion cannot overflow.
      v.number = std::stoll(text);
      // Both ends are allowed: Hash takes 65536 and refuses 65537. The setters cast the number to
      // int or unsigned without a check of their own, so a row's max must fit the type its setter
      // casts to.
      if (v.number < o.min || v.number > o.max) return refuse(s, o, text, source);
      break;
    case Option_Type::CHECK: {
      const std::string l = to_lower(text);
      // UCI sends true or false, xboard 1 or 0; on and off read well at the terminal.
      if (l == "true" || l == "1" || l == "on")
        v.flag = true;
      else if (l == "false" || l == "0" || l == "off")
        v.flag = false;
      else
        return refuse(s, o, text, source);
      break;
    }
    case Option_Type::COMBO: {
      bool found = false;
      for (const std::string &choice : tokenize(o.choices))
        if (to_lower(choice) == to_lower(text)) {
          // The setter gets the table's spelling of the choice, not the user's, and so can compare
          // it exactly.
          v.text = choice;
          found = true;
        }
      if (!found) return refuse(s, o, text, source);
      break;
    }
    case Option_Type::STRING:
    case Option_Type::PATH:
    case Option_Type::BUTTON:
      // Text passes unchecked here; the setter has to judge it, as set_book_file does when it
      // reports a book it cannot use. A button's setter ignores the value.
      break;
  }
  o.set(s, v);
}

// Takes no session: it announces default_value even where the row has a current function, so
// OwnBook is "default false" here although the Session constructor turns the book on.
std::string uci_option_line(const Engine_Option &o) {
  std::string line = std::string("option name ") + o.name + " type ";
  switch (o.type) {
    case Option_Type::CHECK:
      return line + "check default " + o.default_value;
    case Option_Type::SPIN:
      return line + "spin default " + o.default_value + " min " + std::to_string(o.min) + " max " +
             std::to_string(o.max);
    case Option_Type::STRING:
    case Option_Type::PATH:
      // An empty default is spelled out, so SyzygyPath ends in "type string default <empty>". A
      // PATH goes out as a plain string as well.
      return line + "string default " + (*o.default_value ? o.default_value : "<empty>");
    case Option_Type::BUTTON:
      return line + "button";
    case Option_Type::COMBO: {
      line += std::string("combo default ") + o.default_value;
      for (const std::string &choice : tokenize(o.choices)) line += " var " + choice;
      return line;
    }
  }
  // Every enumerator returns inside the switch; this serves only a type value outside the enum.
  return line;
}

std::string xboard_option_feature(const Session &s, const Engine_Option &o) {
  std::string f = std::string("feature option=\"") + o.name + " -";
  // A row without a current function announces its default_value. A setting that can start out
  // different from that default needs the function, or the dialog shows the wrong state.
  const std::string value = o.current ? o.current(s) : o.default_value;
  switch (o.type) {
    case Option_Type::CHECK:
      // xboard wants 1 or 0 where the table says true or false: with the book on, OwnBook gives
      // "check 1".
      f += std::string("check ") + (to_lower(value) == "true" ? "1" : "0");
      break;
    case Option_Type::SPIN:
      f += std::string("spin ") + value + " " + std::to_string(o.min) + " " + std::to_string(o.max);
      break;
    case Option_Type::STRING:
      f += std::string("string ") + value;
      break;
    case Option_Type::PATH:
      f += std::string("file ") + value;
      break;
    case Option_Type::BUTTON:
      f += "button";
      break;
    case Option_Type::COMBO: {
      f += "combo";
      // The first choice follows a blank and later ones " /// ", with a star on the value in use:
      // choices "a b c" with value b give "combo a /// *b /// c". This comparison minds case,
      // unlike the one in set_option_value, so the value must be spelled as in choices.
      const char *sep = " ";
      for (const std::string &choice : tokenize(o.choices)) {
        f += sep + std::string(choice == value ? "*" : "") + choice;
        sep = " /// ";
      }
      break;
    }
  }
  return f + "\"";
}
