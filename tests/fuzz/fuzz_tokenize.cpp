// The tokenizer and the token helpers on arbitrary text.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "fuzz_support.h"

namespace {

void require(bool ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "tokenizer property broken: %s\n", what);
    abort();
  }
}

bool is_separator(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ';'; }

// The decimal value a token has for the commands: leading white space, a
// sign, digits, saturated to the range of int.
int reference_value(const std::string &t) {
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (v > 2147483647LL) v = 2147483647LL;
  if (v < -2147483648LL) v = -2147483648LL;
  return static_cast<int>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const string_vector toks = tokenize(text);

  size_t chars = 0;
  for (const std::string &t : toks) {
    require(!t.empty(), "an empty token");
    require(t.find('"') == std::string::npos, "a quote inside a token");
    chars += t.size();
  }
  require(chars <= text.size(), "more token text than input");

  // Quoting every token and joining them gives the same tokens back; the
  // interpreter's fuzz target rewrites command lines this way.
  std::string joined;
  for (const std::string &t : toks) joined += " \"" + t + "\";";
  require(tokenize(joined) == toks, "quoted tokens do not read back");

  // Without quotes, tokens are the runs between white space and semicolons.
  if (text.find('"') == std::string::npos) {
    string_vector runs;
    std::string run;
    for (char c : text) {
      if (is_separator(c)) {
        if (!run.empty()) runs.push_back(run);
        run.clear();
      } else {
        run += c;
      }
    }
    if (!run.empty()) runs.push_back(run);
    require(runs == toks, "unquoted text split differently");
  }

  const string_vector tail = rest(toks);
  require(tail.size() == (toks.empty() ? 0 : toks.size() - 1), "rest has the wrong size");
  for (size_t i = 0; i < tail.size(); i++) require(tail[i] == toks[i + 1], "rest reorders");

  const unsigned first = size > 0 ? data[0] % 8 : 0, last = size > 1 ? data[1] % 8 : 0;
  const string_vector part = slice(toks, first, last);
  for (size_t i = 0; i < part.size(); i++) require(part[i] == toks[first + i], "slice reorders");
  const size_t expected = last < first || first >= toks.size()
                              ? 0
                              : std::min<size_t>(last, toks.size() - 1) - first + 1;
  require(part.size() == expected, "slice has the wrong size");

  for (const std::string &t : toks) {
    if (t.find('\0') != std::string::npos) continue;
    require(to_int(t) == reference_value(t), "to_int differs from the decimal reading");
    bool digits = true;
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    require(all_digits(t) == digits, "all_digits is wrong");
  }
  return 0;
}
