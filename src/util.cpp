/*
 * Splits command text into words and cuts word lists, reads input lines, and supplies wall-clock
 * milliseconds and 64-bit random numbers. get_line reuses one static buffer, so each call
 * overwrites the line returned before, and the random functions share one generator; neither is
 * locked. Unless seed_random runs first, random64 repeats the same sequence in every run.
 */
#include "util.h"

#include <sys/time.h>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <cctype>
#include <limits>

// Quotes are dropped but keep blanks and semicolons inside a word: a "b c";d gives a, b c and d.
// An empty pair of quotes gives no word.
string_vector tokenize(const std::string &s) {
  string_vector result;
  std::string token;
  bool in_quote = false;
  for (char c : s) {
    if (c == '"') in_quote = !in_quote;
    if (!in_quote && (std::isspace(static_cast<unsigned char>(c)) || c == ';')) {
      if (!token.empty()) {
        result.push_back(token);
        token.clear();
      }
    } else if (c != '"') {
      token += c;
    }
  }
  if (!token.empty()) result.push_back(token);
  return result;
}

string_vector rest(const string_vector &v) {
  if (v.size() < 2) return string_vector();
  return string_vector(v.begin() + 1, v.end());
}

// last is included and may lie past the end: 1 to 9 of three words gives the final two.
string_vector slice(const string_vector &v, unsigned first, unsigned last) {
  string_vector result;
  for (unsigned i = first; i <= last && i < v.size(); i++) result.push_back(v[i]);
  return result;
}

// A line longer than 4095 characters comes back in pieces over several calls.
char *get_line(FILE *f) {
  static char buffer[4096];
  if (!fgets(buffer, sizeof buffer, f)) return nullptr;
  size_t n = std::char_traits<char>::length(buffer);
  if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
  return buffer;
}

uint64 now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64>(tv.tv_sec) * 1000 + static_cast<uint64>(tv.tv_usec) / 1000;
}

namespace {
boost::random::mt19937 generator;
boost::random::uniform_int_distribution<uint64> distribution(
    0, std::numeric_limits<uint64>::max());
}  // namespace

void seed_random() { generator.seed(static_cast<uint32>(now_ms())); }

uint64 random64() { return distribution(generator); }
