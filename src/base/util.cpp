/*
 * Cuts command text into tokens, reads numbers from text and reports wall-clock and user processor
 * time. The functions keep no state between calls and can be called in any order; tokenize
 * produces the kind of vector that rest and slice copy parts of. Numbers too large for int are
 * pinned to its limits rather than wrapping.
 */
#include "base/util.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <cctype>
#include <cstdlib>

char *arg0 = nullptr;

string_vector tokenize(const std::string &s) {
  string_vector result;
  std::string token;
  bool in_quote = false;
  for (char c : s) {
    // A quote only flips the state, so abc"d e"f becomes the one token abcd ef, an empty pair
    // yields no token, and an unclosed quote runs to the end of the text.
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

string_vector slice(const string_vector &v, unsigned first, unsigned last) {
  string_vector result;
  for (unsigned i = first; i <= last && i < v.size(); i++) result.push_back(v[i]);
  return result;
}

std::string to_lower(std::string s) {
  for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string echo(const std::string &text) {
  if (text.size() <= ECHO_LIMIT) return text;
  return text.substr(0, ECHO_LIMIT) + "... (cut: " + std::to_string(text.size()) + " characters)";
}

uint64 now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64>(tv.tv_sec) * 1000 + static_cast<uint64>(tv.tv_usec) / 1000;
}

uint64 user_time_ms() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<uint64>(ru.ru_utime.tv_sec) * 1000 +
         static_cast<uint64>(ru.ru_utime.tv_usec) / 1000;
}

int to_int(const std::string &t) {
  // Leading white space, an optional sign, then digits; saturates instead of overflowing.
  size_t i = 0;
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) i++;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); i++) {
    v = v * 10 + (t[i] - '0');
    // Capping after each digit keeps v * 10 far from overflow however long the number. The cap is
    // one above the largest int so that -2147483648 still comes out exactly; a positive 2147483648
    // is lowered to 2147483647 below.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int>(v);
}

int clamp_to_int(long long v) {
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

bool all_digits(const std::string &t) {
  if (t.empty()) return false;
  for (char ch : t)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}
