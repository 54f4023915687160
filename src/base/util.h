// Strings, tokens, line reading and the clocks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/common.h"

typedef std::vector<std::string> string_vector;

// Splits on white space and semicolons outside double quotes; quotes group and are dropped.
string_vector tokenize(const std::string &s);
// All tokens but the first.
string_vector rest(const string_vector &v);
// Elements first..last inclusive (empty when last < first).
string_vector slice(const string_vector &v, unsigned first, unsigned last);
// The text with every ASCII letter in lower case.
std::string to_lower(std::string s);

// The decimal value of the leading digits of t (0 when there are none), like
// atoi but saturating at the limits of int.
int to_int(const std::string &t);
int clamp_to_int(long long v);
// True for a non-empty text of decimal digits only.
bool all_digits(const std::string &t);

// Input text as an error line repeats it: the first ECHO_LIMIT characters
// of a longer one, and how long it was ("... (cut: 1048576 characters)").
const std::size_t ECHO_LIMIT = 200;
std::string echo(const std::string &text);

// The invocation name (argv[0]), announced to an xboard interface.
extern char *arg0;

// Wall-clock milliseconds.
uint64 now_ms();
// User processor time of this process in milliseconds.
uint64 user_time_ms();
