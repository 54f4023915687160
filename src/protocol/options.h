// The engine's options: one table that drives the UCI option list and
// setoption, the xboard option features and option command, and the native
// commands that set an option (memory, threads, ...).
#pragma once

#include <string>
#include <vector>

class Session;

// A PATH is a string that names a file: xboard offers a file chooser for it.
enum class Option_Type { CHECK, SPIN, STRING, PATH, BUTTON, COMBO };

// An option's value once it has been checked against the option's type:
// the text as given, and for a spin its number, for a check its truth.
struct Option_Value {
  std::string text;
  long long number = 0;
  bool flag = false;
};

struct Engine_Option {
  const char *name;  // as UCI and xboard name it ("Move Overhead")
  Option_Type type;
  const char *default_value;  // "" for a button
  long long min, max;         // a spin's range
  const char *choices;        // a combo's values, separated by blanks
  // The native commands that set it ("memory"), separated by blanks, and
  // the word of their refusal ("bad size": "Error (bad size): <value>").
  const char *native_words;
  const char *native_refusal;
  const char *unit;     // a spin's unit in a refusal ("MB"), or ""
  bool xboard_feature;  // announced to xboard as feature option="..."
  // Applies a value that has passed the type's checks to the session's
  // engine; tells the user itself, through the session, when the value
  // cannot be had.
  void (*set)(Session &s, const Option_Value &v);
  // The value now, announced to xboard, whose dialog shows it, where it can
  // be other than the UCI default (OwnBook is off by default only under
  // UCI); null for the default.
  std::string (*current)(const Session &s);
};

// How a value came: the refusal is worded for that protocol.
enum class Option_Source { NATIVE, XBOARD, UCI };

const std::vector<Engine_Option> &engine_options();
// The option of that name (any case), or null.
const Engine_Option *find_option(const std::string &name);
// The option a native command word sets (any case), or null.
const Engine_Option *find_native_option(const std::string &word);

// Checks text against the option's type and applies it in the session; a
// refusal is one line in the protocol's own form.
void set_option_value(Session &s, const Engine_Option &o, const std::string &text,
                      Option_Source source);

// The option's announcement: "option name Hash type spin default 128 min 1 max
// 65536" under UCI, "feature option=\"Hash -spin 128 1 65536\"" under xboard.
std::string uci_option_line(const Engine_Option &o);
// The xboard form announces the value the session has now.
std::string xboard_option_feature(const Session &s, const Engine_Option &o);
